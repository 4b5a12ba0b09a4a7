// The vote store's media, its crash-recovery file and the start-up choice of its support.
// This header declares the flash EPROM driver and includes the headers of the other store
// modules, so one include gives the whole media layer:
//
//   STORE     the image's address map and what the store modules share
//   EPROM     the flash EPROM driver (this header)
//   IMGFILE   bytes of the image files c:FE_Ram and a:FE_Dsk
//   IMGCOPY   whole-image copies, comparisons and a fresh diskette image
//   RECOVERY  the crash-recovery file a:\CTRLVOTE and the index file a:urne.Ind
//   SUPPORT   the start-up choice of the support
#pragma once

#include "STORE.h"

// A real-mode far pointer.
struct FarPtr {
    unsigned segment;
    unsigned offset;
};

extern FarPtr EPROM;
extern FarPtr EPROM_CONTROL;
extern long EPROM_TAILLE;

// ---------------------------------------------------------------- flash EPROM
int Eprom_Init();
// 1 and the byte (0xFF given as 0); 0 for an address outside the image.
int Eprom_Read(char* out, long address);
// 1 when the byte is not 0xFF.
int Eprom_Writed(long address);
// Programs one erased byte; on failure rebuilds the EPROM from the working copy (or gives
// up when the working copy failed too) and returns 0.
int Eprom_Write(char value, long address);
// Erases the whole chip (pre-programming every byte to 0 first); 1 when erased.
int Eprom_Flash();
// 1 when the EPROM is blank apart from the family marker.
int Check_EPROM();

// Bus cycles of the chip, for the store's modules that move whole images or repair it.
namespace store {
// Writes a command to the command byte (0x00 read mode, 0x40 program, 0xC0 verify, ...).
void Command(unsigned char code);
// A byte of the image in the window (after Command(0x00)).
unsigned char Peek(long address);
// Program pulses until the byte reads back the value, at most `pulses` of them.
bool Pulses(long address, unsigned char value, int pulses, unsigned wait);
// Whether the EPROM carries the family marker.
bool EpromHasMarker();
}  // namespace store

#include "IMGCOPY.h"
#include "IMGFILE.h"
#include "RECOVERY.h"
#include "SUPPORT.h"
