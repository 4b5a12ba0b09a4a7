// Directory search: findfirst and findnext over a host directory, as DOS lists it.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "dosfile.h"
#include "fileinternal.h"

namespace dos {

using internal::DriveCheck;
using internal::DriveOf;
using internal::HasDrive;
using internal::Join;

namespace {

std::string Fields(std::string_view name, bool pattern) {
    std::string out(11, ' ');
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    auto fill = [&](std::string_view part, size_t at, size_t width) {
        for (size_t i = 0; i < width && i < part.size(); ++i) {
            const char c = part[i];
            if (pattern && c == '*') {
                // A star fills the rest of its own part and whatever follows it there is ignored,
                // so "*B.TXT" finds the same names as "*.TXT".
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

bool WildMatch(const std::string& pattern, const std::string& name) {
    const std::string p = Fields(pattern, true);
    const std::string n = Fields(name, false);
    for (size_t i = 0; i < 11; ++i) {
        // A '?' also accepts a padding blank, so "A?.TXT" finds "A.TXT". A lone "*" leaves the
        // extension blank and so finds names without one.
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

int findfirst(const char* pattern, ffblk* block, int attrib) {
    (void)attrib;  // only normal files are ever returned
    if (pattern == nullptr || block == nullptr) {
        return -1;
    }
    const std::string_view p(pattern);
    size_t cut = p.find_last_of("\\/");
    if (cut == std::string_view::npos) {
        // Without a slash the drive's colon ends the directory part: "C:*.TXT" splits into "C:"
        // and "*.TXT".
        cut = HasDrive(p) ? 1 : std::string_view::npos;
    }
    const std::string dirPart =
        cut == std::string_view::npos ? std::string() : std::string(p.substr(0, cut + 1));
    const std::string namePart(cut == std::string_view::npos ? p : p.substr(cut + 1));
    // The old results go before the checks that can fail, so findnext after a refused search
    // returns -1 and not names from the search before.
    block->found_.clear();
    block->sizes_.clear();
    block->next_ = 0;
    if (!DriveCheck(DriveOf(dirPart), false)) {
        return -1;
    }
    const std::string dirText = dirPart.empty() ? "." : dirPart;
    const internal::HostName where = internal::ResolveName(dirText);
    if (internal::Refused(dirText, where, "refused")) {
        return -1;
    }
    const std::string& dir = where.path;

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
    // readdir promises no order. Sorting makes the listing repeatable and puts equal DOS names
    // side by side, which the check below relies on.
    std::sort(names.begin(), names.end());
    // Two host entries of one DOS name: the search fails rather than pick one of them.
    for (std::size_t i = 1; i < names.size(); ++i) {
        // This runs before the file type is known, so a directory and a file that share a DOS name
        // also stop the search.
        if (names[i].first == names[i - 1].first) {
            internal::HostName twins{dir, names[i - 1].second + ", " + names[i].second};
            internal::Refused(pattern, twins, "the search fails");
            return -1;
        }
    }
    for (const auto& [dosName, host] : names) {
        struct stat st;
        // lstat does not follow links, so a symbolic link is left out just as a directory is, and
        // so is an entry that has vanished since it was listed.
        if (::lstat(Join(dir, host).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        block->found_.push_back(dosName);
        block->sizes_.push_back(static_cast<long>(st.st_size));
    }
    // The first result is delivered by findnext too. It returns -1 on an empty list, so a
    // directory that cannot be opened looks the same as one without a match.
    return findnext(block);
}

int findnext(ffblk* block) {
    if (block == nullptr || block->next_ >= block->found_.size()) {
        return -1;
    }
    const std::string& name = block->found_[block->next_];
    std::memset(block->ff_name, 0, sizeof block->ff_name);
    // One byte less than the field is copied at most, and the field was zeroed, so the name ends
    // in a NUL.
    std::memcpy(block->ff_name, name.data(), std::min(name.size(), sizeof block->ff_name - 1));
    block->ff_fsize = block->sizes_[block->next_];
    block->ff_attrib = FA_ARCH;
    ++block->next_;
    return 0;
}

}  // namespace dos
