/*
 * Carries out DOS-style file, stream and directory calls on a POSIX host. A path's drive is
 * checked by DriveCheck, its components are matched to host names without regard to case, and an
 * opened file is kept in one table under a small integer handle. Streams sit on those handles:
 * they read ahead on the raw descriptor but write through the same WriteHandle as the handle
 * calls. Writes, creations, renames and deletions run between power::Begin and power::Finish. The
 * handle table, the critical-error handler and its answer are shared globals without locking, so
 * calls must not overlap between threads.
 */
#include "dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "drives.h"
#include "drivestate.h"
#include "harderr.h"
#include "powercut.h"

namespace dos {

namespace {

// In text mode this byte ends the data, even when more bytes follow it in the file.
constexpr char kCtrlZ = 0x1A;

// Empty components vanish, so "\A//B\" gives A and B. A leading separator leaves no trace in the
// result; callers that care about an absolute path must test for it themselves.
std::vector<std::string> Split(std::string_view path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!cur.empty()) {
                parts.push_back(cur);
            }
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) {
        parts.push_back(cur);
    }
    return parts;
}

bool HasDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// The components of a path with a drive letter below the drive's root, from the drive's
// current directory for a relative path. A DOS path never climbs above its drive's root.
std::vector<std::string> DriveComponents(std::string_view path) {
    const std::string_view rest = path.substr(2);
    std::vector<std::string> parts;
    // "C:X" starts from the drive's current directory, "C:\X" from its root. With the current
    // directory A/B, "C:..\X" gives A, X.
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
        parts = Split(internal::CurrentDirectory(path[0]));
    }
    for (const std::string& p : Split(rest)) {
        if (p == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (p != ".") {
            parts.push_back(p);
        }
    }
    return parts;
}

bool Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that is `name` without regard to case; `name` itself when none is.
std::string Join(const std::string& dir, const std::string& name) {
    // Without this case a name relative to the working directory would gain a leading slash and
    // become absolute.
    if (dir.empty()) {
        return name;
    }
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// An exact spelling wins without a scan. Otherwise the smallest match in byte order is taken, so
// the result does not depend on the order readdir delivers: "readme" finds "README" before
// "Readme". With no match the caller's spelling comes back, which is how a new file gets its name.
std::string MatchEntry(const std::string& dir, const std::string& name) {
    if (name == "." || name == ".." || Exists(Join(dir, name))) {
        return name;
    }
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) {
        return name;
    }
    std::string best;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0 && (best.empty() || e->d_name < best)) {
            best = e->d_name;
        }
    }
    ::closedir(d);
    return best.empty() ? name : best;
}

// Each component is looked up in the directory resolved so far, so they must be handled from left
// to right.
std::string Resolve(const std::string& base, const std::vector<std::string>& parts) {
    std::string out = base;
    for (const std::string& p : parts) {
        out = Join(out, MatchEntry(out, p));
    }
    return out;
}

// The slash of a file directly under the root is kept: "/x" gives "/", while "x" gives ".".
std::string ParentDirectory(const std::string& host) {
    const auto slash = host.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : host.substr(0, slash);
}

// Syncing a file does not by itself make its directory entry durable, so creations, renames and
// deletions need this as well. It is best effort: a failure is not reported.
void SyncDirectory(const std::string& dir) {
    if (!Durable()) {
        return;
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copied by value into the table. It has no destructor that closes fd, so erasing an entry without
// closing the descriptor first would leak it.
struct Handle {
    int fd = -1;
    bool text = true;
    // Set by WriteHandle before it writes; close syncs the file only when this is set.
    bool wrote = false;
    // Tells close that the parent directory has a new entry to sync.
    bool created = false;
    bool ended = false;  // Ctrl-Z seen in text mode
    bool append = false;
    char drive = 0;  // DOS drive letter, 0 for a host path
    std::string host;
};

std::map<int, Handle>& Handles() {
    static std::map<int, Handle> handles;
    return handles;
}

// The pointer stays valid while other handles come and go, because map nodes do not move, but not
// after its own entry is erased.
Handle* Find(int handle) {
    auto it = Handles().find(handle);
    return it == Handles().end() ? nullptr : &it->second;
}

// The lowest free number is taken, so a closed handle's number is soon reused.
int NextHandle() {
    int h = 5;  // 0..4 are DOS's own standard handles
    while (Handles().count(h) != 0) {
        ++h;
    }
    return h;
}

// ---------------------------------------------------------------- critical errors

CriticalHandler g_handler = nullptr;
// -1 means that no answer was given through hardresume or hardretn. Ask resets it before and after
// each handler call, so an answer cannot leak into the next error.
int g_answer = -1;

// Lower case matters here, since Ask computes the drive number by subtracting 'a'.
char DriveOf(std::string_view path) {
    return HasDrive(path) ? static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])))
                          : 0;
}

