// The start-up choice of the vote store's support and the repair of an EPROM that a power cut
// left half written.
#pragma once

#include "STORE.h"

// 1 when the diskette image can be used as it is, 0 when it must be replaced.
int Check_DISK();
// Start-up, before any copy of the store is read: whether the working copy c:FE_Ram must be
// kept as it is, because it holds a store that is closed or holds votes and that no second
// copy holds (no EPROM with the family marker on ORVAN, no a:FE_Dsk of it or of this
// election). 1: this election's store (identifier and table text); 2: another election's, not
// older than this one; 0: none, the support is chosen as usual. When it is not 0, FERMETURE
// takes the working copy's closed flag. Nothing is read through the store's variables, so no
// copy is rebuilt from another.
int Check_RAM();
// The closed flag that a:FE_Dsk holds, read as it is (0 when erased or not a whole image).
char Disk_Closed_Flag();
// 1 when the working copy holds this election closed, read as it is.
int Ram_Fermee();
// Chooses the support and fills the working copy.
void Switch_Support();
// ORVAN, at start, before the EPROM becomes the working copy again: finishes what a power cut
// interrupted. When the working copy carries the family marker and the EPROM does not, the
// EPROM was being erased or rebuilt from the working copy: it is rebuilt again. When the
// EPROM's bytes differ from the working copy's only as far as programming can still take them
// there, a write was cut after the working copy had it whole: those bytes are programmed,
// except those of a string whose first byte the working copy does not have (cut there).
// 1 when the EPROM was changed.
int Reprise_Eprom();
