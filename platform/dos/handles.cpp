// Handles: open, read, write, seek and close host files; delete and rename them.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "dosfile.h"
#include "drives.h"
#include "drivestate.h"
#include "fileinternal.h"
#include "harderr.h"
#include "powercut.h"
#include "printer.h"

namespace dos {

using internal::DriveCheck;
using internal::DriveOf;
using internal::Exists;
using internal::ParentDirectory;

namespace {

constexpr char kCtrlZ = 0x1A;

namespace journal = internal::journal;

void SyncDirectory(const std::string& dir) {
    journal::SyncDirectory(dir);
    if (!Durable()) {
        return;
    }
    internal::RunPutOffSyncs();
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

struct Handle {
    int fd = -1;
    // While its writes are gathered (the run below) or it was only seeked, the program's
    // position in the file, which the host's catches up with when the host needs it.
    long long pos = 0;
    bool seekPending = false;
    bool failed = false;  // a run could not be written
    bool text = true;
    bool wrote = false;
    bool created = false;
    bool ended = false;  // Ctrl-Z seen in text mode
    bool append = false;
    char drive = 0;  // DOS drive letter, 0 for a host path
    std::string host;
    int node = -1;  // its file in the forgetting disk's journal, of the journal's epoch
    unsigned epoch = 0;
};

std::map<int, Handle>& Handles() {
    static std::map<int, Handle> handles;
    return handles;
}

// A binary handle's writes are gathered while the program only seeks and writes (a vote store
// value written a byte at a time, each after its own seek): one run at a time, which reaches
// the file in one piece before anything else looks at it or the process ends. It lives in
// plain memory that the power-off hook writes out even from a signal handler: the run grows
// only inside a write point (power::Begin..Finish), when a switch-off waits, and written out
// twice it is the same.
constexpr std::size_t kRunBytes = 32 * 1024;
struct Run {
    std::atomic<int> fd{-1};
    std::atomic<long long> at{0};
    std::atomic<std::size_t> length{0};
    char data[kRunBytes];
};
Run g_run;
Handle* g_runOwner = nullptr;

// Writes all `n` bytes at the host position, or at `at` when it is not negative.
bool WriteAll(int fd, const char* data, size_t n, long long at = -1) {
    while (n > 0) {
        const ssize_t w = at < 0 ? ::write(fd, data, n) : ::pwrite(fd, data, n, at);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
        at = at < 0 ? at : at + w;
    }
    return true;
}

// The power-off hook: the run written out, as it stands.
void WriteOutRun(void*) {
    const std::size_t n = g_run.length.load();
    const int fd = g_run.fd.load();
    if (n > 0 && fd >= 0) {
        WriteAll(fd, g_run.data, n, g_run.at.load());
    }
}

// The run written, and no run any more.
void WriteRun() {
    if (g_runOwner == nullptr) {
        return;
    }
    const std::size_t n = g_run.length.load();
    if (n > 0 && !WriteAll(g_run.fd.load(), g_run.data, n, g_run.at.load())) {
        g_runOwner->failed = true;
    }
    g_run.length.store(0);
    g_run.fd.store(-1);
    g_runOwner = nullptr;
}

// The handle's run written and its host position set to the program's.
void Catch(Handle& h) {
    if (g_runOwner == &h) {
        WriteRun();
    }
    if (h.seekPending) {
        ::lseek(h.fd, static_cast<off_t>(h.pos), SEEK_SET);
        h.seekPending = false;
    }
}

// The handle's position is the program's from now on, not the host's.
void Waiting(Handle& h) {
    h.seekPending = true;
}

// Whether the handle's writes wait in a run: binary files written in place, on a drive
// whose free space is the host's.
bool Gathers(const Handle& h) {
    return !h.text && !h.append && (h.drive == 0 || internal::FreeSpaceOverride(h.drive) < 0);
}

// The program's position in the file.
long long Position(Handle& h) {
    return h.seekPending ? h.pos : static_cast<long long>(::lseek(h.fd, 0, SEEK_CUR));
}

Handle* Find(int handle) {
    auto it = Handles().find(handle);
    return it == Handles().end() ? nullptr : &it->second;
}

int NextHandle() {
    int h = 5;  // 0..4 are DOS's own standard handles
    while (Handles().count(h) != 0) {
        ++h;
    }
    return h;
}

// The journal's file behind a handle (the journal may have started after the open); -1 while
// it does not run.
int NodeOf(Handle& h) {
    power::ReadTheSetting();
    if (!journal::Running()) {
        return -1;
    }
    if (h.epoch != journal::Epoch()) {
        h.node = journal::NodeOf(h.host);
        h.epoch = journal::Epoch();
    }
    return h.node;
}

// A write into the run: one write point, as a write of its own.
int Gather(Handle& h, const char* src, unsigned count) {
    static const bool hooked = [] {
        power::AtPowerOff(WriteOutRun, nullptr);
        // A program that ends by exit() (a critical error answered with abort) leaves what
        // it wrote, as DOS writes its buffers at the end of a program.
        return std::atexit([] { WriteRun(); }) == 0;
    }();
    (void)hooked;
    const long long at = Position(h);
    const std::size_t length = g_run.length.load();
    if (g_runOwner != &h || g_run.at.load() + static_cast<long long>(length) != at ||
        length + count > kRunBytes) {
        WriteRun();
    }
    if (count > kRunBytes) {
        Catch(h);
        return -2;  // too long for a run: written through
    }
    if (g_runOwner == nullptr) {
        g_run.at.store(at);
        g_run.fd.store(h.fd);
        g_runOwner = &h;
    }
    const int node = NodeOf(h);
    const size_t reach = power::Begin(count);
    const std::size_t used = g_run.length.load();
    std::memcpy(g_run.data + used, src, reach);
    g_run.length.store(used + reach);
    journal::Wrote(node, at, src, reach);
    h.pos = at + static_cast<long long>(reach);
    Waiting(h);
    power::Finish();
    return static_cast<int>(count);
}

// Writes `count` bytes in the handle's mode; the count of source bytes written, or -1.
int WriteThrough(Handle& h, const void* buf, unsigned count) {
    if (!DriveCheck(h.drive, true)) {
        return -1;
    }
    const char* src = static_cast<const char*>(buf);
    h.wrote = true;
    if (Gathers(h)) {
        const int gathered = Gather(h, src, count);
        if (gathered != -2) {
            return gathered;
        }
    }
    Catch(h);
    std::string converted;
    if (h.text) {
        converted.reserve(count + count / 8);
        for (unsigned i = 0; i < count; ++i) {
            if (src[i] == '\n') {
                converted += '\r';
            }
            converted += src[i];
        }
    }
    const char* data = h.text ? converted.data() : src;
    const size_t size = h.text ? converted.size() : count;
    // On a drive with a set free space, only what fits is written (a full diskette).
    size_t fits = size;
    long long growth = 0;
    if (h.drive != 0 && internal::FreeSpaceOverride(h.drive) >= 0) {
        struct stat st;
        if (::fstat(h.fd, &st) == 0) {
            const off_t at = h.append ? st.st_size : ::lseek(h.fd, 0, SEEK_CUR);
            const long long room = internal::FreeSpaceOverride(h.drive);
            const long long end = static_cast<long long>(at) + static_cast<long long>(size);
            growth = std::max(0LL, end - static_cast<long long>(st.st_size));
            if (growth > room) {
                fits = static_cast<size_t>(
                    std::max(0LL, static_cast<long long>(size) - (growth - room)));
                growth = room;
            }
        }
    }
    const int node = NodeOf(h);
    long long at = 0;
    if (node >= 0) {
        struct stat st;
        at = h.append && ::fstat(h.fd, &st) == 0 ? st.st_size : ::lseek(h.fd, 0, SEEK_CUR);
    }
    const size_t reach = power::Begin(fits);
    const bool ok = WriteAll(h.fd, data, reach);
    if (ok) {
        journal::Wrote(node, at, data, reach);
    }
    internal::TakeSpace(h.drive, growth);
    power::Finish();
    if (!ok) {
        return -1;
    }
    if (fits == size) {
        return static_cast<int>(count);
    }
    // Source bytes whose conversion was written whole.
    if (!h.text) {
        return static_cast<int>(fits);
    }
    size_t out = 0;
    unsigned done = 0;
    while (done < count && out + (src[done] == '\n' ? 2 : 1) <= fits) {
        out += src[done] == '\n' ? 2 : 1;
        ++done;
    }
    return static_cast<int>(done);
}

template <typename F>
bool DirectoryWrite(F&& change) {
    if (power::Begin(1) == 0) {
        power::Finish();
        return false;
    }
    const bool ok = change();
    power::Finish();
    return ok;
}

int ToHostFlags(int flags) {
    int host = O_CLOEXEC;
    if (flags & RDWR) {
        host |= O_RDWR;
    } else if (flags & WRONLY) {
        host |= O_WRONLY;
    } else {
        host |= O_RDONLY;
    }
    if (flags & CREAT) {
        host |= O_CREAT;
    }
    if (flags & TRUNC) {
        host |= O_TRUNC;
    }
    if (flags & EXCL) {
        host |= O_EXCL;
    }
    if (flags & APPEND) {
        host |= O_APPEND;
    }
    return host;
}

// The host path of a path; false, with the clear error, when it names twins.
bool HostOf(const char* path, std::string* host) {
    const internal::HostName name = internal::ResolveName(path);
    if (internal::Refused(path, name, "refused")) {
        return false;
    }
    *host = name.path;
    return true;
}

}  // namespace

void Settle() {
    WriteRun();
    internal::RunPutOffSyncs();
}

namespace internal {

int HandleFd(int handle) {
    Handle* h = Find(handle);
    if (h == nullptr) {
        return -1;
    }
    Catch(*h);
    return h->fd;
}

int WriteHandle(int handle, const void* buf, unsigned count) {
    Handle* h = Find(handle);
    return h == nullptr ? -1 : WriteThrough(*h, buf, count);
}

}  // namespace internal

int open(const char* path, int flags) {
    if (path == nullptr) {
        return -1;
    }
    WriteRun();  // what another handle of the file sees
    std::string spool;
    if (IsPrinterDevice(path)) {
        // The printer takes what is written, after what it took before.
        spool = PrinterSpoolFile();
        path = spool.c_str();
        flags = (flags & (TEXT | BINARY)) | WRONLY | CREAT | APPEND;
    }
    Handle h;
    h.drive = DriveOf(path);
    if (!DriveCheck(h.drive, false)) {
        return -1;
    }
    if (!HostOf(path, &h.host)) {
        return -1;
    }
    h.text = (flags & BINARY) == 0;
    const bool existed = Exists(h.host);
    h.append = (flags & APPEND) != 0;
    struct stat before;
    const long long oldSize =
        existed && (flags & TRUNC) && ::lstat(h.host.c_str(), &before) == 0 ? before.st_size : 0;
    const bool changes = (!existed && (flags & CREAT)) || (existed && (flags & TRUNC));
    if (changes && !DriveCheck(h.drive, true)) {
        return -1;
    }
    if (changes) {
        journal::Touch(h.host);
        DirectoryWrite([&] {
            h.fd = ::open(h.host.c_str(), ToHostFlags(flags), 0644);
            if (h.fd >= 0 && journal::Running()) {
                h.node = existed ? journal::NodeOf(h.host) : journal::Created(h.host);
                h.epoch = journal::Epoch();
                journal::Truncated(h.node, 0);
            }
            return h.fd >= 0;
        });
        // A file cut to nothing is written: its close makes that durable.
        h.wrote = existed;
    } else {
        h.fd = ::open(h.host.c_str(), ToHostFlags(flags), 0644);
    }
    if (h.fd < 0) {
        return -1;
    }
    struct stat st;
    if (::fstat(h.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(h.fd);
        return -1;
    }
    h.created = !existed;
    internal::GiveBackSpace(h.drive, oldSize);
    const int handle = NextHandle();
    Handles()[handle] = h;
    return handle;
}

int read(int handle, void* buf, unsigned count) {
    Handle* h = Find(handle);
    if (h == nullptr || buf == nullptr) {
        return -1;
    }
    if (h->seekPending && !h->text) {
        // At the program's position, which the host's need not follow: a byte read after its
        // own seek costs one call.
        if (g_runOwner == h) {
            WriteRun();
        }
        const ssize_t r = ::pread(h->fd, buf, count, static_cast<off_t>(h->pos));
        if (r > 0) {
            h->pos += r;
        }
        return r < 0 ? -1 : static_cast<int>(r);
    }
    Catch(*h);
    if (!h->text) {
        const ssize_t r = ::read(h->fd, buf, count);
        return r < 0 ? -1 : static_cast<int>(r);
    }
    char* out = static_cast<char*>(buf);
    unsigned got = 0;
    while (got == 0 && !h->ended) {
        std::vector<char> raw(count);
        const ssize_t r = ::read(h->fd, raw.data(), count);
        if (r < 0) {
            return -1;
        }
        if (r == 0) {
            break;
        }
        for (ssize_t i = 0; i < r; ++i) {
            if (raw[i] == kCtrlZ) {
                h->ended = true;
                break;
            }
            if (raw[i] != '\r') {
                out[got++] = raw[i];
            }
        }
    }
    return static_cast<int>(got);
}

int write(int handle, const void* buf, unsigned count) {
    Handle* h = Find(handle);
    if (h == nullptr || (buf == nullptr && count > 0)) {
        return -1;
    }
    return WriteThrough(*h, buf, count);
}

long lseek(int handle, long offset, int whence) {
    Handle* h = Find(handle);
    if (h == nullptr) {
        return -1;
    }
    h->ended = false;
    if (Gathers(*h) && (whence == SEEK_SET || whence == SEEK_CUR)) {
        // Kept by the handle until the host needs it: a seek between two written bytes
        // costs nothing.
        const long long to = (whence == SEEK_SET ? 0 : Position(*h)) + offset;
        if (to < 0) {
            errno = EINVAL;
            return -1;
        }
        h->pos = to;
        Waiting(*h);
        return static_cast<long>(to);
    }
    Catch(*h);
    const off_t r = ::lseek(h->fd, offset, whence);
    return r < 0 ? -1 : static_cast<long>(r);
}

long filelength(int handle) {
    Handle* h = Find(handle);
    struct stat st;
    if (h != nullptr) {
        Catch(*h);
    }
    if (h == nullptr || ::fstat(h->fd, &st) != 0) {
        return -1;
    }
    return static_cast<long>(st.st_size);
}

int close(int handle) {
    Handle* h = Find(handle);
    if (h == nullptr) {
        return -1;
    }
    Catch(*h);
    int result = h->failed ? -1 : 0;
    if (h->wrote) {
        journal::SyncFile(NodeOf(*h));
    }
    if (h->wrote && Durable()) {
        internal::RunPutOffSyncs();
        if (::fsync(h->fd) != 0) {
            result = -1;
        }
    }
    if (::close(h->fd) != 0) {
        result = -1;
    }
    if (h->created) {
        SyncDirectory(ParentDirectory(h->host));
    }
    Handles().erase(handle);
    return result;
}

int unlink(const char* path) {
    if (path == nullptr) {
        return -1;
    }
    WriteRun();  // what another handle of the file sees
    if (!DriveCheck(DriveOf(path), false)) {
        return -1;
    }
    std::string host;
    if (!HostOf(path, &host)) {
        return -1;
    }
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0) {
        return 0;
    }
    if (!S_ISREG(st.st_mode) || !DriveCheck(DriveOf(path), true)) {
        return -1;
    }
    journal::Touch(host);
    if (!DirectoryWrite([&] {
            if (::unlink(host.c_str()) != 0) {
                return false;
            }
            journal::Removed(host);
            return true;
        })) {
        return -1;
    }
    internal::GiveBackSpace(DriveOf(path), st.st_size);
    SyncDirectory(ParentDirectory(host));
    return 0;
}

namespace {

// Renames a host file as one write point and makes both directories durable.
bool Move(const std::string& src, const std::string& dst) {
    journal::Touch(src);
    journal::Touch(dst);
    if (!DirectoryWrite([&] {
            if (::rename(src.c_str(), dst.c_str()) != 0) {
                return false;
            }
            journal::Renamed(src, dst);
            return true;
        })) {
        return false;
    }
    SyncDirectory(ParentDirectory(src));
    if (ParentDirectory(dst) != ParentDirectory(src)) {
        SyncDirectory(ParentDirectory(dst));
    }
    return true;
}

// The host names of both ends of a rename, each on a writable drive.
bool RenameEnds(const char* from, const char* to, std::string* src, std::string* dst) {
    if (from == nullptr || to == nullptr) {
        return false;
    }
    if (!DriveCheck(DriveOf(from), true) || !DriveCheck(DriveOf(to), true)) {
        return false;
    }
    if (!HostOf(from, src) || !HostOf(to, dst)) {
        errno = EACCES;
        return false;
    }
    return true;
}

}  // namespace

int rename(const char* from, const char* to) {
    WriteRun();  // what another handle of the file sees
    std::string src;
    std::string dst;
    if (!RenameEnds(from, to, &src, &dst)) {
        return -1;
    }
    if (!Exists(src)) {
        errno = ENOENT;
        return -1;
    }
    if (Exists(dst) && ::strcasecmp(src.c_str(), dst.c_str()) != 0) {
        errno = EACCES;
        return -1;
    }
    return Move(src, dst) ? 0 : -1;
}

int replace(const char* from, const char* to) {
    WriteRun();  // what another handle of the file sees
    std::string src;
    std::string dst;
    if (!RenameEnds(from, to, &src, &dst)) {
        return -1;
    }
    struct stat st;
    if (::lstat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    struct stat old;
    const bool had = ::lstat(dst.c_str(), &old) == 0;
    if (had && !S_ISREG(old.st_mode)) {
        return -1;
    }
    if (!Move(src, dst)) {
        return -1;
    }
    if (had) {
        internal::GiveBackSpace(DriveOf(to), old.st_size);
    }
    return 0;
}

void CloseAllFiles() {
    Settle();
    for (auto& [handle, h] : Handles()) {
        ::close(h.fd);
    }
    Handles().clear();
}

}  // namespace dos
