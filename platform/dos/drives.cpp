/*
 * Keeps the state of the 26 drive letters in one table, filled on first use, and answers from it
 * where a drive lives on the host, whether it can be used and how much room it has. Functions here
 * turn a letter into an index and go through Table(), so a reset takes effect at the next access.
 * Beside the table stands a list of syncs put off by their owners, which settling runs before the
 * process ends.
 */
#include "drives.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "dosfile.h"
#include "drivestate.h"
#include "fileinternal.h"
#include "harderr.h"
#include "powercut.h"

namespace dos {

namespace {

struct DriveTable {
    bool loaded = false;
    std::array<std::string, 26> override_dir;
    std::array<std::string, 26> cwd;  // components joined by '/', empty for the root
    // Bytes left on each drive; a negative value means that the host's figure counts.
    std::array<long long, 26> free_space;
    std::array<bool, 26> write_protected;
    std::array<bool, 26> removed;
    bool durable = true;
    int current = 2;  // the current drive, 0 = A:

    void Load() {
        if (loaded) {
            return;
        }
        // Set before the fields are filled; ResetDrives clears it so that the next Table() call
        // fills them again.
        loaded = true;
        for (auto& d : override_dir) {
            d.clear();
        }
        for (auto& c : cwd) {
            c.clear();
        }
        free_space.fill(-1);
        write_protected.fill(false);
        removed.fill(false);
        current = 2;
        durable = SyncSetting();
    }
};

DriveTable& Table() {
    static DriveTable table;
    table.Load();
    return table;
}

// Maps a letter in either case to 0..25, so 'C' gives 2; anything else, including the 0 of a host
// path, gives -1.
int Index(char drive) {
    const int c = std::tolower(static_cast<unsigned char>(drive));
    if (c < 'a' || c > 'z') {
        return -1;
    }
    return c - 'a';
}

}  // namespace

// An override wins, then a non-empty DRIVE_ variable, then a subdirectory of the station: 'C'
// tries DRIVE_C and ends at "station/c" when nothing is set. The environment is consulted on each
// call, not kept in the table.
std::string DriveDirectory(char drive) {
    const int i = Index(drive);
    if (i < 0) {
        return std::string();
    }
    DriveTable& t = Table();
    if (!t.override_dir[i].empty()) {
        return t.override_dir[i];
    }
    const char upper = static_cast<char>('A' + i);
    const std::string name = std::string("DRIVE_") + upper;
    const char* dir = std::getenv(name.c_str());
    if (dir != nullptr && *dir != 0) {
        return dir;
    }
    const char* station = std::getenv("STATION_DIR");
    std::string base = (station != nullptr && *station != 0) ? station : "station";
    return base + "/" + static_cast<char>('a' + i);
}

void SetDriveDirectory(char drive, const std::string& hostDir) {
    const int i = Index(drive);
    if (i < 0) {
        return;
    }
    DriveTable& t = Table();
    // An empty string drops the override, since DriveDirectory skips empty entries.
    t.override_dir[i] = hostDir;
    t.cwd[i].clear();
    t.removed[i] = false;
}

void SetWriteProtected(char drive, bool on) {
    const int i = Index(drive);
    if (i >= 0) {
        Table().write_protected[i] = on;
    }
}

void RemoveDiskette(char drive) {
    const int i = Index(drive);
    if (i >= 0) {
        // Only the flag changes; the host directory stays, and SetDriveDirectory or ResetDrives
        // makes the drive usable again.
        Table().removed[i] = true;
        Table().cwd[i].clear();
    }
}

void ResetDrives() {
    Table().loaded = false;
    Table();
}

int getdisk() {
    return Table().current;
}

int setdisk(int drive) {
    // A number out of range leaves the current drive as it was, and the count is still returned.
    if (drive >= 0 && drive < 26) {
        Table().current = drive;
    }
    return 26;
}

bool SyncSetting() {
    const char* sync = std::getenv("DOS_SYNC");
    return !(sync != nullptr && std::string(sync) == "0");
}

bool Durable() {
    return Table().durable;
}

void SetDurable(bool on) {
    Table().durable = on;
}

namespace {

// Never destroyed: media going away at the end of the program still reach it.
std::vector<std::pair<const void*, std::function<void()>>>& PutOff() {
    static auto* syncs = new std::vector<std::pair<const void*, std::function<void()>>>;
    return *syncs;
}

}  // namespace

// The owner is only compared, never dereferenced. A replaced sync keeps its place in the list.
void PutOffSync(const void* owner, std::function<void()> sync) {
    for (auto& [who, fn] : PutOff()) {
        if (who == owner) {
            fn = std::move(sync);
            return;
        }
    }
    PutOff().emplace_back(owner, std::move(sync));
}

void ForgetPutOffSync(const void* owner) {
    std::erase_if(PutOff(), [owner](const auto& entry) { return entry.first == owner; });
}

void End(int code) {
    // Must come first: _Exit runs no exit handlers or destructors, so gathered writes would
    // otherwise be lost.
    Settle();
    power::PowerOff();
    std::_Exit(code);
}

namespace internal {

void RunPutOffSyncs() {
    while (!PutOff().empty()) {
        // Moved out and removed before the call, so a sync may itself change the list; one it adds
        // is run by this same loop, newest first.
        std::function<void()> sync = std::move(PutOff().back().second);
        PutOff().pop_back();
        sync();
    }
}

}  // namespace internal

void SetFreeSpace(char drive, long long bytes) {
    const int i = Index(drive);
    if (i >= 0) {
        Table().free_space[i] = bytes;
    }
}

void getdfree(unsigned char drive, dfree* out) {
    if (out == nullptr) {
        return;
    }
    *out = dfree{0, 0, 0, 0xFFFF};
    const char letter = static_cast<char>('a' + (drive == 0 ? getdisk() : drive - 1));
    // 26 is Z:, the last valid number; beyond it the output keeps its 0xFFFF mark for an invalid
    // drive.
    if (drive > 26) {
        return;
    }
    if (!internal::DriveCheck(letter, false)) {
        return;
    }
    struct statvfs vfs;
    const std::string dir = DriveDirectory(letter);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::statvfs(dir.c_str(), &vfs) != 0) {
        return;
    }
    long long freeBytes = static_cast<long long>(vfs.f_bavail) * vfs.f_frsize;
    long long totalBytes = static_cast<long long>(vfs.f_blocks) * vfs.f_frsize;
    const long long forced = internal::FreeSpaceOverride(letter);
    if (forced >= 0) {
        freeBytes = forced;
        // With a set free space the total equals what is free, so it shrinks as files grow.
        totalBytes = forced;
    }
    // Byte-sized clusters keep small amounts exact; large disks count in 32 KiB clusters.
    if (totalBytes <= 0xFFFFFFFFLL) {
        *out = dfree{static_cast<unsigned>(freeBytes), static_cast<unsigned>(totalBytes), 1, 1};
    } else {
        // Equals the 512 bytes times 64 sectors reported below: 100 GiB gives 3276800 clusters.
        const long long cluster = 32768;
        *out = dfree{static_cast<unsigned>(std::min(freeBytes / cluster, 0xFFFFFFFFLL)),
                     static_cast<unsigned>(std::min(totalBytes / cluster, 0xFFFFFFFFLL)), 512, 64};
    }
}