// Asks the critical-error handler; the answer to the failing operation.
int Ask(char drive, int code, bool writing) {
    if (g_handler == nullptr) {
        return kFail;
    }
    g_answer = -1;
    // Bit 8 marks a write and the low byte is the drive number counted from a = 0: a write on b:
    // gives 0x0101.
    const int ax = (writing ? 0x0100 : 0) | (drive - 'a');
    const int r = g_handler(code, ax, 0, 0);
    // An answer set through hardresume or hardretn takes precedence over the handler's return
    // value.
    const int answer = g_answer >= 0 ? g_answer : r;
    g_answer = -1;
    return answer;
}

// Checks a drive before an operation, as DOS does: an empty drive (any access) or a
// write-protected diskette (a write) calls the handler, which may retry after the operator
// has acted. False when the operation fails.
bool DriveCheck(char drive, bool writing) {
    if (drive == 0) {
        return true;
    }
    // The drive's state is read afresh on each pass, so a retry succeeds only once the cause is
    // gone. The loop has no limit of its own: it lasts as long as the handler answers kRetry.
    for (;;) {
        int code;
        if (!internal::DriveReady(drive)) {
            code = kErrNotReady;
        } else if (writing && internal::WriteProtected(drive)) {
            code = kErrWriteProtect;
        } else {
            return true;
        }
        const int answer = Ask(drive, code, writing);
        if (answer == kRetry) {
            continue;
        }
        if (answer == kAbort) {
            std::exit(3);
        }
        return false;
    }
}

// One write call may take only part of the data or be interrupted by a signal, hence the loop. A
// result of 0 counts as failure, since repeating it might never end.
bool WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Writes `count` bytes in the handle's mode; the count of source bytes written, or -1.
int WriteHandle(Handle& h, const void* buf, unsigned count) {
    if (!DriveCheck(h.drive, true)) {
        return -1;
    }
    const char* src = static_cast<const char*>(buf);
    h.wrote = true;
    std::string converted;
    // Text mode puts a CR before each LF, so "a\nb" grows from 3 to 4 bytes. From here on, size
    // counts converted bytes and count counts source bytes.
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
    // Only bytes beyond the present end of the file use up space; overwriting costs none.
    long long growth = 0;
    if (h.drive != 0 && internal::FreeSpaceOverride(h.drive) >= 0) {
        struct stat st;
        if (::fstat(h.fd, &st) == 0) {
            // With O_APPEND the host writes at the end whatever the current position is.
            const off_t at = h.append ? st.st_size : ::lseek(h.fd, 0, SEEK_CUR);
            const long long room = internal::FreeSpaceOverride(h.drive);
            const long long end = static_cast<long long>(at) + static_cast<long long>(size);
            growth = std::max(0LL, end - static_cast<long long>(st.st_size));
            // Example: a 100-byte file, position 90, 30 bytes to write and room for 5. The end
            // would be 120 and growth 20, so fits is 30 - (20 - 5) = 15 and growth becomes 5.
            if (growth > room) {
                fits = static_cast<size_t>(
                    std::max(0LL, static_cast<long long>(size) - (growth - room)));
                growth = room;
            }
        }
    }
    // Begin's return value, not fits, is the number of bytes handed to WriteAll. The result is
    // examined only after Finish, so no return path leaves the write point open.
    const bool ok = WriteAll(h.fd, data, power::Begin(fits));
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
    // Callers count source bytes, so fits is translated back. For "a\nb" with fits = 2, 'a' uses
    // 1, the newline would bring the sum to 3, and the result is 1.
    while (done < count && out + (src[done] == '\n' ? 2 : 1) <= fits) {
        out += src[done] == '\n' ? 2 : 1;
        ++done;
    }
    return static_cast<int>(done);
}

