/*
 * Keeps a vote store as a flash EPROM reached through a memory window, a working image file
 * (Chemin_R) and a diskette image (Chemin_D). Whole images move through CopyImage and
 * ProgramEprom; single bytes move through small read and write functions per medium. SUPPORT tells
 * which second copy is in use: 'E' the EPROM, 'R' the diskette, 'N' none. The control file names
 * one record and its address, so a vote cut short can be found, erased or written again.
 * Switch_Support picks the starting state from the copies it finds. Eprom_Init must run before the
 * EPROM is touched.
 */
#include "EPROM.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ERREUR.h"
#include "PCURNE.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "dosfile.h"
#include "liburne.h"
#include "pc.h"

FarPtr EPROM;
FarPtr EPROM_CONTROL;
// Stays 0 until Eprom_Init runs, and until then Eprom_Read and Eprom_Write treat every address as
// out of range.
long EPROM_TAILLE;
// Handle of the working copy (Chemin_R). Ram_Read, Ram_Write and Ram_Writed use it as it stands,
// so it must be open before they are called.
int FEram = -1;
// Handle of the diskette copy (Chemin_D), used by the Disk_ byte functions under the same rule as
// FEram.
int FEdsk = -1;
// Nonzero here or in bErrWrite_Ram means the working copy cannot be relied on, so Eprom_Write will
// not rebuild the EPROM from it.
int16_t bErrRead_Ram;
int16_t bErrWrite_Ram;
int16_t bErrRead;
int16_t bErrWrite;
// Last lamp state sent out, kept because ToggleLamp needs it to choose the next one.
char GCOLOR;
// Last yes/no answer of the operator. Only 'N' is tested for, so anything else counts as
// agreement.
char choix;

