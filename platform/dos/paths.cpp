// Paths: DOS paths with a drive letter and host paths, resolved to host files.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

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

// The entry of `dir` that is `name` without regard to case; `name` itself when none is. When
// `check` is set and two or more entries are, their names go to `twins` (DOS never holds two
// files of one name, so such a name is never resolved to one of them).
std::string MatchEntry(const std::string& dir, const std::string& name, bool check,
                       std::string* twins) {
    if (name == "." || name == ".." || (!check && Exists(Join(dir, name)))) {
        return name;
    }
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) {
        return name;
    }
    std::vector<std::string> found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found.emplace_back(e->d_name);
        }
    }
    ::closedir(d);
    if (found.empty()) {
        return name;
    }
    std::sort(found.begin(), found.end());
    if (found.size() > 1 && twins->empty()) {
        for (const std::string& f : found) {
            *twins += (twins->empty() ? "" : ", ") + f;
        }
    }
    for (const std::string& f : found) {
        if (f == name) {
            return f;
        }
    }
    return found.front();
}

// Resolves the components from `check` on with the twin check.
std::string ResolveFrom(const std::string& base, const std::vector<std::string>& parts,
                        std::size_t check, std::string* twins) {
    std::string out = base;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out = Join(out, MatchEntry(out, parts[i], i >= check, twins));
    }
    return out;
}

}  // namespace

HostName ResolveName(std::string_view path) {
    HostName name;
    if (HasDrive(path)) {
        // Below a drive's root every component is a DOS name.
        name.path = ResolveFrom(DriveDirectory(path[0]), DriveComponents(path), 0, &name.twins);
        return name;
    }
    std::string base;
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
        base = "/";
    }
    const std::vector<std::string> parts = Split(path);
    if (base.empty() && parts.empty()) {
        name.path = ".";
        return name;
    }
    // A host path's directories are the host's own; its last component is checked.
    name.path = ResolveFrom(base, parts, parts.empty() ? 0 : parts.size() - 1, &name.twins);
    return name;
}

bool Refused(std::string_view path, const HostName& name, const char* what) {
    if (name.twins.empty()) {
        return false;
    }
    static std::set<std::string>* told = new std::set<std::string>;
    const std::string line = std::string(path) + ": " + what +
                             ", the disk holds two files of one DOS name (" + name.twins + ")";
    if (told->insert(line).second) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    return true;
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
    return internal::ResolveName(path).path;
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
    const internal::HostName host = internal::ResolveName(path);
    if (internal::Refused(path, host, "refused") || ::stat(host.path.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        return -1;
    }
    internal::CurrentDirectory(drive) = joined;
    return 0;
}

}  // namespace dos
