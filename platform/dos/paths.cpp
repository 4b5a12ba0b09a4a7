// Paths: DOS paths with a drive letter and host paths, resolved to host files.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>

#include "dosfile.h"
#include "drives.h"
#include "drivestate.h"
#include "fileinternal.h"

namespace dos {

namespace internal {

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

char DriveOf(std::string_view path) {
    return HasDrive(path) ? static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])))
                          : 0;
}

// The components of a path with a drive letter below the drive's root, from the drive's
// current directory for a relative path. A DOS path never climbs above its drive's root.
std::vector<std::string> DriveComponents(std::string_view path) {
    const std::string_view rest = path.substr(2);
    std::vector<std::string> parts;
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
    return ::lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) {
        return name;
    }
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

namespace {

// The entry of `dir` that is `name` without regard to case; `name` itself when none is.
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

}  // namespace

std::string Resolve(const std::string& base, const std::vector<std::string>& parts) {
    std::string out = base;
    for (const std::string& p : parts) {
        out = Join(out, MatchEntry(out, p));
    }
    return out;
}

std::string ParentDirectory(const std::string& host) {
    const auto slash = host.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : host.substr(0, slash);
}

}  // namespace internal

using internal::DriveComponents;
using internal::HasDrive;
using internal::Resolve;
using internal::Split;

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
            const unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F || kForbidden.find(c) != std::string_view::npos) {
                return false;
            }
        }
    }
    return true;
}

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

}  // namespace dos
