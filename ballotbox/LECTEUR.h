// The ballot box's polling loop over its two card readers: the command tables of the validator
// (card preparation) and of the urn reader (vote recording), the vote road from a cast card to
// the vote store, the start-up settling of a vote a power cut left half done, the operator's
// keys, the power watch and the counter display.
//
// Each reader's work is a table of step functions; a step starts a reader command or collects
// its answer through the device facade and returns a code from which the loop picks the next
// step (-1: run the same step again on the next pass).
#pragma once

#include <cstdint>

#include "param.h"
#include "typepc.h"

// ---------------------------------------------------------------- loop state

// Port identifiers handed to the facade: the validator and the urn reader.
extern unsigned char PORT_1;
extern unsigned char PORT_2;

// A step of a command table.
using Step = int16_t (*)(unsigned char* port);
inline constexpr int kValidatorSteps = 8;
inline constexpr int kUrnSteps = 11;
extern Step PORT_1_COMMAND[kValidatorSteps];
extern Step PORT_2_COMMAND[kUrnSteps];

extern int16_t PORT_1_NEXT_COMMAND;
extern int16_t PORT_2_NEXT_COMMAND;
extern int16_t PORT_1_DO_NEXT_SEND;
extern int16_t PORT_2_DO_NEXT_SEND;
// 1 while a validator step runs, 2 while an urn step runs.
extern int16_t PORT_ACTIVE;
// Where the urn reader moves its card: 1 back out to the voter, 2 into the box.
extern int16_t SENS_2;
// Unblock commands sent to the urn reader since its last good eject.
extern int16_t VAR_DEB;
// Set by the first unhandled eject answer after the loop started.
extern int16_t First;
// Third character of the last "x0" status reply.
extern char etat;

inline constexpr int kCommandSize = 100;
extern char Command_R1[kCommandSize];
extern char Command_R2[kCommandSize];
extern char Command_W1[kCommandSize];
// The empty card record of this election (Valide).
extern char CARTE_VALID[kCommandSize];

// The category the validator writes next: 'N' national voter, 'S' foreign voter.
extern char Type_Multi;
// Result of the last store-full test.
extern int16_t POSITION_VOTE;
// 1 while a vote stored on support 'R' waits for its card to be kept (a:\CTRLVOTE exists).
extern int16_t bRecCard;
// The slot counter, 0..1999, moved on every pass of the loop.
extern int16_t Cmpt_Gen;

// Power watch: 0 power present, 1 failure noticed, 2 countdown over; tick of the failure.
extern int16_t SECU;
extern uint32_t SECU_TIMER;

// The version text shown by the ORVAN key '1'.
extern const char kVersionText[];

// ---------------------------------------------------------------- the loop and its tables

// Runs the polling loop until closing is asked for.
void Boucle_Lecteur(const s_Definition* definition);
// One step of the table that belongs to the port; its code.
int16_t Do_command(int index, unsigned char* port);
// One pass of each reader; family 1 for TESSARIO ballot boxes (PC types 7, 8), 2 otherwise.
void LoopValidator(char family, int recountMode);
void LoopUrne(char family);
// The code of a reader reply: -7 card data, 0 success, -5 an unknown status, others by status.
int16_t Test_Retour(const char* reply);
// Initialises the validator (and ejects what it holds) / the urn reader: 1, or 0 on failure.
int Lecteur_1_Init(s_Parameters* p);
int Lecteur_2_Init(s_Parameters* p);
// The start-up check of both readers; a reader that fails it is a fatal stop.
void Lecteur_Put_Tempo();

// The generic steps.
int16_t Lecteur_Status_Feed(unsigned char* port);
int16_t Lecteur_Read(unsigned char* port);
int16_t Lecteur_Eject(unsigned char* port);
int16_t Lecteur_Status_Eject(unsigned char* port);
int16_t Lecteur_Get_Position(unsigned char* port);
int16_t Lecteur_Vide(unsigned char* port);
int16_t Lecteur_Deblock(unsigned char* port);
int16_t Lecteur_Status_Deblock(unsigned char* port);
int16_t Fin(unsigned char* port);

// ---------------------------------------------------------------- card preparation, votes

// Validator steps: collect the read and decide, write the empty record, collect the answer.
int16_t Lecteur_Valide(unsigned char* port);
int16_t Lecteur_Write(unsigned char* port);
int16_t Lecteur_Status_Write(unsigned char* port);
// Urn steps: collect the read and record the vote; complete the record once the card moved.
int16_t Lecteur_Enregistre(unsigned char* port);
int16_t Lecteur_Valide_Vote(unsigned char* port);

// CARTE_VALID := the empty card record of this election.
void Valide();
// 0 when characters 0, 2 and 4 of the two election check codes agree.
int Check_Election(const char* a, const char* b);
// Checks and records the vote of a card. live 1: 0 accepted, -5 refused, -3 store full;
// live 0 (start-up recovery): 1 recorded, 0 not.
int Enregistre(const char* card, int live);
// The number of stored votes, or -1 when the store is full.
int Determine_Position();
// Stores szVoteContent under a free slot and counts it.
void Save_Vote();
// Takes back the vote waiting for its card (support 'R'); returns -5.
int Remove_Vote();
// Start-up settling of a vote a power cut interrupted (TESSARIO); mode '1' normal, '9' recount.
void Init_CheckVote(char mode);

// ---------------------------------------------------------------- keys, power, counters

// Acts on one key (0 when none); cycle is the counter display's cycle (1..3).
void Handler_Keyb(char key, int* cycle);
// One step of the power watch.
void Secu_Stat();
// Shows one vote counter on the display line.
void Display_Votes_Counters(int* cycle, int line);
