// The vote store image and what its modules (EPROM, IMGFILE, IMGCOPY, RECOVERY, SUPPORT and
// VARIABLE) share: the address map, the error flags, the lamp, the support's loss, the log
// lines and the order in which a string's bytes are written.
//
// The vote store image is 130048 bytes (127 blocks of 1024); an erased byte is 0xFF. It lives
// twice while the box runs: the working copy c:FE_Ram and the second copy, the flash EPROM
// ('E', ORVAN) or the diskette file a:FE_Dsk ('R'); 'N' means no second copy is left.
//
// Address map: 100 election identifier (15), 120 closed flag, 121 opened flag, 400 family
// marker "ORVAN" (EPROM only), 500 election table text, 2000 card counter "%04d" ('R' only),
// 5100 + n * (V + 5) the vote record of slot n (0 to 1999).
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

namespace store {

// The family marker at kAddrFamily and the crash-recovery file.
inline constexpr const char* kFamilyMarker = "ORVAN";
inline constexpr const char* kControlFile = "a:\\CTRLVOTE";

// The log lines of one module: "<what> %s in <operation> function.\nFile source: %s\n" with
// the file's path and the module name ("File source %s" without the colon where a line has
// none).
struct ModuleLog {
    const char* module;
    void Opening(const char* path, const char* operation, bool colon = true) const;
    void Reading(const char* path, const char* operation, bool colon = true) const;
    void Writing(const char* path, const char* operation, bool colon = true) const;
};
inline constexpr ModuleLog kEpromLog{"EPROM"};
inline constexpr ModuleLog kVariableLog{"VARIABLE"};

// Byte i of a string of `length` bytes in the order it is written: the first byte last, so
// a string cut by a power failure leaves byte 0 erased.
constexpr int WriteOrder(int i, int length) {
    return i + 1 < length ? i + 1 : 0;
}

// The lamp (GCOLOR through Light_LED); ToggleLamp alternates working and done.
void Lampe(char state);
void ToggleLamp();
// A blank display line.
void Blank(int line);

}  // namespace store
