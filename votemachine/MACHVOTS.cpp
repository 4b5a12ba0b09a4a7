/*
 * Loads the election tables at start-up and, later, the candidates of one list at a time.
 * Lit_Fichier_Machvots walks the ballot groups, and for each group Lit_Listes takes the next lines
 * of the list file, so both files must describe the ballots in the same order. While the lists are
 * read, a running byte offset is stored with each of them; Lit_Candidats seeks to that offset for
 * the list on screen. A failed load empties the ballot and list tables.
 */
#include "MACHVOTS.h"

#include <cstdio>
#include <cstring>

#include "LAYOUT.h"

// For types 1 to 7 the third number is the second divided by 4, rounded up: 29 gives 8, 40 gives
// 10, 89 gives 23. A changed row should keep that relation.
const BallotType cfgS[10] = {
    {0, 0, 0},  {1, 29, 8},  {1, 46, 12}, {1, 40, 10}, {1, 89, 23},
    {1, 32, 8}, {1, 56, 14}, {1, 13, 4},  {0, 0, 0},   {0, 0, 0},
};

char JETON_ETENDU[16];
char JETON[6];
int16_t NB_SCRUTINS;
int16_t LONGUEUR_VOTE;
int16_t LONGUEUR_CARTE = kCardHeaderLength;
BallotRecord SCRUTINS[kMaxBallots];
int16_t NB_LISTES[kMaxBallots];
ListRecord LISTES[kMaxBallots][kMaxLists];
signed char NB_EFFECTIFS[kMaxBallots][kMaxLists];
signed char NB_SUPPLEANTS[kMaxBallots][kMaxLists];
CandidateRecord CANDIDATS[kMaxPositions];
int16_t NB_CANDIDATS;

namespace {

// Room for 34 characters, the line end and the NUL.
constexpr int kListLineBuffer = 36;
constexpr int kListLineMax = 34;  // characters before the line end
constexpr int kCandidateLineMax = 79;

// Byte offset in machvotc.tbl of the next list's candidate lines.
long candidateOffset = 0;

int Fail(int code, const char** fatalText) {
    if (fatalText != nullptr) {
        switch (code) {
            case kMachvotsError:
                *fatalText = "Machvots.tbl FILE ERROR";
                break;
            case kMachvotlError:
                *fatalText = "Machvotl.tbl FILE ERROR";
                break;
            default:
                *fatalText = "MACHVOTC FILE ERROR";
                break;
        }
    }
    return code;
}

// Reads one line into buf (zeroed first, so that columns past a short line are empty) and
// drops its line end. False when nothing is left or the line has more than max characters.
bool ReadLine(dos::File* file, char* buf, int size, int max) {
    std::memset(buf, 0, static_cast<size_t>(size));
    if (dos::fgets(buf, size, file) == nullptr) {
        return false;
    }
    size_t n = std::strlen(buf);
    if (n > 0 && buf[n - 1] == '\n') {
        buf[--n] = 0;
    }
    // A line that is too long fills the buffer without reaching its line end: with size 36, 35
    // characters are read, more than the 34 allowed, and the line is refused.
    return n <= static_cast<size_t>(max);
}

// Copies a column of the line (the line is zero-filled past its end) and ends it with a NUL.
void Column(char* out, const char* line, int from, int width) {
    std::memcpy(out, line + from, static_cast<size_t>(width));
    out[width] = 0;
}

void CutTrailingSpaces(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') {
        text[--n] = 0;
    }
}

// The candidate screen can draw every list of the ballot with the geometry its field N
// chooses (from N - 1): one exists, and each list's boxes fit the screen without overlap.
// What it cannot draw is named on the console, since the start-up then stops.
bool ScreenFits(int ballot) {
    // Needs the ballot's record, NB_LISTES and the counts set by Lit_Listes, so it can run only
    // after them.
    const int field = ReadDecimal(SCRUTINS[ballot].layout, 2);
    layout::CandidateGeometry geometry{};
    if (!layout::CandidateGeometryFor(field - 1, geometry)) {
        std::printf("Ballot %d: its screen field %d chooses no candidate screen\n", ballot + 1,
                    field);
        return false;
    }
    // Stops one short of NB_LISTES because the last entry is the blank vote, which has no
    // candidates to draw.
    for (int j = 0; j + 1 < NB_LISTES[ballot]; ++j) {
        const int e = NB_EFFECTIFS[ballot][j];
        const int s = NB_SUPPLEANTS[ballot][j];
        if (!layout::PlanFits(layout::PlanCandidates(geometry, e, s), geometry)) {
            std::printf(
                "Ballot %d, list %d \"%s\": %d candidates and %d substitutes do not fit the "
                "candidate screen of field %d\n",
                ballot + 1, j + 1, LISTES[ballot][j].name, e, s, field);
            return false;
        }
    }
    return true;
}