namespace {

constexpr const char* kModule = "EPROM";
constexpr const char* kControlFile = "a:\\CTRLVOTE";
constexpr const char* kFamily = "ORVAN";

constexpr const char* kOpening = "Error opening file";
constexpr const char* kReading = "Error reading from the file";
constexpr const char* kWriting = "Error writing to the file";

// "<what> %s in <operation> function.\nFile source: %s\n" (without the colon for the lines
// about the control file itself).
void Log(const char* what, const char* path, const char* operation, bool colon = true) {
    // The doubled percent signs survive this first formatting as two plain %s, which
    // Erreur_Fichier receives together with the path and the module name.
    char pattern[160];
    std::snprintf(pattern, sizeof pattern, "%s %%s in %s function.\nFile source%s %%s\n", what,
                  operation, colon ? ":" : "");
    Erreur_Fichier(pattern, path, kModule);
}

void Lampe(char state) {
    GCOLOR = state;
    Light_LED(GCOLOR);
}

void ToggleLamp() {
    // Any state other than 0x30 goes to 0x30, so a lamp left at 0x20 joins the alternation at the
    // first call.
    Lampe(GCOLOR == 0x30 ? 0x28 : 0x30);
}

void Blank(int line) {
    Affiche(line, " ");
}

// Busy waits of the programming algorithms, counted in loop passes of about a microsecond
// each; the machine is given the time in whole milliseconds.
unsigned long g_pendingPasses = 0;

void Attente(unsigned passes) {
    // The remainder is carried from call to call, so short waits add up instead of being rounded
    // away. Two waits of 600 passes give no delay at first, then 1200 passes: a delay of 1 ms with
    // 200 passes kept.
    g_pendingPasses += passes;
    if (g_pendingPasses >= 1000) {
        dos::delay(static_cast<unsigned>(g_pendingPasses / 1000));
        g_pendingPasses %= 1000;
    }
}

// ---------------------------------------------------------------- the memory window

void Command(unsigned char code) {
    dos::pokeb(EPROM_CONTROL.segment, EPROM_CONTROL.offset, code);
}

// Normalised (huge) pointers reach beyond 64 KiB.
unsigned char Peek(long address) {
    // One segment step is 16 bytes, so the address is split into whole steps and a rest below 16.
    // Address 65537 becomes segment + 4096 and offset + 1, which an offset of 16 bits alone could
    // not reach.
    return dos::peekb(EPROM.segment + static_cast<unsigned>(address / 16),
                      EPROM.offset + static_cast<unsigned>(address % 16));
}

void Poke(long address, unsigned char value) {
    dos::pokeb(EPROM.segment + static_cast<unsigned>(address / 16),
               EPROM.offset + static_cast<unsigned>(address % 16), value);
}

// Program pulses until the byte reads back the value, at most `pulses` of them.
bool Pulses(long address, unsigned char value, int pulses, unsigned wait) {
    // A pulse is given before the first check, even when the byte already holds the value. On
    // return the window is still in the state set by command 0xC0, so callers send 0x00 before
    // they read normally again.
    for (int p = 0; p < pulses; ++p) {
        Command(0x40);
        Poke(address, value);
        Attente(wait);
        Command(0xC0);
        Attente(wait);
        if (Peek(address) == value) {
            return true;
        }
    }
    return false;
}

bool EpromHasMarker() {
    Command(0x00);
    for (int i = 0; i < 5; ++i) {
        if (Peek(kAddrFamily + i) != static_cast<unsigned char>(kFamily[i])) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- whole-image copies

enum CopyResult { kCopied = 0, kSourceFailed, kTargetFailed };

// Eprom and Blank need no open handle, so their callers pass -1 and a null path. Blank supplies
// 0xFF bytes, the same content as an erased EPROM.
enum class SourceKind { Eprom, File, Blank };

// The temporary file of a target: the same name with the extension ".BK", on the same drive
// and in the same directory.
std::string TempName(const char* target) {
    std::string name(target);
    // The search for the dot starts after the last separator, so a dot in a directory name is not
    // taken for the extension. "a:urne.Ind" gives "a:urne.BK", and a name without a dot simply
    // gets ".BK" added.
    const size_t cut = name.find_last_of(":\\/");
    const size_t dot = name.find('.', cut == std::string::npos ? 0 : cut + 1);
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    return name + ".BK";
}

// Copies a whole image into `target` through its temporary file, which replaces the target
// only once all 127 blocks were read whole and written whole and the file is on the disk.
// A file source is open on `source` (its path for the log lines).
CopyResult CopyImage(SourceKind kind, int source, const char* sourcePath, const char* target,
                     const char* operation) {
    Affiche_Message(0, 12);
    Blank(1);
    const std::string temp = TempName(target);
    // If even the temporary file cannot be created, the function leaves here with the old target
    // untouched. The log names the target, since that is the file the operator knows.
    const int out = dos::open(temp.c_str(), dos::WRONLY | dos::CREAT | dos::TRUNC | dos::BINARY);
    if (out < 0) {
        Log(kOpening, target, operation);
        Lampe(0x20);
        Blank(0);
        return kTargetFailed;
    }
    CopyResult result = kCopied;
    char block[kBlockSize];
    for (int b = 0; b < kBlocks && result == kCopied; ++b) {
        Lampe(0x28);
        if (kind == SourceKind::Eprom) {
            Command(0x00);
            for (int i = 0; i < kBlockSize; ++i) {
                block[i] = static_cast<char>(Peek(static_cast<long>(b) * kBlockSize + i));
            }
        } else if (kind == SourceKind::Blank) {
            std::memset(block, 0xFF, sizeof block);
        } else if (dos::read(source, block, kBlockSize) != kBlockSize) {
            // Source and target failures are told apart because callers react differently:
            // Ram_Disk_Load asks for another diskette only when the target failed.
            Log(kReading, sourcePath, operation);
            result = kSourceFailed;
            break;
        }
        if (dos::write(out, block, kBlockSize) != kBlockSize) {
            Log(kWriting, target, operation);
            result = kTargetFailed;
        }
    }
    // A failed close counts as a failed write, since data may reach the disk only at that moment.
    // An earlier failure keeps its own result and is not logged twice.
    if (dos::close(out) != 0 && result == kCopied) {
        Log(kWriting, target, operation);
        result = kTargetFailed;
    }
    // The target changes only in this step, so a failure in any block before it leaves the
    // previous image in place.
    if (result == kCopied && dos::replace(temp.c_str(), target) != 0) {
        Log(kWriting, target, operation);
        result = kTargetFailed;
    }
    if (result != kCopied) {
        // The incomplete temporary file is removed, which also frees its room on the diskette. The
        // source handle stays open in both outcomes, because it belongs to the caller.
        dos::unlink(temp.c_str());
        Lampe(0x20);
    } else {
        Lampe(0x30);
    }
    Blank(0);
    return result;
}

// Opens an image file as the source of a copy; -1 (logged) when it cannot be opened.
int OpenSource(const char* path, int mode, const char* operation) {
    const int h = dos::open(path, mode | dos::BINARY);
    if (h < 0) {
        Log(kOpening, path, operation);
    }
    return h;
}

// The second copy is the diskette in drive A: from now on, or there is none: the operator's
// answer to a failed EPROM.
void AfterEpromFailure(char answer) {
    if (answer != 'N') {
        // SUPPORT is set before the copy because NextDiskette gives up at once when it finds 'N',
        // and then a first bad diskette would end the attempt.
        SUPPORT = 'R';
        Ram_Disk_Load();
    } else {
        Sans_Support();
        Affiche_Messages(60, 14);
        Getch(COLOR);
    }
}

// Erases the EPROM and programs it from an open image file (Algorithms of Ram_Eprom_Load).
// The family marker is programmed last, so an EPROM that lacks it was not rebuilt whole.
int ProgramEprom(int file, const char* path, const char* operation, bool ask) {
    // Takes over the open file and closes it on every path, so callers must not close it again.
    // With ask set, a failed erase or pulse leads to the operator's choice of a diskette copy;
    // without it, only a message is shown and SUPPORT is left alone. Returns 1 when the EPROM was
    // programmed whole, otherwise 0.
    Affiche_Messages(8, 9);
    const int erased = Eprom_Flash();
    Wait_Time(2);
    if (erased == 0) {
        dos::close(file);
        if (!ask) {
            Affiche_Messages(2, 7);
            Lampe(0x20);
            return 0;
        }
        Affiche_Messages(2, 10);
        choix = Attend_Oui_Non();
        Blank(0);
        Blank(1);
        AfterEpromFailure(choix);
        return 0;
    }
    const unsigned wait = timing / 80;
    char block[kBlockSize];
    char marker[5];
    for (int b = 0; b < kBlocks; ++b) {
        Lampe(0x28);
        // The EPROM is already erased at this point, so a short read leaves it partly programmed
        // and without its marker. With ask set there is no question here: the working copy itself
        // is unreadable, so it cannot feed a diskette either.
        if (dos::read(file, block, kBlockSize) != kBlockSize) {
            Log(kReading, path, operation);
            dos::close(file);
            if (ask) {
                Sans_Support();
            } else {
                Affiche_Messages(4, 7);
            }
            Lampe(0x20);
            return 0;
        }
        if (b == 0) {
            // The marker is taken from the image and not from kFamily, so the EPROM ends up equal
            // to the file. All five bytes must lie in the first block.
            std::memcpy(marker, block + kAddrFamily, 5);
        }
        for (int i = 0; i < kBlockSize; ++i) {
            const long address = static_cast<long>(b) * kBlockSize + i;
            if (address >= kAddrFamily && address < kAddrFamily + 5) {
                continue;
            }
            if (!Pulses(address, static_cast<unsigned char>(block[i]), 199, wait)) {
                Command(0x00);
                if (!ask) {
                    Affiche_Messages(11, 7);
                    dos::close(file);
                    Lampe(0x20);
                    return 0;
                }
                Affiche_Messages(11, 10);
                choix = Attend_Oui_Non();
                Blank(0);
                Blank(1);
                // Closed before AfterEpromFailure, which may open the same working copy again
                // through Ram_Disk_Load.
                dos::close(file);
                AfterEpromFailure(choix);
                Lampe(0x20);
                return 0;
            }
        }
    }
    for (int i = 0; i < 5; ++i) {
        if (!Pulses(kAddrFamily + i, static_cast<unsigned char>(marker[i]), 199, wait)) {
            Command(0x00);
            dos::close(file);
            if (ask) {
                Affiche_Messages(11, 10);
                choix = Attend_Oui_Non();
                Blank(0);
                Blank(1);
                AfterEpromFailure(choix);
            } else {
                Affiche_Messages(11, 7);
            }
            Lampe(0x20);
            return 0;
        }
    }
    Command(0x00);
    dos::close(file);
    Lampe(0x30);
    return 1;
}

// A target that could not be written whole: another diskette is asked for, up to iMAXDISK
// attempts in all; false when there are none left (the box then has no second copy).
bool NextDiskette(int* attempts) {
    // Without a second copy there is nothing to find a diskette for, so the caller's loop ends
    // without a prompt.
    if (SUPPORT == 'N') {
        return false;
    }
    // Callers start the count at 1 for the attempt already made. With iMAXDISK at 3 the count goes
    // 1, 2, 3 and the next failure ends the series, so three diskettes are tried; a limit of 0
    // still allows one attempt.
    if (*attempts >= std::max<int>(iMAXDISK, 1)) {
        Sans_Support();
        return false;
    }
    int n;
    // Asks again as long as the operator puts back the diskette number that has just failed.
    do {
        n = Change_Disque(Message(126), 1);
    } while (n == iDiskId);
    iDiskId = static_cast<int16_t>(n);
    ++*attempts;
    return true;
}

// ---------------------------------------------------------------- the control file

struct ControlRecord {
    // Position of the record inside an image; the same value is used for the working copy and the
    // diskette.
    long address = 0;
    int length = 0;  // V + 5
    // The record as it is stored in the images, still encoded; Read_Vote and Restore_Vote decode
    // copies of it.
    unsigned char record[kControlRecordSize] = {};
};

// 1 read whole, 0 torn (deleted), -1 cannot be opened or read (logged).
int ReadControl(ControlRecord* c, const char* operation) {
    const int h = dos::open(kControlFile, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        Log(kOpening, kControlFile, operation, false);
        return -1;
    }
    unsigned char bytes[kControlRecordSize];
    const int got = dos::read(h, bytes, sizeof bytes);
    dos::close(h);
    if (got < 0) {
        Log(kReading, kControlFile, operation, false);
        return -1;
    }
    // The length follows from C_VOTE_MAX_BYTE and not from the file, and is capped so that the
    // record and the 4 address bytes fit the buffer.
    c->length = std::min(C_VOTE_MAX_BYTE + 5, kControlRecordSize - 4);
    if (got < 4 + c->length) {
        // Cut before its one write was done, so before the diskette record was started.
        dos::unlink(kControlFile);
        return 0;
    }
    // The address is stored lowest byte first. Bytes 0x34 0x12 0x01 0x00 give 0x00011234, which is
    // 70196.
    c->address = static_cast<long>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                   (static_cast<unsigned long>(bytes[3]) << 24));
    std::memcpy(c->record, bytes + 4, static_cast<size_t>(c->length));
    return 1;
}

// What an image file holds at the control record's address: 2 the record, 1 the record cut
// while it was written (some of its bytes, the others erased), 0 anything else, -1 a read
// error. Raw bytes are compared, since a single-byte read gives 0x00 and 0xFF alike.
int Holds(int handle, const ControlRecord& c) {
    // Take a record 41 42 43. Raw bytes 41 42 43 give 2, FF FF 43 give 1, and FF 99 43 give 0
    // because 99 is neither the record nor erased. FF FF FF also give 0, since nothing of the
    // record is there.
    unsigned char raw[kControlRecordSize];
    if (dos::lseek(handle, c.address, SEEK_SET) < 0 ||
        dos::read(handle, raw, static_cast<unsigned>(c.length)) != c.length) {
        return -1;
    }
    bool whole = true;
    bool some = false;
    for (int i = 0; i < c.length; ++i) {
        if (raw[i] == c.record[i]) {
            some = true;
        } else if (raw[i] == 0xFF) {
            whole = false;
        } else {
            return 0;
        }
    }
    return whole ? 2 : some ? 1 : 0;
}

// The election date of an identifier as one number, yymmdd (characters 13-14, 11-12, 9-10).
long DateNumber(const char* id) {
    const size_t n = std::strlen(id);
    // The day comes first in the identifier and the year last, so the pairs are taken in reverse
    // to make dates comparable as numbers. Characters 9 to 14 reading "150698" become 980615.
    // Positions beyond the end of a short identifier are filled with a zero byte.
    const size_t order[6] = {13, 14, 11, 12, 9, 10};
    char digits[7] = {};
    for (int i = 0; i < 6; ++i) {
        digits[i] = order[i] < n ? id[order[i]] : 0;
    }
    return ReadDecimal(digits, 6);
}

// The erase steps of an ORVAN box that starts afresh.
void OrvanErase() {
    Affiche_Messages(8, 9);
    const int erased = Eprom_Flash();
    Wait_Time(2);
    if (erased != 0) {
        // The erased EPROM is copied first so that both copies start out equal; only then is the
        // marker written through the normal variable path.
        Eprom_Ram_Load();
        Encode_E_Var_String(kAddrFamily, kFamily, 5);
        if (bErrRead_Ram != 0 || bErrWrite_Ram != 0) {
            if (bErrWrite != 0 || bErrRead != 0) {
                Affiche_Message(0, 7);
                Boucle_Erreur();
            }
            // An error on the working copy alone is repaired by taking it afresh from the EPROM,
            // while an error on the EPROM as well stops in Boucle_Erreur.
            Eprom_Ram_Load();
        }
        return;
    }
    Affiche_Messages(2, 10);
    choix = Attend_Oui_Non();
    Blank(0);
    Blank(1);
    if (choix == 'N') {
        Affiche_Message(0, 7);
        Boucle_Erreur();
    }
    SUPPORT = 'R';
    // The diskette takes the place of the EPROM that could not be erased. An image that cannot be
    // used is replaced by a blank one before it becomes the source of the working copy.
    if (Check_DISK() == 0) {
        Init_Disk();
    }
    Disk_Ram_Load();
}

}  // namespace

void Sans_Support() {
    // With 'N' set, Disk_Ram_Load returns at once and NextDiskette stops asking for diskettes.
    SUPPORT = 'N';
    bNoSupMode = 1;
}

// ---------------------------------------------------------------- flash EPROM

int Eprom_Init() {
    EPROM_TAILLE = kImageSize;
    EPROM = FarPtr{EPROM_SEG, 0};
    // Data and commands share one window: both pointers name its first byte, and Command always
    // writes there.
    EPROM_CONTROL = FarPtr{EPROM_SEG, 0};
    return 1;
}

int Eprom_Read(char* out, long address) {
    if (address < 0 || address >= EPROM_TAILLE) {
        return 0;
    }
    Command(0x00);
    const unsigned char b = Peek(address);
    *out = b == 0xFF ? 0 : static_cast<char>(b);
    return 1;
}

int Eprom_Writed(long address) {
    Command(0x00);
    return Peek(address) != 0xFF ? 1 : 0;
}

int Eprom_Write(char value, long address) {
    // A byte can be written only where the EPROM is erased, so a used address fails after 19
    // checks without being pulsed. An address out of range takes the same failure path.
    bool ok = false;
    if (address >= 0 && address < EPROM_TAILLE) {
        bool erased = false;
        for (int i = 0; i < 19 && !erased; ++i) {
            Attente(timing / 10);
            erased = Eprom_Writed(address) == 0;
        }
        ok = erased && Pulses(address, static_cast<unsigned char>(value), 99, timing);
        Command(0x00);
    }
    if (ok) {
        return 1;
    }
    Affiche_Messages(2, 5);
    Wait_Time(2);
    if (bErrRead_Ram != 0 || bErrWrite_Ram != 0) {
        // The working copy is in doubt, so it must not be used to rebuild the EPROM; the error is
        // only recorded for the caller.
        bErrWrite = 1;
        Blank(0);
        Blank(1);
        return 0;
    }
    // The EPROM is rebuilt whole from the working copy. The result is 0 even when this works,
    // because the single write itself did fail.
    if (Ram_Eprom_Load() == 1) {
        Affiche_Message(0, 6);
    }
    Blank(1);
    return 0;
}

int Eprom_Flash() {
    const unsigned shortWait = timing / 80;
    const unsigned eraseWait = timing / 10;
    // The family marker goes first, so an EPROM the power cut while it was being erased no
    // longer carries it (Reprise_Eprom).
    for (long a = kAddrFamily; a < kAddrFamily + 5; ++a) {
        if (!Pulses(a, 0x00, 999, shortWait)) {
            Command(0x00);
            return 0;
        }
    }
    // Every byte is brought to 0x00 before the erase, the usual procedure for bulk-erased flash,
    // which keeps cells that are already blank from being erased too far.
    for (long a = 0; a < EPROM_TAILLE; ++a) {
        if (a % 400 == 0) {
            ToggleLamp();
        }
        if (a >= kAddrFamily && a < kAddrFamily + 5) {
            continue;
        }
        if (!Pulses(a, 0x00, 999, shortWait)) {
            Command(0x00);
            return 0;
        }
    }
    // The address is kept between pulses, so checking resumes at the first byte that was not yet
    // erased. If one pulse leaves bytes 0 to 499 at 0xFF, the check after the next pulse starts at
    // 500. The limit of 3999 pulses covers the whole device, not each byte.
    long a = 0;
    bool erased = false;
    for (int pulse = 0; pulse < 3999 && !erased; ++pulse) {
        Command(0x20);
        Attente(eraseWait);
        Command(0x20);
        Attente(eraseWait);
        for (;;) {
            Command(0xA0);
            Attente(shortWait);
            if (Peek(a) != 0xFF) {
                break;
            }
            ++a;
            if (a % 600 == 0) {
                ToggleLamp();
            }
            if (a >= EPROM_TAILLE) {
                erased = true;
                break;
            }
        }
    }
    Command(0x00);
    return erased ? 1 : 0;
}

int Check_EPROM() {
    Affiche_Message(0, 12);
    Blank(1);
    for (int b = 0; b < kBlocks; ++b) {
        Lampe(0x28);
        for (int i = 0; i < kBlockSize; ++i) {
            const long a = static_cast<long>(b) * kBlockSize + i;
            Command(0x00);
            const unsigned char v = Peek(a);
            const bool marker = a >= kAddrFamily && a < kAddrFamily + 5;
            // An EPROM ready for a new election is blank except for the marker; the first byte
            // that differs ends the check with 0.
            const unsigned char want =
                marker ? static_cast<unsigned char>(kFamily[a - kAddrFamily]) : 0xFF;
            if (v != want) {
                Lampe(0x20);
                return 0;
            }
        }
    }
    Lampe(0x30);
    return 1;
}

// ---------------------------------------------------------------- bytes of the image files

namespace {

int ReadByte(int handle, char* out, long address) {
    // Returns 1 for a byte read, 0 with *out cleared at the end of the file, and -1 for an error.
    // After a failed seek *out keeps its old value, so the result has to be tested first.
    if (dos::lseek(handle, address, SEEK_SET) < 0) {
        return -1;
    }
    unsigned char b = 0;
    const int r = dos::read(handle, &b, 1);
    if (r <= 0) {
        *out = 0;
        return r < 0 ? -1 : 0;
    }
    *out = b == 0xFF ? 0 : static_cast<char>(b);
    return 1;
}

int WriteByte(int handle, char value, long address) {
    if (dos::lseek(handle, address, SEEK_SET) < 0) {
        return -1;
    }
    // Passes on the count from the write, so only 1 means success; callers compare with 1 and not
    // with zero.
    return dos::write(handle, &value, 1);
}

int Writed(int handle, long address, const char* path, const char* operation) {
    // Preset to 0xFF so that an address past the end of the file counts as not written. The raw
    // byte is tested because ReadByte would turn 0xFF into 0.
    unsigned char b = 0xFF;
    if (dos::lseek(handle, address, SEEK_SET) < 0 || dos::read(handle, &b, 1) < 0) {
        Log(kReading, path, operation);
        Sans_Support();
        return 0;
    }
    return b != 0xFF ? 1 : 0;
}

}  // namespace

int Ram_Read(char* out, long address) {
    return ReadByte(FEram, out, address);
}

int Disk_Read(char* out, long address) {
    return ReadByte(FEdsk, out, address);
}

int Ram_Write(char value, long address) {
    return WriteByte(FEram, value, address);
}

int Disk_Write(char value, long address) {
    return WriteByte(FEdsk, value, address);
}

int Ram_Writed(long address) {
    return Writed(FEram, address, Chemin_R, "Ram_Writed");
}

int Disk_Writed(long address) {
    return Writed(FEdsk, address, Chemin_D, "Disk_Writed");
}

// ---------------------------------------------------------------- whole images

void Eprom_Ram_Load() {
    // CopyImage leaves the old working copy in place on failure. That copy may no longer match the
    // EPROM, so the box goes on without a second copy.
    if (CopyImage(SourceKind::Eprom, -1, nullptr, Chemin_R, "Eprom_Ram_Load") != kCopied) {
        Sans_Support();
    }
}

int Ram_Eprom_Load() {
    const int file = OpenSource(Chemin_R, dos::RDWR, "Ram_Eprom_Load");
    if (file < 0) {
        Sans_Support();
        return 0;
    }
    // The operator is asked on failure, so this call may end with SUPPORT at 'R' or 'N' instead of
    // 'E'.
    return ProgramEprom(file, Chemin_R, "Ram_Eprom_Load", true);
}

int Disk_Eprom_Load() {
    const int file = OpenSource(Chemin_D, dos::RDONLY, "Disk_Eprom_Load");
    if (file < 0) {
        Affiche_Messages(4, 7);
        Lampe(0x20);
        return 0;
    }
    // No question is asked and SUPPORT is not changed; the caller learns of a failure only from
    // the 0.
    return ProgramEprom(file, Chemin_D, "Disk_Eprom_Load", false);
}

void Disk_Ram_Load() {
    const char* op = "Disk_Ram_Load";
    if (SUPPORT == 'N') {
        return;
    }
    for (;;) {
        const int source = dos::open(Chemin_D, dos::RDONLY | dos::BINARY);
        if (source >= 0) {
            const CopyResult r = CopyImage(SourceKind::File, source, Chemin_D, Chemin_R, op);
            dos::close(source);
            if (r != kCopied) {
                Sans_Support();
            }
            return;
        }
        // If the right diskette is in the drive, the missing file is a real error. Otherwise the
        // operator has merely inserted another one and is asked for number iDiskId, which is why
        // the failed open is not logged before this test.
        if (Disk_Num() == iDiskId) {
            Log(kOpening, Chemin_D, op);
            Sans_Support();
            return;
        }
        char text[48];
        Format_Message(text, sizeof text, 114, iDiskId);
        Change_Disque(text, 1);
    }
}

void Ram_Disk_Load() {
    const char* op = "Ram_Disk_Load";
    int attempts = 1;
    for (;;) {
        // Opened anew for each attempt so that the copy starts again at the first block; after a
        // failure the old handle stands somewhere in the middle.
        const int source = OpenSource(Chemin_R, dos::RDWR, op);
        if (source < 0) {
            Sans_Support();
            return;
        }
        const CopyResult r = CopyImage(SourceKind::File, source, Chemin_R, Chemin_D, op);
        dos::close(source);
        if (r == kCopied) {
            return;
        }
        // Another diskette cannot help when the working copy itself is unreadable.
        if (r == kSourceFailed) {
            Sans_Support();
            return;
        }
        if (!NextDiskette(&attempts)) {
            return;
        }
    }
}

void Init_Disk() {
    int attempts = 1;
    // A new diskette is asked for only after a failed copy, since the second condition is not
    // evaluated after a good one.
    while (CopyImage(SourceKind::Blank, -1, nullptr, Chemin_D, "Init_Disk") != kCopied &&
           NextDiskette(&attempts)) {
    }
    if (SUPPORT == 'N') {
        Affiche_Messages(60, 14);
        Getch(COLOR);
    }
}

namespace {

void Backup(bool fromEprom, const char* name) {
    const char* op = fromEprom ? "Backup_Eprom_Disk" : "Backup_Ram_Disk";
    // Three attempts at most, with a change of diskette between them. iDiskId is left alone,
    // because a backup diskette does not become the second copy of the store.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        CopyResult r;
        if (fromEprom) {
            r = CopyImage(SourceKind::Eprom, -1, nullptr, name, op);
        } else {
            const int source = OpenSource(Chemin_R, dos::RDWR, op);
            if (source < 0) {
                return;
            }
            r = CopyImage(SourceKind::File, source, Chemin_R, name, op);
            dos::close(source);
        }
        if (r == kCopied) {
            return;
        }
        if (attempt < 3) {
            Change_Disque(Message(126), 1);
        }
    }
    char text[48];
    Format_Message_Text(text, sizeof text, 34, fromEprom ? "EPROM" : "RAM");
    Affiche(0, text);
}

// Compares the working copy with the EPROM (disk < 0) or with the diskette copy.
int Compare(bool withEprom, const char* operation) {
    const int ram = OpenSource(Chemin_R, dos::RDONLY, operation);
    if (ram < 0) {
        return -1;
    }
    int disk = -1;
    if (!withEprom) {
        disk = OpenSource(Chemin_D, dos::RDONLY, operation);
        if (disk < 0) {
            dos::close(ram);
            return -1;
        }
    }
    // Closes whatever was opened, so each exit below goes through it. The disk handle stays -1
    // when the EPROM is the other side.
    auto done = [&](int result) {
        dos::close(ram);
        if (disk >= 0) {
            dos::close(disk);
        }
        return result;
    };
    Affiche_Message(0, 12);
    Blank(1);
    char a[kBlockSize];
    char b[kBlockSize];
    for (int block = 0; block < kBlocks; ++block) {
        Lampe(0x28);
        const char* failed = nullptr;
        if (dos::read(ram, a, kBlockSize) != kBlockSize) {
            failed = Chemin_R;
        } else if (withEprom) {
            Command(0x00);
            for (int i = 0; i < kBlockSize; ++i) {
                b[i] = static_cast<char>(Peek(static_cast<long>(block) * kBlockSize + i));
            }
        } else if (dos::read(disk, b, kBlockSize) != kBlockSize) {
            failed = Chemin_D;
        }
        if (failed != nullptr) {
            Lampe(0x20);
            Log(kReading, failed, operation);
            Blank(0);
            return done(-1);
        }
        if (std::memcmp(a, b, kBlockSize) != 0) {
            // Returns 1 at the first block that differs, 0 when all blocks are equal and -1 when a
            // file cannot be opened or read.
            return done(1);
        }
    }
    Lampe(0x30);
    Blank(0);
    return done(0);
}

}  // namespace

