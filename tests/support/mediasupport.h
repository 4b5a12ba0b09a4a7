// Helpers for the tests of the diskette MAC files and the counting-station tools: a reference
// file-set MAC, argument vectors, a full disk and files that cannot be opened for writing.
// Users link crypto.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "crypto.h"

namespace testsupport {

using Mac8 = std::array<unsigned char, 8>;

// The file-set MAC of the contents, in order: the MAC of the concatenated 8-byte MACs of
// every 1024-byte piece. With `fold`, the collection is replaced by its own MAC whenever one
// more piece MAC would bring it to 32000 bytes (dirmac's buffer).
inline Mac8 FileSetMac(const std::vector<std::string>& files, const unsigned char* key,
                       bool fold = false) {
    std::vector<unsigned char> collection;
    unsigned char mac[9];
    for (const std::string& f : files) {
        for (std::size_t at = 0; at < f.size(); at += 1024) {
            const std::size_t n = std::min<std::size_t>(1024, f.size() - at);
            if (fold && collection.size() + 8 >= 32000) {
                computeMac(mac, 8, collection.data(), static_cast<int>(collection.size()), key);
                collection.assign(mac, mac + 8);
            }
            computeMac(mac, 8, reinterpret_cast<const unsigned char*>(f.data() + at),
                       static_cast<int>(n), key);
            collection.insert(collection.end(), mac, mac + 8);
        }
    }
    computeMac(mac, 8, collection.data(), static_cast<int>(collection.size()), key);
    Mac8 out;
    std::copy(mac, mac + 8, out.begin());
    return out;
}

inline std::string Hex(const unsigned char* bytes, std::size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// A text as a DOS text-mode write leaves it on the disk: CR LF line ends.
inline std::string OnDisk(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Runs a tool function with an argument vector (argv[0] is the tool's name).
inline int RunTool(int (*tool)(int, char**), const std::vector<std::string>& args) {
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return tool(static_cast<int>(copies.size()), argv.data());
}

// While it lives, no file can grow past `bytes`: a write beyond fails as on a full disk.
class FullDisk {
  public:
    explicit FullDisk(rlim_t bytes) {
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit now = old_;
        now.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

  private:
    rlimit old_{};
    sighandler_t old_handler_;
};

// While it lives, the file cannot be opened for writing (read-only, and immutable when the
// process could write a read-only file anyway). ok() is false when neither works here.
class Unwritable {
  public:
    explicit Unwritable(std::string path) : path_(std::move(path)) {
        ::chmod(path_.c_str(), 0444);
        if (Writable()) {
            SetImmutable(true);
            immutable_ = true;
        }
        ok_ = !Writable();
    }
    ~Unwritable() {
        if (immutable_) {
            SetImmutable(false);
        }
        ::chmod(path_.c_str(), 0644);
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;
    bool ok() const { return ok_; }

  private:
    bool Writable() const {
        const int fd = ::open(path_.c_str(), O_RDWR);
        if (fd >= 0) {
            ::close(fd);
        }
        return fd >= 0;
    }
    void SetImmutable(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0) {
            return;
        }
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }

    std::string path_;
    bool immutable_ = false;
    bool ok_ = false;
};

}  // namespace testsupport
