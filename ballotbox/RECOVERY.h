// Crash recovery of a vote record on support 'R', and the index file.
//
// a:\CTRLVOTE: the 32-bit little-endian store address of the vote record being written, then
// the enciphered record (V + 5 bytes), 79 bytes in all. A control file shorter than its record
// was cut before the diskette record was started: it counts as absent and is deleted. One
// whose address is not a vote slot's (5100 + slot * (V + 5), slot 0 to 1999) also counts as
// absent, with a log line; it is left where it is.
#pragma once

#include "STORE.h"

// 1 when a complete control file is there; 0 when there is none (or it counts as absent).
int Test_CtrlVote();
// 1: a:FE_Dsk holds the control file's record at its address; 0: it does not (or the control
// file was torn); -1: the control file or a:FE_Dsk could not be read. Copies the deciphered
// record (or an empty text) into out (V + 6 bytes).
int Read_Vote(char* out);
// Takes back the control file's record from both image files: 2 erased in a:FE_Dsk (and
// maybe c:FE_Ram), 1 in c:FE_Ram only, 0 found in neither, -1 c:FE_Ram failed, -2 a:FE_Dsk
// failed. A record cut while it was written is erased like a whole one.
int Check_vote();
// Takes back the control file's record from a:FE_Dsk: 1 done (or nothing there), 0 failure.
int Cancel_Vote();
// Rewrites the control file's record at its address in a:FE_Dsk, after checking that it is
// the vote given (szVoteContent form, V + 5 characters): 1 rewritten, 0 another vote, -1 the
// control file or a:FE_Dsk could not be used. For a record the power cut while it was written.
int Restore_Vote(const char* vote);
// Writes `count` (at most 75) bytes 0xFF from the address into the open file; 1, or 0 when a
// byte could not be written. The first byte goes first, so the slot is free at once.
int Delete_Vote(long address, int count, int handle, const char* name);
// Writes a:urne.Ind from the stored table text.
void Down_Load_Ind();