void Backup_Eprom_Disk(const char* name) {
    Backup(true, name);
}

void Backup_Ram_Disk(const char* name) {
    Backup(false, name);
}

int Compare_Ram_Eprom() {
    return Compare(true, "Compare_Ram_Eprom");
}

int Compare_Ram_Disk() {
    return Compare(false, "Compare_Ram_Disk");
}

// ---------------------------------------------------------------- crash recovery

int Test_CtrlVote() {
    // Tried separately first, because a missing control file is the normal case and ReadControl
    // would log it as an error.
    const int h = dos::open(kControlFile, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        return 0;
    }
    dos::close(h);
    ControlRecord c;
    // Only a whole record counts. A torn file is deleted inside ReadControl, so the next call
    // finds none.
    return ReadControl(&c, "Test_CtrlVote") == 1 ? 1 : 0;
}

int Read_Vote(char* out) {
    const char* op = "Read_Vote";
    ControlRecord c;
    const int r = ReadControl(&c, op);
    // Emptied first, so a torn or unreadable control file leaves an empty string behind.
    out[0] = 0;
    if (r < 0) {
        return -1;
    }
    if (r == 0) {
        return 0;
    }
    char key[16];
    // The key depends on the record's address, so a record can be decoded only together with the
    // address stored beside it.
    Generate_Password(key, c.address, 0);
    // The buffer must hold c.length bytes, and no terminator is added. It is filled before the
    // diskette is looked at, so a result of 0 or -1 can still come with a decoded vote.
    std::memcpy(out, c.record, static_cast<size_t>(c.length));
    Encrypt_Decrypt(out, key, static_cast<unsigned>(c.length));
    FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
    if (FEdsk < 0) {
        Log(kOpening, Chemin_D, op);
        return -1;
    }
    const int held = Holds(FEdsk, c);
    dos::close(FEdsk);
    if (held < 0) {
        Log(kReading, Chemin_D, op);
        return -1;
    }
    // Only a record that is whole on the diskette gives 1; one cut while being written gives 0.
    return held == 2 ? 1 : 0;
}

