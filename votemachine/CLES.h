// The voting machine's keys and the check of its election diskette.
//
// The president enters the 10-digit access code on a keypad drawn on the screen and worked
// with the light pen. The code's key unwraps the election's MAC key from a:Floppy.be; the
// short password (code digits 0, 2, 4, 6 and MINICODAGE) gives the card-check key. The diskette
// is proven unaltered by recomputing the MAC of its files and comparing it with a:be.2.
//
// The default access code is the setting VOTEMACHINE_ACCESS_CODE; unset by default, so the
// keypad shows. It is never written anywhere.
#pragma once

#include <string>
#include <vector>

#include "CODEVOTE.h"
#include "LAYOUT.h"
#include "crypto.h"

// The access code: ten digits and a NUL.
extern char fullPassword[11];
extern char Minicodage[5];
// fullPassword characters 0, 2, 4, 6 and Minicodage.
extern char CMinipassword[9];
extern BYTE passwordKey[16];
// Bytes decoded from be.2: the IV (0-15), then the stored MAC (16-23).
extern BYTE be2Bytes[32];
extern BYTE macResult[9];
// The keypad's keys, stored when the keypad is drawn.
extern layout::Rect CODE_KEYS[layout::kKeypadKeys];
// The names Remplit found, in the order CalculMac covers them.
extern std::vector<std::string> stru_fichier;

// Code entry until a code is accepted, then the keys. Ends the program with
// "a:Floppy.be FILE ERROR", "Initialise_Rijndael FILE ERROR" or "Machvots.tbl FILE ERROR".
void Initialise_Cles();
// One keypad entry into fullPassword: 1 after the tenth digit, 0 when the pen was not ready.
int Saisie_Code();
// 1 when fullPassword is a well-formed code, its key is computed and A:be.2 can be read.
int Verifie_Password();
// Reads a MAC file's hexadecimal text into be2Bytes (macTextToBytes): 1, or 0.
int Rfile(const char* path);
// Reads up to 80 bytes of a:Floppy.be: 1, or 0 when it cannot be opened.
int Rfloppy(BYTE* buffer);
// Unwraps the MAC key and the data key with the password key: 1, or 0.
int Initialise_Rijndael();
// The card-check key from the short password.
void Initialise_RijndaelMini();

// 1 when the MAC of drive A:'s files equals the MAC stored in be.2, else 0.
int Verifie_Disquette();
// The files the MAC covers: every normal file of A: but those whose name begins with "BE"
// and TABLE.URN, FE_DSK.BK, FE_DSK, FE_DSK.CRP, CTRLVOTE and LOG.ERR. 1, or 0 when A: shows
// no file at all.
int Remplit();
// Sorts the file list in byte order of the names.
void SortFiles();
// The file-set MAC into macResult: the MAC of the MACs of every 1024-byte piece of every
// listed file. 1, or 0 when a listed file cannot be opened.
int CalculMac();