// Runs a directory change (create, rename, delete) as one write point.
template <typename F>
bool DirectoryWrite(F&& change) {
    // When Begin grants nothing, the change is not attempted and the caller sees an ordinary
    // failure.
    if (power::Begin(1) == 0) {
        power::Finish();
        return false;
    }
    const bool ok = change();
    power::Finish();
    return ok;
}

// Read-only is the fallback when neither RDWR nor WRONLY is set. Text and binary have no host
// flag; they live in Handle::text.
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

// DOS wildcard match over the 8 + 3 character fields of a name.
std::string Fields(std::string_view name, bool pattern) {
    // Blanks pad both fields to a fixed width: "ab.c" becomes "AB", six blanks, "C" and two
    // blanks. Upper-casing here is what makes matching blind to case.
    std::string out(11, ' ');
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    auto fill = [&](std::string_view part, size_t at, size_t width) {
        for (size_t i = 0; i < width && i < part.size(); ++i) {
            const char c = part[i];
            if (pattern && c == '*') {
                for (size_t j = i; j < width; ++j) {
                    out[at + j] = '?';
                }
                return;
            }
            out[at + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    };
    fill(base, 0, 8);
    fill(ext, 8, 3);
    return out;
}

// A '?' also matches a padding blank, so "A?.TXT" finds "A.TXT". A lone "*" leaves the extension
// blank and finds only names without one; "*.*" finds names with or without.
bool WildMatch(const std::string& pattern, const std::string& name) {
    const std::string p = Fields(pattern, true);
    const std::string n = Fields(name, false);
    for (size_t i = 0; i < 11; ++i) {
        if (p[i] != '?' && p[i] != n[i]) {
            return false;
        }
    }
    return true;
}

std::string Upper(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

}  // namespace

// Accepts 1 to 8 characters and, after a dot, 1 to 3 more. "A." fails for its empty extension, "."
// and ".." for their empty base, and "A.B.C" because the second dot falls in the extension, where
// it is forbidden.
bool IsDosName(std::string_view name) {
    static const std::string_view kForbidden = "\"*+,./:;<=>?[\\]| ";
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) {
        return false;
    }
    if (dot != std::string_view::npos && ext.empty()) {
        return false;
    }
    for (std::string_view part : {base, ext}) {
        for (char c : part) {
            // Unsigned, so that characters above 0x7F pass instead of comparing as negative and
            // below 0x20.
            const unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F || kForbidden.find(c) != std::string_view::npos) {
                return false;
            }
        }
    }
    return true;
}

// Paths without a drive letter are host paths, and their ".." is left to the host. Drive paths
// have theirs removed by DriveComponents first, which keeps them under the drive's directory.
std::string HostPath(std::string_view path) {
    if (HasDrive(path)) {
        return Resolve(DriveDirectory(path[0]), DriveComponents(path));
    }
    std::string base;
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
        base = "/";
    }
    const std::vector<std::string> parts = Split(path);
    if (base.empty() && parts.empty()) {
        return ".";
    }
    return Resolve(base, parts);
}

int open(const char* path, int flags) {
    if (path == nullptr) {
        return -1;
    }
    Handle h;
    h.drive = DriveOf(path);
    // Must precede HostPath, which already reads directories on the drive.
    if (!DriveCheck(h.drive, false)) {
        return -1;
    }
    h.host = HostPath(path);
    h.text = (flags & BINARY) == 0;
    // Has to be known before the host open, after which a created file looks like any other.
    const bool existed = Exists(h.host);
    h.append = (flags & APPEND) != 0;
    struct stat before;
    // The size is lost once the file is truncated, so it is taken now and given back after the
    // open has succeeded.
    const long long oldSize =
        existed && (flags & TRUNC) && ::lstat(h.host.c_str(), &before) == 0 ? before.st_size : 0;
    // Only an open that itself creates or truncates needs a writable drive. Opening an existing
    // file for writing passes on a write-protected one, and the handler is asked at the first
    // write.
    const bool changes = (!existed && (flags & CREAT)) || (existed && (flags & TRUNC));
    if (changes && !DriveCheck(h.drive, true)) {
        return -1;
    }
    if (changes) {
        // The result can be ignored: if the change is refused, h.fd is still -1 and the test below
        // catches it.
        DirectoryWrite([&] {
            h.fd = ::open(h.host.c_str(), ToHostFlags(flags), 0644);
            return h.fd >= 0;
        });
    } else {
        h.fd = ::open(h.host.c_str(), ToHostFlags(flags), 0644);
    }
    if (h.fd < 0) {
        return -1;
    }
    struct stat st;
    // Directories and devices are refused even if the host opens them.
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
    if (!h->text) {
        const ssize_t r = ::read(h->fd, buf, count);
        return r < 0 ? -1 : static_cast<int>(r);
    }
    char* out = static_cast<char*>(buf);
    unsigned got = 0;
    // A chunk of nothing but CRs would give 0, which means end of file to the caller, so reading
    // goes on until a byte survives. With count 1 at "\r\n", the first pass drops the CR and the
    // second returns the LF.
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
            // Bytes before the Ctrl-Z are still returned. Later reads give 0 until lseek clears
            // the mark.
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
    return WriteHandle(*h, buf, count);
}

