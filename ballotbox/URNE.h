// The ballot box's program-wide state and the small services every module uses: the message
// table and its files, the display helpers, the keypad dialogs, the diskette numbering, the
// diskette prompt, the seconds wait, the DOS critical-error handler and the audible signals.
#pragma once

#include <cstdint>

#include "param.h"

// ---------------------------------------------------------------- program-wide state

// Family name, "ORVAN" (PC types 3, 4) or "TESSARIO" (7, 8).
extern char System_Used[9];
// Vote-store support: 'E' flash EPROM, 'R' RAM-disk file and diskette file, 'N' none.
extern char SUPPORT;
// Lamp and battery-line state given to every Getch and Kbhit.
extern char COLOR;
// Access code typed at start-up, its copy once it opened the election, the short password.
extern char fullPassword[11];
extern char CLEF_URNE[11];
extern char CMinipassword[12];
// Number 1..4 of the diskette expected in drive A:.
extern int16_t iDiskId;
// Closed flag (store variable 120) and opened flag (121) as last read.
extern char FERMETURE;
extern char OUVERTURE;
extern int16_t DEMANDE_FERMETURE;
extern int16_t bRecount_Mode;
extern int16_t bStart;
extern int16_t bNoSupMode;
extern int16_t bReading_Loop;
extern int16_t bWriteData_Ram;
extern int16_t bEncodeV;
extern int16_t SAUVE_TO_EPROM;
extern int16_t Additionne;
// Paths of the working copy and of the diskette copy of the vote store.
extern char Chemin_R[25];
extern char Chemin_D[25];
// Flash window segment and programming parameter chosen by the ORVAN BIOS version.
extern uint16_t EPROM_SEG;
extern uint16_t timing;

// Set-up record of the urn reader.
extern s_Parameters gsParamMgnCdUrne;

// Whether the box is of the ORVAN family (System_Used).
bool Orvan();

// ---------------------------------------------------------------- messages and display

inline constexpr int kMessageCount = 130;
inline constexpr int kMessageWidth = 20;

// Message n of the table ("" when the table is not loaded or n is outside it).
const char* Message(int n);
// Message n used as a format text: its first number placeholder (%d, %i or %u, with the flags
// '-' and '0' and a width of at most two digits) receives `value`; every other '%' is shown
// as it is.
// The result is cut to fit `size` bytes.
void Format_Message(char* out, int size, int n, long value);
// The same with one text placeholder (%s) receiving `text`.
void Format_Message_Text(char* out, int size, int n, const char* text);

// A text on display line 0 or 1 from column 0.
void Affiche(int line, const char* text);
// Message a on line 0 and message b on line 1.
void Affiche_Messages(int a, int b);
// Message n on a line; a blank line for " ".
void Affiche_Message(int line, int n);

// Waits for a key ('O', 'J' or 'N'; others are ignored) and returns it.
char Attend_Oui_Non();

// ---------------------------------------------------------------- languages and message files

int Language_ID();
int Select_Language_ID(char code);
// Loads a:MSG_1, a:MSG_2 or a:MSG_3 for language 1, 2 or 3; another value loads nothing.
void Load_Message(int language);
// Loads one message file into the table: line n gives message n, characters 4 to 23 of the
// line, control and non-ASCII bytes at its end blanked, short lines padded with blanks, long
// lines cut; lines after the table's last slot are not read. Asks for the diskette again
// while the file cannot be opened.
void Read_File(const char* path, int kind);

// ---------------------------------------------------------------- dialogs

// Keypad entry of a 10-digit code into code (11 bytes); 1 when ten digits came, 0 when the
// operator aborted ('N' on ORVAN, Escape on TESSARIO; only when mandatory is 0).
int Demande_Identite(char* code, int mandatory);
// 1 when the code equals CLEF_URNE.
int Verifie_Urne(const char* code);
// The identity check: up to three code entries compared with CLEF_URNE.
inline constexpr int kIdentityVerified = 1;
inline constexpr int kIdentityAborted = 0;
inline constexpr int kIdentityRefused = -1;
int Controle_Identite();
// Number 1..4 of the first of a:1.DSK .. a:4.DSK present, 0 when none is.
int Disk_Num();
// The question of the support choice: messages 32 / 33; 1 for yes, 0 for no.
int Test_Ep();

// ---------------------------------------------------------------- prompts and signals

// Waits until n seconds of calendar time have passed (between n - 1 and n seconds).
void Wait_Time(int seconds);
// Asks for a numbered diskette with a text (mode 1) or with the text and message 126 (mode 0);
// returns the number 1..4 of the diskette finally in drive A:.
int Change_Disque(const char* text, int mode);
// The DOS critical-error handler (given to harderr) and its operator prompt.
int handler(int errval, int ax, int bp, int si);
int error_win(int errorCode);
// Speaker signal: 0 error tone, 1 warning.
void Make_Noise(int kind);