// Three digits can give 999, beyond a signed char. Lists that pass the positions check hold at
// most 88 people (89 less the head), so the cap matters only for the blank entry, whose counts are
// not checked.
signed char SignedByte(int value) {
    return static_cast<signed char>(value > 127 ? 127 : value);
}

// JETON_ETENDU, JETON and the candidates on screen are not reset here.
void ClearTables() {
    NB_SCRUTINS = 0;
    LONGUEUR_VOTE = 0;
    LONGUEUR_CARTE = kCardHeaderLength;
    std::memset(SCRUTINS, 0, sizeof SCRUTINS);
    std::memset(NB_LISTES, 0, sizeof NB_LISTES);
    std::memset(LISTES, 0, sizeof LISTES);
    std::memset(NB_EFFECTIFS, 0, sizeof NB_EFFECTIFS);
    std::memset(NB_SUPPLEANTS, 0, sizeof NB_SUPPLEANTS);
}

// Reads the ballot groups; returns 0 or an error code.
int ReadBallots(dos::File* ballots, dos::File* lists) {
    int voteLength = 0;
    char group[8];
    // Fewer than 8 bytes left, such as a last line end, finish the loop without an error; a full
    // group beyond kMaxBallots is refused.
    while (dos::fread(group, 1, sizeof group, ballots) == sizeof group) {
        const int k = NB_SCRUTINS;
        if (k == kMaxBallots) {
            return kMachvotsError;
        }
        if (group[5] < '0' || group[5] > '9') {
            return kMachvotsError;
        }
        const int type = group[5] - '0';
        const int entries = ReadDecimal(group + 6, 2);
        if (entries < 1 || entries > kMaxListEntries) {
            return kMachvotsError;
        }
        // Each ballot adds two characters and its type's digits: a type 1 and a type 4 ballot give
        // (2 + 8) + (2 + 23) = 35.
        voteLength += 2 + cfgS[type].digits;
        if (voteLength > kVoteStringMax) {
            return kMachvotsError;
        }
        BallotRecord& ballot = SCRUTINS[k];
        ballot.lead = group[0];
        Column(ballot.layout, group, 1, 2);
        Column(ballot.reserved, group, 3, 2);
        ballot.typeChar = group[5];
        ballot.type = static_cast<int16_t>(type);
        Column(ballot.entries, group, 6, 2);
        NB_LISTES[k] = static_cast<int16_t>(entries);
        NB_SCRUTINS = static_cast<int16_t>(k + 1);
        // The type and layout stored above must be in place first: Lit_Listes takes the allowed
        // positions from the type, ScreenFits the geometry from the layout.
        if (Lit_Listes(lists, entries, k) < 0) {
            return kMachvotlError;
        }
        if (!ScreenFits(k)) {
            return kMachvotsError;
        }
    }
    LONGUEUR_VOTE = static_cast<int16_t>(voteLength);
    LONGUEUR_CARTE = static_cast<int16_t>(voteLength + kCardHeaderLength);
    return 0;
}

}  // namespace

int Lit_Fichier_Machvots(const char** fatalText) {
    ClearTables();
    // Must go back to 0 with each load, since Lit_Listes only ever adds to it, across all ballots.
    candidateOffset = 0;
    dos::File* ballots = dos::fopen("machvots.tbl", "r");
    if (ballots == nullptr) {
        return Fail(kMachvotsError, fatalText);
    }
    dos::File* lists = dos::fopen("machvotl.tbl", "r");
    if (lists == nullptr) {
        dos::fclose(ballots);
        return Fail(kMachvotlError, fatalText);
    }
    char header[16];
    // Holds if the header turns out short, so that case shares the closing and clearing below.
    int result = kMachvotsError;
    if (dos::fread(header, 1, sizeof header, ballots) == sizeof header) {
        std::memcpy(JETON_ETENDU, header, 15);
        JETON_ETENDU[15] = 0;
        Calcul_Jeton(JETON_ETENDU, JETON);
        result = ReadBallots(ballots, lists);
    }
    dos::fclose(lists);
    dos::fclose(ballots);
    if (result < 0) {
        ClearTables();
        return Fail(result, fatalText);
    }
    return 0;
}