long lseek(int handle, long offset, int whence) {
    Handle* h = Find(handle);
    if (h == nullptr) {
        return -1;
    }
    // Allows reading again after moving back before a Ctrl-Z. The offset counts bytes on disk,
    // including CRs that text-mode reads leave out.
    h->ended = false;
    const off_t r = ::lseek(h->fd, offset, whence);
    return r < 0 ? -1 : static_cast<long>(r);
}

// This is the size on disk, which in text mode can exceed the number of bytes read returns.
long filelength(int handle) {
    Handle* h = Find(handle);
    struct stat st;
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
    int result = 0;
    // The sync needs the open descriptor, so it comes before ::close.
    if (h->wrote && Durable() && ::fsync(h->fd) != 0) {
        result = -1;
    }
    if (::close(h->fd) != 0) {
        result = -1;
    }
    if (h->created) {
        SyncDirectory(ParentDirectory(h->host));
    }
    // The entry goes even when the result is -1, so a failed close cannot be repeated. h is
    // invalid from here on.
    Handles().erase(handle);
    return result;
}

int unlink(const char* path) {
    if (path == nullptr) {
        return -1;
    }
    if (!DriveCheck(DriveOf(path), false)) {
        return -1;
    }
    const std::string host = HostPath(path);
    struct stat st;
    // A file that is already absent counts as deleted. The write check comes later, so this case
    // does not call the handler for a write-protected drive.
    if (::lstat(host.c_str(), &st) != 0) {
        return 0;
    }
    if (!S_ISREG(st.st_mode) || !DriveCheck(DriveOf(path), true) ||
        !DirectoryWrite([&] { return ::unlink(host.c_str()) == 0; })) {
        return -1;
    }
    internal::GiveBackSpace(DriveOf(path), st.st_size);
    SyncDirectory(ParentDirectory(host));
    return 0;
}

namespace {

// Renames a host file as one write point and makes both directories durable.
bool Move(const std::string& src, const std::string& dst) {
    if (!DirectoryWrite([&] { return ::rename(src.c_str(), dst.c_str()) == 0; })) {
        return false;
    }
    SyncDirectory(ParentDirectory(src));
    // A rename within one directory needs a single sync.
    if (ParentDirectory(dst) != ParentDirectory(src)) {
        SyncDirectory(ParentDirectory(dst));
    }
    return true;
}

}  // namespace

int rename(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) {
        return -1;
    }
    if (!DriveCheck(DriveOf(from), true) || !DriveCheck(DriveOf(to), true)) {
        return -1;
    }
    const std::string src = HostPath(from);
    const std::string dst = HostPath(to);
    if (!Exists(src)) {
        errno = ENOENT;
        return -1;
    }
    // The host's rename would silently replace an existing file, so that is refused here. Both
    // names may resolve to the same entry, as "readme" and "README" do when only one exists, and
    // that is no clash.
    if (Exists(dst) && ::strcasecmp(src.c_str(), dst.c_str()) != 0) {
        errno = EACCES;
        return -1;
    }
    return Move(src, dst) ? 0 : -1;
}

