/*
 * Moves whole vote images between the EPROM, the working copy and the diskette, and settles what
 * becomes of the second copy when a move fails. Image files are written by CopyImage, whose result
 * tells the caller which side failed: another diskette may cure a bad target but not a bad source.
 * In the other direction ProgramEprom erases the chip and pulses the bytes in one at a time. The
 * shared SUPPORT and iDiskId steer the retries: NextDiskette stops once SUPPORT is 'N' and stores
 * the number of the diskette now expected.
 */
#include "IMGCOPY.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "EPROM.h"
#include "ERREUR.h"
#include "PCURNE.h"
#include "URNE.h"
#include "dosfile.h"
#include "liburne.h"

namespace {

using store::Blank;
using store::Command;
using store::Lampe;
using store::Peek;
using store::Pulses;

constexpr store::ModuleLog kLog = store::kEpromLog;

// The two failures are kept apart because Ram_Disk_Load asks for another diskette only after
// kTargetFailed.
enum CopyResult { kCopied = 0, kSourceFailed, kTargetFailed };

enum class SourceKind { Eprom, File, Blank };

// The temporary file of a target: the same name with the extension ".BK", on the same drive
// and in the same directory.
std::string TempName(const char* target) {
    std::string name(target);
    // The dot is looked for only after the last drive or directory separator, so a dot in a
    // directory name is never cut. "a:FE_Dsk" gives "a:FE_Dsk.BK" and "a:\X.DAT" gives "a:\X.BK".
    const size_t cut = name.find_last_of(":\\/");
    const size_t dot = name.find('.', cut == std::string::npos ? 0 : cut + 1);
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    return name + ".BK";
}

// Whether the target's drive has room for the temporary file, a whole image beside the
// target (less what an old temporary file holds and gives back). A drive whose free space
// cannot be told is left to the writes.
bool RoomForImage(const char* target, const std::string& temp) {
    unsigned char drive = 0;
    if (target[0] != 0 && target[1] == ':') {
        // Drive letters become 1 for A, 2 for B, 3 for C in either case; a path without a letter
        // keeps 0, the current drive.
        drive = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(target[0])) -
                                           'a' + 1);
    }
    dos::dfree space{};
    dos::getdfree(drive, &space);
    const long long cluster = static_cast<long long>(space.df_bsec) * space.df_sclus;
    if (space.df_sclus == 0xFFFF || cluster <= 0) {
        return true;
    }
    // Sizes are rounded up to whole clusters, as the disk allots them. With clusters of 1024
    // bytes, an old temporary file of 1500 bytes counts for (1500 + 1023) / 1024 = 2 clusters
    // given back.
    long long clusters = (kImageSize + cluster - 1) / cluster;
    const int old = dos::open(temp.c_str(), dos::RDONLY | dos::BINARY);
    if (old >= 0) {
        clusters -= (dos::filelength(old) + cluster - 1) / cluster;
        dos::close(old);
    }
    return space.df_avail >= clusters;
}

void LogNoRoom(const char* target, const char* operation) {
    char pattern[160];
    // Only the size and the operation are filled in here; the doubled percent signs come out as
    // %s, which Erreur_Fichier then fills with the path and the module.
    std::snprintf(pattern, sizeof pattern,
                  "Not enough room beside the file %%s for a second image of %ld bytes in %s "
                  "function.\nFile source: %%s\n",
                  kImageSize, operation);
    Erreur_Fichier(pattern, target, kLog.module);
}

