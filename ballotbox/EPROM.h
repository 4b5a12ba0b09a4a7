// The vote store's media, its crash-recovery file and the start-up choice of its support.
//
// The vote store image is 130048 bytes (127 blocks of 1024); an erased byte is 0xFF. It lives
// twice while the box runs: the working copy c:FE_Ram and the second copy, the flash EPROM
// ('E', ORVAN) or the diskette file a:FE_Dsk ('R'); 'N' means no second copy is left.
//
// Address map: 100 election identifier (15), 120 closed flag, 121 opened flag, 400 family
// marker "ORVAN" (EPROM only), 500 election table text, 2000 card counter "%04d" ('R' only),
// 5100 + n * (V + 5) the vote record of slot n (0 to 1999).
//
// Single-byte reads give an erased byte as 0; whole-image copies move raw bytes. A whole image
// is always written into a temporary file on the target's drive and renamed over the target
// only once it is complete, so a target is never left torn.
#pragma once

#include <cstdint>

inline constexpr long kImageSize = 130048;
inline constexpr int kBlockSize = 1024;
inline constexpr int kBlocks = 127;
inline constexpr long kAddrIdentifier = 100;
inline constexpr long kAddrClosed = 120;
inline constexpr long kAddrOpened = 121;
inline constexpr long kAddrFamily = 400;
inline constexpr long kAddrTable = 500;
inline constexpr long kAddrCounter = 2000;
inline constexpr long kAddrVotes = 5100;
inline constexpr int kSlots = 2000;
inline constexpr int kControlRecordSize = 79;

// A real-mode far pointer.
struct FarPtr {
    unsigned segment;
    unsigned offset;
};

extern FarPtr EPROM;
extern FarPtr EPROM_CONTROL;
extern long EPROM_TAILLE;
// Handles of the two image files, opened by the callers of the byte primitives.
extern int FEram;
extern int FEdsk;
// Set when the working copy (Ram) or the second copy could not be opened or written during
// the last variable write.
extern int16_t bErrRead_Ram;
extern int16_t bErrWrite_Ram;
extern int16_t bErrRead;
extern int16_t bErrWrite;
// Lamp state of the store's operations: 0x28 working, 0x30 done, 0x20 failed.
extern char GCOLOR;
// The operator's last yes/no answer.
extern char choix;

// SUPPORT becomes 'N' and bNoSupMode 1.
void Sans_Support();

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

// ---------------------------------------------------------------- bytes of the image files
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

// ---------------------------------------------------------------- whole images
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

// ---------------------------------------------------------------- crash recovery
// a:\CTRLVOTE: the 32-bit little-endian store address of the vote record being written, then
// the enciphered record (V + 5 bytes), 79 bytes in all. A control file shorter than its record
// was cut before the diskette record was started: it counts as absent and is deleted.

// 1 when a complete control file is there; 0 when there is none (a torn one is deleted).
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

// ---------------------------------------------------------------- support choice
// 1 when the diskette image can be used as it is, 0 when it must be replaced.
int Check_DISK();
// Chooses the support and fills the working copy.
void Switch_Support();
// ORVAN, at start, before the EPROM becomes the working copy again: finishes what a power cut
// interrupted. When the working copy carries the family marker and the EPROM does not, the
// EPROM was being erased or rebuilt from the working copy: it is rebuilt again. When the
// EPROM's bytes differ from the working copy's only as far as programming can still take them
// there, a write was cut after the working copy had it whole: those bytes are programmed.
// 1 when the EPROM was changed.
int Reprise_Eprom();