// Unlike rename, this overwrites an existing destination, provided both are regular files.
int replace(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) {
        return -1;
    }
    if (!DriveCheck(DriveOf(from), true) || !DriveCheck(DriveOf(to), true)) {
        return -1;
    }
    const std::string src = HostPath(from);
    const std::string dst = HostPath(to);
    struct stat st;
    if (::lstat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    struct stat old;
    // The old file's size must be read before Move, which removes that file.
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

// The directory is stored without a leading slash, "A/B" or empty for the root, in the caller's
// spelling; the host spelling is looked up again at each use. It is stored only after the check,
// so a failed call changes nothing.
int chdir(const char* path) {
    if (path == nullptr || !HasDrive(path)) {
        return -1;
    }
    const char drive = path[0];
    const std::vector<std::string> parts = DriveComponents(path);
    std::string joined;
    for (const std::string& p : parts) {
        joined += (joined.empty() ? "" : "/") + p;
    }
    struct stat st;
    const std::string host = Resolve(DriveDirectory(drive), parts);
    if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return -1;
    }
    internal::CurrentDirectory(drive) = joined;
    return 0;
}

// ---------------------------------------------------------------- streams

struct File {
    // Must stay in the table as long as the stream is used, because the stream functions
    // dereference Find(handle) without a test.
    int handle = -1;
    bool text = true;
    bool readable = false;
    bool writable = false;
    // Set by the end of the file, a read error or a Ctrl-Z. Byte then returns -1 until fseek
    // clears it.
    bool eof = false;
    // Stays set until the stream is closed; fseek does not clear it.
    bool error = false;
    std::vector<char> buffer;  // raw bytes read ahead
    // Index of the next unread byte, at most buffer.size().
    size_t pos = 0;

    size_t Unread() const { return buffer.size() - pos; }

    // Moves the host position back over the bytes read ahead, so writes and seeks land where
    // the reader is.
    void DropReadAhead() {
        // Example: 4096 bytes were read ahead and 10 consumed, so the position moves back by 4086.
        if (Unread() > 0) {
            ::lseek(Find(handle)->fd, -static_cast<off_t>(Unread()), SEEK_CUR);
        }
        buffer.clear();
        pos = 0;
    }

    // Next raw byte, or -1 at the end of the file or the data.
    int RawByte() {
        if (pos == buffer.size()) {
            buffer.resize(4096);
            pos = 0;
            const ssize_t r = ::read(Find(handle)->fd, buffer.data(), buffer.size());
            if (r <= 0) {
                buffer.clear();
                if (r < 0) {
                    error = true;
                }
                eof = true;
                return -1;
            }
            buffer.resize(static_cast<size_t>(r));
        }
        // The unsigned cast keeps a byte 0xFF (255) distinct from the -1 that marks the end.
        return static_cast<unsigned char>(buffer[pos++]);
    }

    // Next byte in the stream's mode, or -1.
    int Byte() {
        if (!readable || eof) {
            return -1;
        }
        for (;;) {
            const int c = RawByte();
            if (c < 0) {
                return -1;
            }
            if (text && c == kCtrlZ) {
                eof = true;
                // RawByte has just advanced pos, so it is at least 1. Stepping back makes ftell
                // report the Ctrl-Z itself and lets a following write replace it.
                --pos;  // stay on the Ctrl-Z
                return -1;
            }
            // Every CR is dropped, not only one that precedes an LF.
            if (text && c == '\r') {
                continue;
            }
            return c;
        }
    }
};

File* fopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    // The first letter decides; '+' and 'b' may stand anywhere in the mode. Without 'b' the stream
    // is in text mode, and only 'w' and 'a' create a missing file.
    switch (mode[0]) {
        case 'r':
            flags = plus ? RDWR : RDONLY;
            break;
        case 'w':
            flags = (plus ? RDWR : WRONLY) | CREAT | TRUNC;
            break;
        case 'a':
            flags = (plus ? RDWR : WRONLY) | CREAT | APPEND;
            break;
        default:
            return nullptr;
    }
    const bool binary = std::strchr(mode, 'b') != nullptr;
    flags |= binary ? BINARY : TEXT;
    const int handle = open(path, flags);
    if (handle < 0) {
        return nullptr;
    }
    auto* f = new File;
    f->handle = handle;
    f->text = !binary;
    f->readable = mode[0] == 'r' || plus;
    f->writable = mode[0] != 'r' || plus;
    return f;
}

int fclose(File* f) {
    if (f == nullptr) {
        return -1;
    }
    // Writes are not buffered, so there is nothing to flush. The stream is freed even when close
    // fails and must not be used afterwards.
    const int r = close(f->handle);
    delete f;
    return r == 0 ? 0 : -1;
}