// Copies a whole image into `target` through its temporary file, which replaces the target
// only once all 127 blocks were read whole and written whole and the file is on the disk.
// A file source is open on `source` (its path for the log lines).
CopyResult CopyImage(SourceKind kind, int source, const char* sourcePath, const char* target,
                     const char* operation) {
    Affiche_Message(0, 12);
    Blank(1);
    const std::string temp = TempName(target);
    if (!RoomForImage(target, temp)) {
        // Refused at once: a copy that cannot end whole writes nothing.
        LogNoRoom(target, operation);
        Lampe(0x20);
        Blank(0);
        return kTargetFailed;
    }
    const int out = dos::open(temp.c_str(), dos::WRONLY | dos::CREAT | dos::TRUNC | dos::BINARY);
    if (out < 0) {
        kLog.Opening(target, operation);
        Lampe(0x20);
        Blank(0);
        return kTargetFailed;
    }
    CopyResult result = kCopied;
    char block[kBlockSize];
    for (int b = 0; b < kBlocks && result == kCopied; ++b) {
        Lampe(0x28);
        if (kind == SourceKind::Eprom) {
            // Read mode is set again for every block, since Peek needs it.
            Command(0x00);
            for (int i = 0; i < kBlockSize; ++i) {
                block[i] = static_cast<char>(Peek(static_cast<long>(b) * kBlockSize + i));
            }
        } else if (kind == SourceKind::Blank) {
            std::memset(block, 0xFF, sizeof block);
        } else if (dos::read(source, block, kBlockSize) != kBlockSize) {
            kLog.Reading(sourcePath, operation);
            result = kSourceFailed;
            // Leaving at once keeps a block that was not read whole from being written.
            break;
        }
        if (dos::write(out, block, kBlockSize) != kBlockSize) {
            kLog.Writing(target, operation);
            result = kTargetFailed;
        }
    }
    // The close is checked too, because a write can still fail there; it is logged only when
    // nothing failed earlier, so one copy logs one cause.
    if (dos::close(out) != 0 && result == kCopied) {
        kLog.Writing(target, operation);
        result = kTargetFailed;
    }
    // This is the first step that touches the target itself. Every failure before it leaves the
    // previous image in place, and the unlink below removes the partial temporary file.
    if (result == kCopied && dos::replace(temp.c_str(), target) != 0) {
        kLog.Writing(target, operation);
        result = kTargetFailed;
    }
    if (result != kCopied) {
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
    // Binary mode matters: in text mode a byte 0x1A would end the read and line ends would be
    // translated.
    const int h = dos::open(path, mode | dos::BINARY);
    if (h < 0) {
        kLog.Opening(path, operation);
    }
    return h;
}

// The second copy is the diskette in drive A: from now on, or there is none: the operator's
// answer to a failed EPROM.
void AfterEpromFailure(char answer) {
    if (answer != 'N') {
        // SUPPORT has to be set before the copy: NextDiskette gives up at once when it finds 'N',
        // and a failed copy may change SUPPORT again.
        SUPPORT = 'R';
        Ram_Disk_Load();
    } else {
        Sans_Support();
        Affiche_Messages(60, 14);
        Getch(COLOR);
    }
}

// Erases the EPROM and programs it from an open image file.
// The family marker is programmed last, so an EPROM that lacks it was not rebuilt whole.
int ProgramEprom(int file, const char* path, const char* operation, bool ask) {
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
        if (dos::read(file, block, kBlockSize) != kBlockSize) {
            kLog.Reading(path, operation);
            dos::close(file);
            if (ask) {
                // No question here: the working copy itself cannot be read, so it could not fill a
                // diskette either.
                Sans_Support();
            } else {
                Affiche_Messages(4, 7);
            }
            Lampe(0x20);
            return 0;
        }
        if (b == 0) {
            // The marker is kept aside while block 0 is in memory, for the pass after the loop.
            // The five bytes from kAddrFamily must therefore lie wholly inside the first block.
            std::memcpy(marker, block + kAddrFamily, 5);
        }
        for (int i = 0; i < kBlockSize; ++i) {
            const long address = static_cast<long>(b) * kBlockSize + i;
            if (address >= kAddrFamily && address < kAddrFamily + 5) {
                continue;
            }
            if (!Pulses(address, static_cast<unsigned char>(block[i]), 199, wait)) {
                // The chip goes back to read mode before the function leaves, here as on the other
                // ways out of programming.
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
                // Closed before AfterEpromFailure, which may start Ram_Disk_Load and open the same
                // working copy again.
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
    if (SUPPORT == 'N') {
        return false;
    }
    if (*attempts >= std::max<int>(iMAXDISK, 1)) {
        Sans_Support();
        return false;
    }
    int n;
    // The number of the diskette that has just failed is refused until a different one is given.
    do {
        n = Change_Disque(Message(126), 1);
    } while (n == iDiskId);
    // From here on this is the expected diskette, the number Disk_Ram_Load compares with the one
    // in the drive.
    iDiskId = static_cast<int16_t>(n);
    ++*attempts;
    return true;
}
}  // namespace

void Eprom_Ram_Load() {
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
    return ProgramEprom(file, Chemin_R, "Ram_Eprom_Load", true);
}

int Disk_Eprom_Load() {
    const int file = OpenSource(Chemin_D, dos::RDONLY, "Disk_Eprom_Load");
    if (file < 0) {
        Affiche_Messages(4, 7);
        Lampe(0x20);
        return 0;
    }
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
        // With the expected diskette in the drive, a failed open means that the file cannot be
        // had. With another one, the right diskette is asked for by number and the open is tried
        // again, without a limit.
        if (Disk_Num() == iDiskId) {
            kLog.Opening(Chemin_D, op);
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
        // Opened anew for each attempt, so that every copy reads from the first byte.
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
    // The whole work is in the condition: a blank image is tried on one diskette after another
    // until one takes it or NextDiskette has none left.
    while (CopyImage(SourceKind::Blank, -1, nullptr, Chemin_D, "Init_Disk") != kCopied &&
           NextDiskette(&attempts)) {
    }
    if (SUPPORT == 'N') {
        Affiche_Messages(60, 14);
        Getch(COLOR);
    }
}

namespace {

// A failed backup does not call Sans_Support and leaves iDiskId alone, unlike the copies that make
// the second support. After the third failure no further diskette is asked for, and message 34
// names the source.
void Backup(bool fromEprom, const char* name) {
    const char* op = fromEprom ? "Backup_Eprom_Disk" : "Backup_Ram_Disk";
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
    // Stays -1 when the EPROM is compared, which tells `done` that there is no second file to
    // close.
    int disk = -1;
    if (!withEprom) {
        disk = OpenSource(Chemin_D, dos::RDONLY, operation);
        if (disk < 0) {
            dos::close(ram);
            return -1;
        }
    }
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
        // The working copy is read first, so when both sides would fail the log names the working
        // copy.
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
            kLog.Reading(failed, operation);
            Blank(0);
            return done(-1);
        }
        // The first differing block settles the result; later blocks are not read.
        if (std::memcmp(a, b, kBlockSize) != 0) {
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