namespace internal {

std::string& CurrentDirectory(char drive) {
    // The caller must pass a drive letter, as the index is used unchecked.
    return Table().cwd[Index(drive)];
}

bool DriveReady(char drive) {
    const int i = Index(drive);
    if (i < 0 || Table().removed[i]) {
        return false;
    }
    struct stat st;
    return ::stat(DriveDirectory(drive).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Either the flag or a ".write-protect" entry in the drive's directory is enough, so clearing the
// flag does not lift the marker.
bool WriteProtected(char drive) {
    const int i = Index(drive);
    if (i < 0) {
        return false;
    }
    struct stat st;
    return Table().write_protected[i] ||
           ::stat((DriveDirectory(drive) + "/.write-protect").c_str(), &st) == 0;
}

long long FreeSpaceOverride(char drive) {
    const int i = Index(drive);
    return i < 0 ? -1 : Table().free_space[i];
}

void TakeSpace(char drive, long long bytes) {
    const int i = Index(drive);
    if (i >= 0 && Table().free_space[i] >= 0) {
        // Stops at 0, because a negative value would hand the drive back to the host's figure: 100
        // left less 150 gives 0, not -50.
        Table().free_space[i] = std::max(0LL, Table().free_space[i] - bytes);
    }
}

void GiveBackSpace(char drive, long long bytes) {
    const int i = Index(drive);
    if (i >= 0 && Table().free_space[i] >= 0 && bytes > 0) {
        Table().free_space[i] += bytes;
    }
}

}  // namespace internal

}  // namespace dos