size_t fread(void* buf, size_t size, size_t count, File* f) {
    if (f == nullptr || buf == nullptr || size == 0) {
        return 0;
    }
    char* out = static_cast<char*>(buf);
    const size_t want = size * count;
    size_t got = 0;
    while (got < want) {
        const int c = f->Byte();
        if (c < 0) {
            break;
        }
        out[got++] = static_cast<char>(c);
    }
    // An incomplete last item is consumed and stored but not counted: with 10 bytes left, size 4
    // and count 3 give 2.
    return got / size;
}

size_t fwrite(const void* buf, size_t size, size_t count, File* f) {
    if (f == nullptr || buf == nullptr || size == 0 || !f->writable) {
        return 0;
    }
    // Without this the data would land after the bytes read ahead instead of where the reader is,
    // and WriteHandle would compute the growth from the wrong position.
    f->DropReadAhead();
    const int w = WriteHandle(*Find(f->handle), buf, static_cast<unsigned>(size * count));
    if (w < 0) {
        f->error = true;
        return 0;
    }
    if (static_cast<size_t>(w) < size * count) {
        f->error = true;  // the disk is full
    }
    return static_cast<size_t>(w) / size;
}

int fgetc(File* f) {
    return f == nullptr ? -1 : f->Byte();
}

char* fgets(char* buf, int size, File* f) {
    if (f == nullptr || buf == nullptr || size <= 0) {
        return nullptr;
    }
    int n = 0;
    while (n < size - 1) {
        const int c = f->Byte();
        if (c < 0) {
            break;
        }
        buf[n++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    buf[n] = 0;
    // A last line without a newline is still returned. With size 1 there is room only for the
    // terminator, so the result is null.
    return n == 0 ? nullptr : buf;
}

int fputs(const char* text, File* f) {
    if (text == nullptr) {
        return -1;
    }
    if (f == nullptr) {
        return -1;
    }
    const size_t n = std::strlen(text);
    // Empty text succeeds without touching the stream, even one opened only for reading.
    return n == 0 || fwrite(text, 1, n, f) == n ? 0 : -1;
}

int vfprintf(File* f, const char* format, va_list args) {
    if (f == nullptr || format == nullptr) {
        return -1;
    }
    va_list copy;
    // The first vsnprintf only measures and uses up its argument list, so the second needs the
    // original.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        return -1;
    }
    // vsnprintf also writes a terminating zero; the extra byte holds it and is then cut off.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    if (n > 0 && fwrite(text.data(), 1, text.size(), f) != text.size()) {
        return -1;
    }
    // Counts characters before newline conversion, so more bytes may reach the disk.
    return n;
}

int fprintf(File* f, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vfprintf(f, format, args);
    va_end(args);
    return n;
}

int fseek(File* f, long offset, int whence) {
    if (f == nullptr) {
        return -1;
    }
    // Comes first so that SEEK_CUR counts from the reader's position rather than from the end of
    // the read-ahead.
    f->DropReadAhead();
    f->eof = false;
    return lseek(f->handle, offset, whence) < 0 ? -1 : 0;
}

long ftell(File* f) {
    if (f == nullptr) {
        return -1;
    }
    const off_t at = ::lseek(Find(f->handle)->fd, 0, SEEK_CUR);
    // The host position runs ahead of the reader: after reading 4096 bytes and consuming 10, it is
    // 4096 - 4086 = 10.
    return at < 0 ? -1 : static_cast<long>(at - static_cast<off_t>(f->Unread()));
}

int feof(File* f) {
    return f != nullptr && f->eof ? 1 : 0;
}

int ferror(File* f) {
    return f != nullptr && f->error ? 1 : 0;
}

int fflush(File* f) {
    // fwrite hands its bytes to the host at once, so nothing is pending. Syncing to disk happens
    // in close.
    return f == nullptr ? -1 : 0;
}

// ---------------------------------------------------------------- directory search

