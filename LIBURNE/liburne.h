// The ballot box's device facade: plain functions through which the application reaches the
// devices of its hardware family, chosen by PC type (ORVAN ballot boxes 3 and 4, TESSARIO 7
// and 8). InitLibrary creates the device objects; every other function forwards to one of
// them, and answers -200 (or does nothing, where it has no result) when that object does not
// exist.
//
// The reader functions take a pointer to a port identifier: the validator when it holds
// gucPortValidator (1), the urn reader for any other value.
#pragma once

#include "comlib.h"
#include "param.h"
#include "typepc.h"
#include "urncrd.h"

// No device object for the PC type.
inline constexpr int LIB_NO_DEVICE = -200;

extern unsigned char gucPortValidator;
extern unsigned char gucPortUrne;
// The ORVAN validator's serial port record, shared with the serial LED board.
extern scom gPortValidator;

// Set-up. LoadDefinitionFile (typepc.h) reads the PC-type file.
int InitLibrary(e_PcType type);
// Releases the battery, keypad and lamp objects and the two timers.
void FreeResource();
// The validator or the urn reader; null before InitLibrary.
CCardReaderUrneManager* GetCardReader(unsigned char* port);

// Readers: each gives the reader operation's own result.
int LecteurInit(unsigned char* port, s_Parameters* params);
int LecteurRead(unsigned char* port);
int LecteurValide(unsigned char* port, char* reply);
int LecteurEnregistre(unsigned char* port, char* reply);
int LecteurWrite(unsigned char* port, const char* data);
int LecteurStatusWrite(unsigned char* port, char* reply);
int LecteurEject(unsigned char* port, unsigned char side);
int LecteurStatusEject(unsigned char* port, char* reply);
int CloseConnection(unsigned char* port);
int LecteurPutTempo(unsigned char* port, char* reply);
int LecteurStatusFeed(unsigned char* port);
int GetVersionCommande(unsigned char* port, char* reply);
int GetProtocol(unsigned char* port, char* reply);
int LecteurDeblock(unsigned char* port);
int LecteurStatusDeblock(unsigned char* port, char* reply);
// Moves a queued command out (the ORVAN urn reader's link); always 0.
int CheckQueue(unsigned char* port);
int LecteurGetPosition(unsigned char* port);
int LecteurVide(unsigned char* port, char* reply);
int Lecteur_CardPosition(unsigned char* port);

// Devices. The lamp state byte: lamp code 0, 8, 16 or 24, plus 0x20 while the ORVAN battery
// relay is to stay on.
int Getch(char ledState);
int Kbhit(char ledState, int delay);
void Light_LED(char ledState);
// The serial LED board; `port` is not used.
int Lecteur_Set_Led(unsigned char* port, int value);
void Battery_On();
void Battery_Off();
// The battery's state byte; the low byte of -200 (0x38) without a battery object.
char ReadBatteryState();
int Lcd_Affiche(int line, int column, const char* text);
void Lcd_Init();

// Timers 1 and 2 (`which` 1 is timer 1, anything else timer 2), in BIOS ticks. Without
// timers GetTimer and SetTimer give 0 and TimerCompare 0.
unsigned long GetTimer(char which);
unsigned long SetTimer(char which);
// 1 while no more than `ticks` ticks have passed since the timer was set, else 0.
char TimerCompare(char which, unsigned long ticks);
// The BIOS tick count.
unsigned long CurrentTime();