int Check_vote() {
    const char* op = "Check_vote";
    ControlRecord c;
    const int r = ReadControl(&c, op);
    if (r < 0) {
        return -1;
    }
    if (r == 0) {
        return 0;
    }
    FEram = dos::open(Chemin_R, dos::RDWR | dos::BINARY);
    if (FEram < 0) {
        Log(kOpening, Chemin_R, op);
        return -1;
    }
    // The result tells how far the removal went: 0 nothing found, 1 removed from the working copy
    // only, 2 removed from the diskette, -1 failed before the diskette was reached, -2 failed on
    // the diskette.
    int result = 0;
    const int inRam = Holds(FEram, c);
    if (inRam < 0) {
        Log(kReading, Chemin_R, op);
        result = -1;
    } else if (inRam > 0) {
        result = Delete_Vote(c.address, c.length, FEram, Chemin_R) == 1 ? 1 : -1;
    }
    dos::close(FEram);
    // The diskette is left untouched when the working copy could not be cleared, so the diskette
    // record stays as it was.
    if (result == -1) {
        return -1;
    }
    FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
    if (FEdsk < 0) {
        Log(kOpening, Chemin_D, op);
        return -2;
    }
    const int onDisk = Holds(FEdsk, c);
    if (onDisk < 0) {
        Log(kReading, Chemin_D, op);
        result = -2;
    } else if (onDisk > 0) {
        result = Delete_Vote(c.address, c.length, FEdsk, Chemin_D) == 1 ? 2 : -2;
    }
    dos::close(FEdsk);
    return result;
}