int findfirst(const char* pattern, ffblk* block, int attrib) {
    (void)attrib;  // only normal files are ever returned
    if (pattern == nullptr || block == nullptr) {
        return -1;
    }
    const std::string_view p(pattern);
    size_t cut = p.find_last_of("\\/");
    if (cut == std::string_view::npos) {
        // Without a separator the colon ends the directory part: "C:*.DAT" splits into "C:", the
        // drive's current directory, and "*.DAT".
        cut = HasDrive(p) ? 1 : std::string_view::npos;
    }
    const std::string dirPart =
        cut == std::string_view::npos ? std::string() : std::string(p.substr(0, cut + 1));
    const std::string namePart(cut == std::string_view::npos ? p : p.substr(cut + 1));
    // Cleared before the drive check, so that after a failed search findnext finds nothing left
    // from an earlier one.
    block->found_.clear();
    block->sizes_.clear();
    block->next_ = 0;
    if (!DriveCheck(DriveOf(dirPart), false)) {
        return -1;
    }
    const std::string dir = HostPath(dirPart.empty() ? "." : dirPart);

    std::vector<std::pair<std::string, std::string>> names;  // DOS name, host name
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string host = e->d_name;
            if (!IsDosName(host) || !WildMatch(namePart, host)) {
                continue;
            }
            names.emplace_back(Upper(host), host);
        }
        ::closedir(d);
    }
    // Sorting brings host names that differ only in case next to each other, so comparing with
    // last is enough to drop repeats. The first regular file wins.
    std::sort(names.begin(), names.end());
    std::string last;
    for (const auto& [dosName, host] : names) {
        struct stat st;
        if (dosName == last || ::lstat(Join(dir, host).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        // Set only for an accepted file, so a directory with the same DOS name does not hide it.
        last = dosName;
        block->found_.push_back(dosName);
        block->sizes_.push_back(static_cast<long>(st.st_size));
    }
    // The names and sizes are a snapshot; files changed later do not alter what findnext delivers.
    return findnext(block);
}

int findnext(ffblk* block) {
    if (block == nullptr || block->next_ >= block->found_.size()) {
        return -1;
    }
    const std::string& name = block->found_[block->next_];
    std::memset(block->ff_name, 0, sizeof block->ff_name);
    // The copy stops one short of the array, so the zero from memset remains as terminator.
    std::memcpy(block->ff_name, name.data(), std::min(name.size(), sizeof block->ff_name - 1));
    block->ff_fsize = block->sizes_[block->next_];
    block->ff_attrib = FA_ARCH;
    ++block->next_;
    return 0;
}

// ---------------------------------------------------------------- free space

void getdfree(unsigned char drive, dfree* out) {
    if (out == nullptr) {
        return;
    }
    *out = dfree{0, 0, 0, 0xFFFF};
    // 0 means the current drive and 1 means a:. On each early return below, 0xFFFF stays in the
    // last field as the sign of failure.
    const char letter = static_cast<char>('a' + (drive == 0 ? getdisk() : drive - 1));
    if (drive > 26) {
        return;
    }
    if (!DriveCheck(letter, false)) {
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
    // A set free space also becomes the total, so the drive then looks entirely empty.
    if (forced >= 0) {
        freeBytes = forced;
        totalBytes = forced;
    }
    // Byte-sized clusters keep small amounts exact; large disks count in 32 KiB clusters.
    if (totalBytes <= 0xFFFFFFFFLL) {
        *out = dfree{static_cast<unsigned>(freeBytes), static_cast<unsigned>(totalBytes), 1, 1};
    } else {
        // Must equal the product of the last two fields below, 512 * 64. 8 GiB free is reported as
        // 262144 clusters; larger counts are capped at 32 bits.
        const long long cluster = 32768;
        *out = dfree{static_cast<unsigned>(std::min(freeBytes / cluster, 0xFFFFFFFFLL)),
                     static_cast<unsigned>(std::min(totalBytes / cluster, 0xFFFFFFFFLL)), 512, 64};
    }
}

// ---------------------------------------------------------------- handlers, restart

void harderr(CriticalHandler handler) {
    g_handler = handler;
}

void hardresume(int answer) {
    // Takes effect only when called from within the handler, since Ask discards a value set
    // earlier.
    g_answer = answer;
}

void hardretn(int code) {
    (void)code;  // the failing call reports failure (-1) to the program
    g_answer = kFail;
}

// Unlike close, this syncs neither files nor directories. Streams still open lose their handles
// and must not be used again.
void CloseAllFiles() {
    for (auto& [handle, h] : Handles()) {
        ::close(h.fd);
    }
    Handles().clear();
}

}  // namespace dos
