// The voting machine's reader facade: plain functions over the one card reader of the
// machine, the ORVAN reader on the voting terminal (PC types 1 and 2) or the TESSARIO reader
// on COM2 (types 5 and 6). Each answers -200 when no reader exists.
#pragma once

#include "cardread.h"
#include "param.h"
#include "typepc.h"

inline constexpr int kNoCardReader = -200;

// The reader's set-up whenever the program (re)initialises it: link 0x300 on IRQ 5 (ORVAN),
// COM2 at 9600 baud, 7 data bits, even parity, 1 stop bit (TESSARIO).
extern const s_Parameters s_ParametersMachine;

// Results of CardReaderEject after its five attempts.
inline constexpr int kEjectCardInMouth = 21;   // the card stays in the entry slot
inline constexpr int kEjectCardInside = -130;  // the card stays inside

// Creates the reader of the PC type: 0, or -1 for a type without one (nothing created).
int InitLibCardReader(e_PcType type);
void DestroyLibCardReader();
// The reader; null before InitLibCardReader.
CCardReaderManager* GetLibCardReader();

int Lecteur_Init(s_Parameters* params);
int CardReaderRead(char* card);
int CardReaderWrite(const char* data);
// Ejects and waits until the card is taken from the entry slot: up to 5 ejects, each followed
// by up to 100 ticks of asking whether the card is still in the slot (97). After 5 attempts
// 97 becomes kEjectCardInMouth and 200 (still inside) kEjectCardInside.
int CardReaderEject(unsigned char side);
int CardReaderStatus();
int CardReaderTempo();
int CardReaderWaitCard();
// The reader's background step; 0.
int CardReaderCheckQueue();
// The reader's direct command; null without reader.
char* CardReaderCommandDirect(char c1, char c2, const char* data);
