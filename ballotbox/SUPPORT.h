// The start-up choice of the vote store's support and the repair of an EPROM that a power cut
// left half written.
#pragma once

#include "STORE.h"

// 1 when the diskette image can be used as it is, 0 when it must be replaced.
int Check_DISK();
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
