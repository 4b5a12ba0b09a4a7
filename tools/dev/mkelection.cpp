// mkelection: development tool that makes election material for tests and demonstrations.
//
//   mkelection DESCRIPTION OUTDIR [--seed N] [--keys FILE]
//       writes election diskette n of the described election into OUTDIR/n for every result
//       diskette number; --seed draws keys and IVs repeatably; --keys writes the MAC key,
//       the data key and the access code into FILE (test material only)
//   mkelection --pctype TYPE FILE
//       writes the hardware-description file (e.g. station/c/PcType.dat) of a PC type 0..8
//   mkelection --card DESCRIPTION FILE [N|S [VOTE]]
//       writes a card record: the validator's empty record, or with VOTE a voted record
//   mkelection --tally DESCRIPTION TABLE
//       prints the tally of a result table as tableopen deciphers it
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "cards.h"
#include "diskette.h"
#include "election.h"
#include "tally.h"

namespace {

// Usage prints this on stderr with exit code 2. Modes that reject a value with their own message
// return 1, so a calling script can tell a wrong command line from a failed job.
constexpr char kUsage[] =
    "usage: mkelection DESCRIPTION OUTDIR [--seed N] [--keys FILE]\n"
    "       mkelection --pctype TYPE FILE\n"
    "       mkelection --card DESCRIPTION FILE [N|S [VOTE]]\n"
    "       mkelection --tally DESCRIPTION TABLE\n"
    "VOTE: one item per ballot, separated by ';': LIST[:POSITION,...] (position 0 is the list\n"
    "      head), blank, or none (ballot not offered); e.g. \"2:0,3;blank\"\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// False means the file could not be opened. An empty file still succeeds with an empty text.
bool ReadText(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

bool WriteBytes(const char* path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk shows in the stream state tested next. A failed
    // open leaves its error there too, so one test covers both.
    out.close();
    return static_cast<bool>(out);
}

bool Load(const char* path, mkelection::Election& election) {
    std::string text;
    if (!ReadText(path, text)) {
        std::fprintf(stderr, "mkelection: cannot read %s\n", path);
        return false;
    }
    std::string error;
    if (!mkelection::ParseElection(text, election, error)) {
        std::fprintf(stderr, "mkelection: %s: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

std::string Hex(const mkelection::Key& key) {
    std::string out;
    // Two digits and the terminating null: a byte is at most 255, and %02X pads a small one, so 10
    // becomes "0A". A 16-byte key therefore gives exactly 32 digits.
    char two[3];
    for (unsigned char b : key) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

int PcType(int argc, char* argv[]) {
    if (argc != 4) {
        return Usage();
    }
    char* end = nullptr;
    const long type = std::strtol(argv[2], &end, 10);
    std::string record;
    // The rest of the argument must be empty, so "8x" is refused. The range is tested on the long
    // before the cast, so a huge number cannot wrap into 0 to 8.
    if (*end != 0 || type < 0 || type > 8 || !mkelection::PcTypeRecord(int(type), 0, 0, record)) {
        std::fputs("mkelection: a PC type is 0 to 8\n", stderr);
        return 1;
    }
    if (!WriteBytes(argv[3], record)) {
        std::fprintf(stderr, "mkelection: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

int Card(int argc, char* argv[]) {
    if (argc < 4 || argc > 6) {
        return Usage();
    }
    mkelection::Election election;
    if (!Load(argv[2], election)) {
        return 1;
    }
    const char category = argc >= 5 ? argv[4][0] : 'N';
    // The second character must be the terminator, so "NS" is refused. An empty argument already
    // fails the first test, and the character after its terminator is not read.
    if ((category != 'N' && category != 'S') || (argc >= 5 && argv[4][1] != 0)) {
        std::fputs("mkelection: the voter category is N or S\n", stderr);
        return 1;
    }
    std::string record;
    std::string error;
    // VOTE is recognised by its place alone, so the category must be written out before it, even
    // when it is N.
    if (argc == 6) {
        std::vector<mkelection::BallotVote> votes;
        if (!mkelection::ParseVote(election, argv[5], votes, error) ||
            !mkelection::VotedCard(election, category, votes, record, error)) {
            std::fprintf(stderr, "mkelection: %s\n", error.c_str());
            return 1;
        }
    } else {
        record = mkelection::BlankCard(election, category);
    }
    if (!WriteBytes(argv[3], record)) {
        std::fprintf(stderr, "mkelection: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

int Tally(int argc, char* argv[]) {
    if (argc != 4) {
        return Usage();
    }
    mkelection::Election election;
    if (!Load(argv[2], election)) {
        return 1;
    }
    std::string table;
    // The table must be deciphered already, since no key is asked for here.
    if (!ReadText(argv[3], table)) {
        std::fprintf(stderr, "mkelection: cannot read %s\n", argv[3]);
        return 1;
    }
    mkelection::ResultCounts counts;
    std::string error;
    if (!mkelection::ParseResultTable(election, table, counts, error)) {
        std::fprintf(stderr, "mkelection: %s: %s\n", argv[3], error.c_str());
        return 1;
    }
    std::fputs(mkelection::PrintTally(election, counts).c_str(), stdout);
    return 0;
}

int Diskettes(int argc, char* argv[]) {
    if (argc < 3) {
        return Usage();
    }
    // A flag of its own, because 0 is a valid seed and cannot stand for "no seed given".
    bool seeded = false;
    unsigned long long seed = 0;
    const char* keysFile = nullptr;
    for (int i = 3; i < argc; ++i) {
        // An option given last, without its value, fails the i + 1 test and ends in Usage. The ++i
        // below consumes the value so that the loop does not take it for an option.
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            char* end = nullptr;
            seed = std::strtoull(argv[++i], &end, 10);
            if (*end != 0) {
                return Usage();
            }
            seeded = true;
        } else if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) {
            keysFile = argv[++i];
        } else {
            return Usage();
        }
    }
    mkelection::Election election;
    if (!Load(argv[1], election)) {
        return 1;
    }
    const mkelection::KeyMaterial keys = mkelection::MakeKeys(election, seeded, seed);
    std::string error;
    if (!mkelection::WriteDiskettes(election, keys, argv[2], error)) {
        std::fprintf(stderr, "mkelection: %s\n", error.c_str());
        return 1;
    }
    // The key file is written only once the diskettes are, from the same key material. Count in
    // stationrun looks up "mac-key: " and "data-key: " and takes the 32 characters after each, so
    // labels, the single space and the digit count must stay as they are.
    if (keysFile != nullptr &&
        !WriteBytes(keysFile, "access-code: " + election.accessCode + "\nmac-key: " +
                                  Hex(keys.macKey) + "\ndata-key: " + Hex(keys.dataKey) + "\n")) {
        std::fprintf(stderr, "mkelection: cannot write %s\n", keysFile);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc >= 2 && std::strcmp(argv[1], "--pctype") == 0) {
        return PcType(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--card") == 0) {
        return Card(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--tally") == 0) {
        return Tally(argc, argv);
    }
    // The mode words must be tested before this line, which turns away whatever else starts with a
    // dash. The argc test comes first because argv[1] may be null.
    if (argc < 3 || argv[1][0] == '-') {
        return Usage();
    }
    return Diskettes(argc, argv);
}