int Lit_Listes(dos::File* file, int count, int ballot) {
    if (ballot < 0 || ballot >= kMaxBallots || count < 0 || count > kMaxLists) {
        return kMachvotlError;
    }
    const int type = SCRUTINS[ballot].type;
    if (type < 0 || type > 9) {
        return kMachvotlError;
    }
    const int positions = cfgS[type].positions;
    for (int i = 0; i < count; ++i) {
        char line[kListLineBuffer];
        if (!ReadLine(file, line, sizeof line, kListLineMax)) {
            return kMachvotlError;
        }
        // Checked before the offset is stored: a seventh digit would be cut off below and send
        // Lit_Candidats to the wrong place.
        if (candidateOffset > kMaxCandidateOffset) {
            return kMachvotlError;
        }
        ListRecord& list = LISTES[ballot][i];
        std::memset(&list, 0, sizeof list);
        char offset[24] = {0};
        std::snprintf(offset, sizeof offset, "%ld", candidateOffset);
        std::memcpy(list.offset, offset, sizeof list.offset - 1);  // at most 6 digits
        // Copied without a terminating NUL, so lead must not be used as a string.
        std::memcpy(list.lead, line, 2);
        Column(list.number, line, 2, 2);
        if (list.number[0] == '0') {
            list.number[0] = ' ';
        }
        Column(list.name, line, 4, 25);
        CutTrailingSpaces(list.name);
        Column(list.effective, line, 29, 3);
        Column(list.substitutes, line, 32, 2);
        const int e = ReadDecimal(list.effective, 3);
        const int s = ReadDecimal(list.substitutes, 2);
        // The blank vote is known by its place alone, as the last of the count lines.
        const bool blankEntry = i == count - 1;
        // A list holds its head, E candidates and S substitutes; the blank-vote entry holds
        // none and is never chosen.
        if (!blankEntry && (1 + e + s > positions || 1 + e + s > kMaxPositions)) {
            return kMachvotlError;
        }
        NB_EFFECTIFS[ballot][i] = SignedByte(e);
        NB_SUPPLEANTS[ballot][i] = SignedByte(s);
        if (!blankEntry) {
            // With 10 candidates and 2 substitutes the next list starts 12 * 81 = 972 bytes
            // further on. This holds only if every candidate line takes exactly 81 bytes. The
            // blank entry adds nothing, so the next ballot's first list gets the same offset.
            candidateOffset += static_cast<long>(e + s) * kCandidateLineBytes;
        }
    }
    return 0;
}

int Lit_Candidats(const char** fatalText) {
    // Emptied before any check, so a failure cannot leave the previous list's candidates behind.
    std::memset(CANDIDATS, 0, sizeof CANDIDATS);
    NB_CANDIDATS = 0;
    const int b = SCRUTIN_COURANT;
    const int l = LISTE_COURANTE;
    if (b < 0 || b >= NB_SCRUTINS || l < 0 || l >= NB_LISTES[b]) {
        return Fail(kMachvotcError, fatalText);
    }
    const long offset = ReadDecimal(LISTES[b][l].offset, 6);
    const int count = NB_EFFECTIFS[b][l] + NB_SUPPLEANTS[b][l];
    // The list head takes a position but has no line in the file, hence one less than
    // kMaxPositions.
    if (count < 0 || count > kMaxPositions - 1) {
        return Fail(kMachvotcError, fatalText);
    }
    dos::File* file = dos::fopen("machvotc.tbl", "r");
    if (file == nullptr) {
        return Fail(kMachvotcError, fatalText);
    }
    // A failed seek makes result negative, which skips the loop and goes straight to the closing.
    int result = dos::fseek(file, offset, SEEK_SET) == 0 ? count : kMachvotcError;
    for (int i = 0; i < count && result >= 0; ++i) {
        char line[kCandidateLineBytes];
        if (!ReadLine(file, line, sizeof line, kCandidateLineMax)) {
            result = kMachvotcError;
            break;
        }
        CandidateRecord& candidate = CANDIDATS[i];
        candidate.lead = line[0];
        Column(candidate.number, line, 1, 2);
        Column(candidate.name1, line, 3, 25);
        Column(candidate.name2, line, 28, 25);
        Column(candidate.name3, line, 53, 25);
        CutTrailingSpaces(candidate.name1);
        CutTrailingSpaces(candidate.name2);
        CutTrailingSpaces(candidate.name3);
        candidate.kind = line[78];
    }
    dos::fclose(file);
    if (result < 0) {
        std::memset(CANDIDATS, 0, sizeof CANDIDATS);
        return Fail(result, fatalText);
    }
    // Set only once all lines are read; until then the count stays 0.
    NB_CANDIDATS = static_cast<int16_t>(count);
    return count;
}