int Cancel_Vote() {
    const char* op = "Cancel_Vote";
    ControlRecord c;
    const int r = ReadControl(&c, op);
    if (r < 0) {
        return 0;
    }
    if (r == 0) {
        // A torn control file means the diskette record was never started, so there is nothing to
        // cancel and this counts as success.
        return 1;
    }
    FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
    if (FEdsk < 0) {
        Log(kOpening, Chemin_D, op);
        return 0;
    }
    int result = 1;
    const int held = Holds(FEdsk, c);
    if (held < 0) {
        Log(kReading, Chemin_D, op);
        result = 0;
    } else if (held > 0) {
        // A partly written record is erased as well, since Holds gives 1 for it.
        result = Delete_Vote(c.address, c.length, FEdsk, Chemin_D);
    }
    dos::close(FEdsk);
    return result;
}

int Restore_Vote(const char* vote) {
    const char* op = "Restore_Vote";
    ControlRecord c;
    if (ReadControl(&c, op) != 1) {
        return -1;
    }
    char plain[kControlRecordSize + 1];
    char key[16];
    Generate_Password(key, c.address, 0);
    std::memcpy(plain, c.record, static_cast<size_t>(c.length));
    Encrypt_Decrypt(plain, key, static_cast<unsigned>(c.length));
    // The given vote must match the decoded record, otherwise nothing is written. The comparison
    // ends at a terminator, so bytes behind the end of the vote do not matter.
    if (std::strncmp(plain, vote, static_cast<size_t>(c.length)) != 0) {
        return 0;
    }
    FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
    if (FEdsk < 0) {
        Log(kOpening, Chemin_D, op);
        return -1;
    }
    int result = 1;
    for (int i = 0; i < c.length; ++i) {
        const int k = i + 1 < c.length ? i + 1 : 0;  // the first byte last, as every record
        // The encoded bytes of the control record are written, not the text passed in. For a
        // length of 5 the order is 1, 2, 3, 4, 0, so a first byte in place shows that the others
        // were written before it.
        if (Disk_Write(static_cast<char>(c.record[k]), c.address + k) != 1) {
            Log(kWriting, Chemin_D, op);
            result = -1;
            break;
        }
    }
    dos::close(FEdsk);
    return result;
}

