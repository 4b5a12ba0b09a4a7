// Bytes of the two image files, the working copy c:FE_Ram and the diskette copy a:FE_Dsk, one
// at a time, each with its own seek, so a power failure can cut a string only between two
// bytes.
#pragma once

#include "STORE.h"

// Handles of the two image files, opened by the callers of the byte primitives.
extern int FEram;
extern int FEdsk;

// The caller has FEram / FEdsk open. Reads: 1 and the byte (0xFF as 0), 0 past the end (the
// byte as 0), -1 on error. Writes: the count written.
int Ram_Read(char* out, long address);
int Disk_Read(char* out, long address);
int Ram_Write(char value, long address);
int Disk_Write(char value, long address);
// 1 when the byte is not 0xFF; a read error is logged and leaves no second copy.
int Ram_Writed(long address);
int Disk_Writed(long address);
// Whether the diskette copy (Chemin_D) can be opened.
bool DiskImageExists();

namespace store {
// Seeks the open file to the address and writes one byte; the count written, -1 when the
// seek failed.
int WriteByte(int handle, char value, long address);
}  // namespace store
