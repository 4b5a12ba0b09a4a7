// The ballot box program: its start-up from the hardware-description file to the polling loop,
// the opening of the ballot box and the decisions about a vote store that already holds
// content, the closing with its count and result diskettes, and the final counters display.
//
//   ballotbox
//
// It takes no arguments and never ends of itself: it stays in the final counters display or,
// after a fatal condition, in the error loop, until the PC is switched off.
#pragma once

#include "param.h"
#include "typepc.h"

// The program.
int BallotBox(int argc, char* argv[]);

// ---------------------------------------------------------------- start-up and opening

// Number of ballots from a:\URNE.IND (character 30; a non-digit counts as 0), or -1 when the
// file has fewer than 31 bytes.
int Nb_Scrut_From_IND();
// 0 while a:Floppy.be is absent; otherwise unwraps the election keys and derives the
// card-check key, and returns 1 (a wrong key shows at the diskette check that follows).
int Demande_Mac();
// Readers, flash window and display; the failures are fatal stops. 1.
int Init_Systeme(s_Parameters* validator, s_Parameters* urn, const s_Definition* definition);
// ORVAN: the battery present, or the operator's consent to go on without it.
void Battery_Ok();
// The municipality code (characters 16 to 20 of the first line of a:machvots.ind) into code
// (6 bytes); empty when the file cannot be read.
void Get_INSCODE(char* code);
// TESSARIO: the header zones of the screen.
void Display_Screen_Info();
// ORVAN: keeps or erases the flash EPROM's content at start.
void Test_Eprom();
// The operator's decisions about a store opened for this election, or holding another one.
void Test_Contenu_Urne();
void Test_Contenu_Urne2();
// Opens the ballot box in the vote store (with the announcement when announce is not 0).
void Ouverture_Urne(int announce);

// ---------------------------------------------------------------- closing and results

// The closing dialogue: 1 when the box is closed (and, with a vote store, counted), 0 when
// closing was declined or refused.
int Fermeture_Urne();
// Writes the result files onto every numbered diskette, starting with diskette d in the drive.
void Write_Data_Disk(int d);
// Rewrites all result files, a:urne.Ind and a:Floppy.be onto the diskette in the drive.
void Ecriture_force();
// Writes the key block read at start-up to a:Floppy.be.
void Load_Floppy();
// The final counters display; key '2' rewrites the result files. Never returns.
[[noreturn]] void Affichage_Final();