int Delete_Vote(long address, int count, int handle, const char* name) {
    // Limits the erase to the largest possible record, so a wrong count cannot run on through the
    // image.
    count = std::min(count, kControlRecordSize - 4);
    for (int i = 0; i < count; ++i) {
        // If this stops halfway, the remaining bytes still match the control record, so Holds
        // reports a cut record and the erase can be run again. The handle stays open for the
        // caller.
        if (WriteByte(handle, static_cast<char>(0xFF), address + i) != 1) {
            Log(kWriting, name, "Delete_Vote");
            return 0;
        }
    }
    return 1;
}

void Down_Load_Ind() {
    const char* op = "Down_Load_Ind";
    const char* path = "a:urne.Ind";
    for (;;) {
        // Created anew in text mode ("wt"); the handle level leaves no stream behind when the
        // power goes.
        int f;
        while ((f = dos::open(path, dos::WRONLY | dos::CREAT | dos::TRUNC | dos::TEXT)) < 0) {
            Affiche_Messages(4, 7);
            Erreur_Fichier("Error opening file %s in Down_Load_Ind function\n", path, "");
        }
        char text[32] = {};
        int n = 0;
        bool readFailed = false;
        if (SUPPORT == 'E') {
            Command(0x00);
            // Takes at most 31 characters and stops at the first erased byte. With SUPPORT at
            // neither 'E' nor 'R' the text stays empty and the file gets just a line end.
            while (n < 31) {
                const unsigned char b = Peek(kAddrTable + n);
                if (b == 0xFF) {
                    break;
                }
                text[n++] = static_cast<char>(b);
            }
        } else if (SUPPORT == 'R') {
            const int h = dos::open(Chemin_R, dos::RDWR | dos::BINARY);
            if (h < 0) {
                Affiche_Messages(3, 7);
                Log(kOpening, Chemin_R, op);
                readFailed = true;
            } else {
                while (n < 31) {
                    unsigned char b = 0xFF;
                    if (dos::lseek(h, kAddrTable + n, SEEK_SET) < 0 || dos::read(h, &b, 1) < 0) {
                        Affiche_Messages(3, 7);
                        Log(kReading, Chemin_R, op);
                        readFailed = true;
                        // Drops the part already read, so a failed read writes an empty line and
                        // not half a text.
                        n = 0;
                        break;
                    }
                    if (b == 0xFF) {
                        break;
                    }
                    text[n++] = static_cast<char>(b);
                }
                dos::close(h);
            }
        }
        if (n > 0 && dos::write(f, text, static_cast<unsigned>(n)) != n) {
            Affiche_Messages(4, 7);
            Erreur_Fichier("Error writing to the file %s in Down_Load_Ind function\n", path, "");
            dos::close(f);
            // Starts over from the open, which truncates the file again, so no partial text stays
            // in front of the new one.
            continue;
        }
        // A failure here is reported but not retried, and after a failed read it is passed over
        // because the operator has already been told.
        if (dos::write(f, "\n", 1) != 1 && !readFailed) {
            Affiche_Messages(4, 7);
            Erreur_Fichier("Error writing to the file %s in Down_Load_Ind function\n", path, "");
        }
        dos::close(f);
        return;
    }
}

