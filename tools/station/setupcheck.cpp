// setupcheck: whether the home directory c:\orvan holds the installation of the set-up
// diskette in A:. The identification files (pct1.dsk to pct3.dsk) of both sides must match,
// and the presence file of the diskette's kind of installation (comm.pc, else prov.pc) must be
// in the home directory too. When they do not match, the old home directory is moved aside
// under the lowest free name c:\orvan.N, or, when C: lacks the room to keep it, the marker
// c:orvan.spa is left for the set-up batch.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dosfile.h"
#include "harderr.h"
#include "pc.h"
#include "stationtools.h"

namespace {

constexpr char kMarker[] = "c:orvan.spa";
constexpr char kHome[] = "c:\\orvan";
constexpr unsigned long long kSpaceNeeded = 5'000'000;
constexpr int kNumberedNames = 99;

constexpr int kMatches = 0;
constexpr int kMoved = 2;
constexpr int kFailed = 1;

// Every critical error is retried: an empty or open drive keeps the program waiting until
// the operator puts the diskette in. A drive looks again about twice a second.
int Erreur_Critique(int, int, int, int) {
    dos::delay(500);
    dos::hardresume(dos::kRetry);
    return dos::kRetry;
}

bool Exists(const char* path) {
    const int handle = dos::open(path, dos::RDONLY | dos::BINARY);
    if (handle < 0) {
        return false;
    }
    dos::close(handle);
    return true;
}

// The first of the three identification files of a directory that opens (text mode), or -1.
int OpenIdentification(const char* directory) {
    for (int n = 1; n <= 3; ++n) {
        const std::string path = std::string(directory) + "\\pct" + std::to_string(n) + ".dsk";
        const int handle = dos::open(path.c_str(), dos::RDONLY | dos::TEXT);
        if (handle >= 0) {
            return handle;
        }
    }
    return -1;
}

// The file's text in a zero-filled buffer of its length (from the directory entry) whose
// last byte is NUL; a text-mode read drops carriage returns, so the text may end earlier.
std::vector<char> ReadText(int handle, long length) {
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    if (length > 0) {
        dos::read(handle, buffer.data(), static_cast<unsigned>(length));
        buffer[static_cast<std::size_t>(length) - 1] = '\0';
    }
    return buffer;
}

bool SameIdentification(int disk, int home) {
    const long length = dos::filelength(disk);
    if (length < 0 || length != dos::filelength(home) || length >= 65536) {
        return false;
    }
    const std::vector<char> a = ReadText(disk, length);
    const std::vector<char> b = ReadText(home, length);
    return std::strcmp(a.data(), b.data()) == 0;
}

// The kind of installation the diskette carries must be installed.
bool PresenceRuleHolds() {
    if (Exists("a:\\comm.pc")) {
        return Exists("c:\\orvan\\comm.pc");
    }
    if (Exists("a:\\prov.pc")) {
        return Exists("c:\\orvan\\prov.pc");
    }
    return true;
}

// 1 when C: has room to keep the old home directory, 0 when not, -1 when DOS cannot tell.
int Test_Place_Disque() {
    dos::dfree space;
    dos::getdfree(3, &space);
    if (space.df_sclus == 0xFFFF) {
        std::printf("Error in getdfree() call\n");
        return -1;
    }
    const unsigned long long bytes =
        static_cast<unsigned long long>(space.df_avail) * space.df_sclus * space.df_bsec;
    return bytes >= kSpaceNeeded ? 1 : 0;
}

int Sauve_Repertoire() {
    if (Test_Place_Disque() == 0) {
        dos::File* marker = dos::fopen(kMarker, "w");
        if (marker == nullptr) {
            std::printf("Can't create the file: '%s'", kMarker);
            std::fflush(stdout);
            return kFailed;
        }
        dos::fclose(marker);
        return kMatches;
    }
    // The lowest numbered name that is free; a missing home directory has nothing to move.
    for (int n = 1; n <= kNumberedNames; ++n) {
        const std::string target = std::string(kHome) + "." + std::to_string(n);
        if (dos::rename(kHome, target.c_str()) == 0) {
            return kMoved;
        }
        if (errno == ENOENT) {
            return kMoved;
        }
    }
    return kFailed;
}

int Verifie_Installation() {
    dos::harderr(Erreur_Critique);
    dos::unlink(kMarker);

    const int disk = OpenIdentification("a:");
    if (disk >= 0) {
        const int home = OpenIdentification(kHome);
        if (home >= 0) {
            const bool match = SameIdentification(disk, home) && PresenceRuleHolds();
            dos::close(home);
            dos::close(disk);
            if (match) {
                return kMatches;
            }
        } else {
            dos::close(disk);
        }
    }
    return Sauve_Repertoire();
}

}  // namespace

int setupcheck(int, char*[]) {
    const int code = Verifie_Installation();
    std::fflush(stdout);
    dos::harderr(nullptr);
    return code;
}
