// Whole images moved between the media: the EPROM, c:FE_Ram and a:FE_Dsk, block by block. An
// image file is always written into a temporary file on the target's drive (the target's
// name with the extension .BK) and renamed over the target only once it is complete, so a
// target is never left torn. The target's drive therefore needs room for a second image; it
// is checked before the copy starts, and a drive without it is refused before anything is
// written there.
#pragma once

#include "STORE.h"

void Eprom_Ram_Load();
int Ram_Eprom_Load();
int Disk_Eprom_Load();
void Disk_Ram_Load();
void Ram_Disk_Load();
void Backup_Eprom_Disk(const char* name);
void Backup_Ram_Disk(const char* name);
// 0 equal, 1 different, -1 a file could not be opened or read.
int Compare_Ram_Eprom();
int Compare_Ram_Disk();
void Init_Disk();