// ---------------------------------------------------------------- support choice

int Check_DISK() {
    const char* op = "Check_DISK";
    // An image that is not whole cannot be used; it is replaced without reading it.
    const int h = dos::open(Chemin_D, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        Log(kOpening, Chemin_D, op);
        return 0;
    }
    const long length = dos::filelength(h);
    dos::close(h);
    if (length != kImageSize) {
        Log(kReading, Chemin_D, op);
        return 0;
    }

    char id[16] = {};
    Recupere_E_Var_String(kAddrIdentifier, id, 15, 0);
    const long stored = DateNumber(id);
    const long current = DateNumber(JETON_ETENDU);
    // An image from an earlier election is refused, for example 980614 against a current 980615. A
    // stored date of 0 means none was found, and the image is judged by the tests below.
    if (stored > 0 && stored < current) {
        return 0;
    }
    // These two globals are passed by address, so this check can change what its callers later see
    // in them.
    Recupere_E_Variable(kAddrClosed, &FERMETURE, 0);
    Recupere_E_Variable(kAddrOpened, &OUVERTURE, 0);
    // A full identifier together with an opened or closed state marks a store in use, which is
    // accepted without reading the whole image.
    if (std::strlen(id) == 15 && (FERMETURE != 0 || OUVERTURE != 0)) {
        Lampe(0x30);
        return 1;
    }

    const int file = dos::open(Chemin_D, dos::RDONLY | dos::BINARY);
    if (file < 0) {
        Log(kOpening, Chemin_D, op);
        return 0;
    }
    Affiche_Message(0, 12);
    Blank(1);
    // Unsigned on purpose: where plain char is signed, a 0xFF byte would read as -1 and never
    // equal 0xFF, so a blank image would be refused.
    unsigned char block[kBlockSize];
    for (int b = 0; b < kBlocks; ++b) {
        Lampe(0x28);
        if (dos::read(file, block, kBlockSize) != kBlockSize) {
            Lampe(0x20);
            Log(kReading, Chemin_D, op);
            dos::close(file);
            return 0;
        }
        for (unsigned char v : block) {
            if (v != 0xFF) {
                Lampe(0x20);
                dos::close(file);
                // An image with data but no opened or closed state is neither blank nor in use, so
                // it is refused and the caller replaces it.
                return 0;
            }
        }
    }
    dos::close(file);
    Lampe(0x30);
    return 1;
}

int Reprise_Eprom() {
    if (!Orvan()) {
        return 0;
    }
    // The whole working copy is held in memory, so all of it can be compared before the first byte
    // of the EPROM is changed.
    std::string ram(static_cast<size_t>(kImageSize), '\xFF');
    const int h = dos::open(Chemin_R, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        return 0;
    }
    const bool whole = dos::filelength(h) == kImageSize &&
                       dos::read(h, ram.data(), kBlockSize * kBlocks) == kImageSize;
    dos::close(h);
    if (!whole) {
        return 0;
    }
    // Erased or being rebuilt: the working copy still holds the store.
    if (ram.compare(kAddrFamily, 5, kFamily) == 0 && !EpromHasMarker()) {
        Ram_Eprom_Load();
        // Reports that a recovery was tried; the outcome of the rebuild is left in SUPPORT and in
        // the messages shown.
        return 1;
    }
    // A write cut after the working copy: the EPROM's bytes that differ can still be
    // programmed to the working copy's, and are, the highest address first (a string's first
    // byte last, as it is written).
    Command(0x00);
    bool differs = false;
    for (long a = 0; a < kImageSize; ++a) {
        const unsigned char e = Peek(a);
        const unsigned char r = static_cast<unsigned char>(ram[static_cast<size_t>(a)]);
        if (e != r) {
            // Programming can only turn 1 bits into 0. An EPROM byte FF can become 41, but 40
            // cannot, because its lowest bit would have to return to 1. One such byte ends the
            // recovery before anything has been programmed.
            if ((e & r) != r) {
                return 0;
            }
            differs = true;
        }
    }
    if (!differs) {
        return 0;
    }
    for (long a = kImageSize - 1; a >= 0; --a) {
        const unsigned char r = static_cast<unsigned char>(ram[static_cast<size_t>(a)]);
        // Needed again for each address, because Pulses leaves the window in its check state and
        // the next Peek must see the stored byte.
        Command(0x00);
        if (Peek(a) != r && !Pulses(a, r, 99, timing)) {
            Command(0x00);
            return 0;
        }
    }
    Command(0x00);
    return 1;
}

void Switch_Support() {
    const bool D = DiskImageExists();
    const bool R = bRecount_Mode != 0;
    const bool O = Orvan();
    if (O && !D && !R) {
        // Must come before Eprom_Ram_Load below, which overwrites the working copy and with it the
        // only trace of a write that had not reached the EPROM.
        Reprise_Eprom();  // the EPROM is about to become the working copy again
    }
    if (D && !R) {
        Affiche_Message(1, 13);
        if (!O) {
            // Without an EPROM the diskette is the lasting copy: it is kept if usable, made blank
            // if not, and then copied to the working file.
            if (Check_DISK() != 1) {
                Init_Disk();
            }
            Disk_Ram_Load();
            return;
        }
        if (FERMETURE != 0) {
            Eprom_Ram_Load();
            return;
        }
        const int16_t noSupport = bNoSupMode;
        // SUPPORT is switched for one read, to see the closed state with the diskette as second
        // copy. If that read fails, SUPPORT no longer holds 'R', which is how the failure is
        // noticed.
        SUPPORT = 'R';
        Recupere_E_Variable(kAddrClosed, &FERMETURE, 0);
        const bool read = SUPPORT == 'R';
        SUPPORT = 'E';
        bNoSupMode = noSupport;  // the EPROM is still there
        if (read && FERMETURE == 0) {
            if (Test_Ep() == 1) {
                // The diskette image goes by way of the working copy into the EPROM, so the order
                // of these two calls matters.
                Disk_Ram_Load();
                Ram_Eprom_Load();
            } else {
                OrvanErase();
            }
        }
        // SUPPORT at 'R' means the EPROM failed on the way and the diskette took its place, so its
        // image must stay. Otherwise it is removed, and the next start relies on the EPROM alone.
        if (SUPPORT != 'R') {
            dos::unlink(Chemin_D);
        }
        return;
    }
    if (D) {
        // A recount starts from an empty store, so an image left on the diskette is dropped.
        dos::unlink(Chemin_D);
    }
    if (!O) {
        Init_Disk();
        Disk_Ram_Load();
    } else if (!R) {
        Eprom_Ram_Load();
    } else {
        // A recount on an ORVAN box clears the EPROM itself, whereas a normal start just copies it
        // to the working file.
        OrvanErase();
    }
}

// Whether the diskette copy of the vote store is there to be opened.
bool DiskImageExists() {
    const int h = dos::open(Chemin_D, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        return false;
    }
    dos::close(h);
    return true;
}
