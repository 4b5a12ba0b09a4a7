/*
 * Turns the election table's text into global election state, checks a vote against it, and counts
 * the stored votes into the result table. Lit_Fichier_PCC filters the text, has Verifie_Table
 * judge it, sets the clock, then lets Initialise_Variables fill NOMBRE_SCRUTIN, TYPE_SCRUTIN and
 * scrutin. Verifie_E_Vote and the tally read that state, so a table must be loaded first.
 * Transfert_Table_PCC deciphers each stored vote, spreads a ballot's marks into Table_VM for
 * Additione_Vote_Multiple, and ends with Ecrit_Table_PCC.
 */
#include "PCURNE.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "ERREUR.h"
#include "STORE.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "dosfile.h"
#include "liburne.h"
#include "pc.h"
#include "sysconst.h"

int16_t NOMBRE_SCRUTIN;
int16_t TYPE_SCRUTIN[kMaxBallots];
s_Scrutin scrutin[kMaxBallots];
char MULTI_ELEC;
int16_t SW_STR;
int16_t GLOBAL_STR;
int16_t iMAXDISK;
char* Buffer_Par;
char Table_VM[100];

// The card transcoding of the TESSARIO reader is the narrowest carrier of a vote string; the
// vote store's slots and the card check's work buffer hold more.
static_assert(kVoteStringMax <= 57, "a vote record must fit the vote store's slots");
static_assert(kVoteStringMax <= kCardCheckBuffer - 2, "the card check must hold the vote");

namespace {

constexpr const char* kModule = "PCURNE";

// Fixed-width fields read one after another, never past the end of the text.
class FieldReader {
  public:
    explicit FieldReader(const char* text) : p_(text), end_(text + std::strlen(text)) {}
    // A field cut by the end of the text yields what is left of it, or 0 when nothing is left, and
    // sets short_ for good. With one character left, Field(2) converts that one and advances by
    // one. Because the flag sticks, a caller can read several fields and test Short() once.
    int Field(int width) {
        const int have = static_cast<int>(std::min<std::ptrdiff_t>(width, end_ - p_));
        if (have < width) {
            short_ = true;
        }
        const int value = have > 0 ? ReadDecimal(p_, have) : 0;
        p_ += have;
        return value;
    }
    void Skip(int width) {
        const std::ptrdiff_t have = std::min<std::ptrdiff_t>(width, end_ - p_);
        short_ = short_ || have < width;
        p_ += have;
    }
    bool Short() const { return short_; }

  private:
    const char* p_;
    const char* end_;
    bool short_ = false;
};

// The range test comes first so that cfgS is not indexed outside 0 to 9.
bool TypeDefined(int type) {
    return type >= 0 && type <= 9 && cfgS[type].defined == 1;
}

const char* FaultText(TableFault fault) {
    switch (fault) {
        case kTableTooManyBallots:
            return "too many ballots";
        case kTableUndefinedType:
            return "undefined ballot type";
        case kTableTooManyPositions:
            return "too many candidates in a list";
        case kTableVoteTooLong:
            return "vote string too long";
        case kTableTruncated:
            return "table too short";
        case kTableNoBallots:
            return "no ballots";
        case kTableImpossibleDate:
            return "impossible date";
        case kTableResultTooLong:
            return "result table too long";
        default:
            return "table too long";
    }
}

// Does not return, so callers must free what they own before the call.
[[noreturn]] void Refuse(const char* path, const char* reason) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "Election table %s refused (%s) in Lit_Fichier_PCC function.\nFile source: %s\n",
                  path, reason, kModule);
    Erreur(line);
    Affiche_Messages(3, 7);
    Boucle_Erreur();
}

// Sizes of the result table's parts: the identifier and its line end with the trailer; each
// ballot's separator and blank and no-choice counts; each list's three counts; a count.
constexpr long kResultFixed = 15 + 2 + 4 + 4 + 4 + 8 + 1 + 5;
// One ballot with one list of 3 effective candidates takes 43 fixed + 16 for the ballot + 12 for
// the list + 3 * 4 for the candidates = 83 bytes. The 2 in the fixed part is the CR LF that text
// mode writes for the line end.
constexpr long kResultBallot = 8 + 4 + 4;
constexpr long kResultList = 3 * 4;
constexpr long kResultCount = 4;

// Goes through all kMaxBallots slots, not just NOMBRE_SCRUTIN, so lists left by a larger earlier
// election are freed too. Setting the pointers to null makes a repeated call harmless.
void FreeLists() {
    for (s_Scrutin& s : scrutin) {
        delete[] s.Listes;
        s.Listes = nullptr;
    }
}

}  // namespace

int Lit_Fichier_ARR(const char* path) {
    dos::File* f = dos::fopen(path, "rt");
    if (f == nullptr) {
        return 6;
    }
    // Zero-filled and one longer than the identifier, so the 16-byte copy below brings its
    // terminator along. On a failure JETON_ETENDU keeps its former value.
    char id[16] = {};
    const size_t got = dos::fread(id, 1, 15, f);
    dos::fclose(f);
    if (got < 15) {
        return 9;
    }
    std::memcpy(JETON_ETENDU, id, 16);
    return 0;
}

// Walks the fields in the same order and widths as Initialise_Variables; a change to the format
// has to be made in both.
TableFault Verifie_Table(const char* text) {
    FieldReader r(text);
    r.Skip(15);
    r.Skip(15);
    const int ballots = r.Field(1);
    if (ballots > kMaxBallots) {
        return kTableTooManyBallots;
    }
    // When the text ends before this field, ballots is 0 as well, but that case passes on: the
    // loop runs zero times and the Short() test after it reports a truncated table instead.
    if (ballots < 1 && !r.Short()) {
        return kTableNoBallots;  // "0", a blank or a letter
    }
    int voteLength = 0;
    long resultSize = kResultFixed;
    for (int j = 0; j < ballots; ++j) {
        resultSize += kResultBallot;
        const int type = r.Field(1);
        const int lists = r.Field(2);
        // Tested before the type, since a missing type also reads as 0 and would otherwise be
        // judged as a real one.
        if (r.Short()) {
            return kTableTruncated;
        }
        if (!TypeDefined(type)) {
            return kTableUndefinedType;
        }
        // Each ballot takes a two-digit list code plus its type's mark digits in the vote string,
        // so a type with 10 digits adds 12.
        voteLength += 2 + cfgS[type].digits;
        for (int l = 0; l < lists; ++l) {
            const int e = r.Field(3);
            const int s = r.Field(2);
            if (r.Short()) {
                return kTableTruncated;
            }
            // Position 0 is the head of the list, hence the extra 1. The second limit is the size
            // of Candidat: 60 effective candidates and 31 substitutes make 91, which is refused
            // whatever the type allows.
            if (1 + e + s > cfgS[type].positions || e + s > kCandidateCounters) {
                return kTableTooManyPositions;
            }
            // Substitutes add nothing here because Ecrit_Table_PCC writes no count for them.
            resultSize += kResultList + kResultCount * e;
        }
    }
    if (r.Short()) {
        return kTableTruncated;
    }
    if (voteLength > kVoteStringMax) {
        return kTableVoteTooLong;
    }
    if (resultSize > kResultTableMax) {
        return kTableResultTooLong;
    }
    return kTableOk;
}

void Initialise_Variables(const char* text) {
    FieldReader r(text);
    GLOBAL_STR = 0;
    SW_STR = 0;
    C_VOTE_MAX_BYTE = 0;
    // Must come before the new lists are allocated, or the old arrays would be lost. Ballot slots
    // the new table does not use keep a null pointer.
    FreeLists();
    std::memset(JETON_ETENDU, 0, sizeof JETON_ETENDU);
    std::strncpy(JETON_ETENDU, text, 15);
    r.Skip(15);
    r.Skip(15);
    // The clamp keeps the indexes into TYPE_SCRUTIN and scrutin within their arrays.
    NOMBRE_SCRUTIN = static_cast<int16_t>(std::min(r.Field(1), kMaxBallots));
    for (int j = 0; j < NOMBRE_SCRUTIN; ++j) {
        const int type = r.Field(1);
        TYPE_SCRUTIN[j] = static_cast<int16_t>(type);
        if (TypeDefined(type)) {
            C_VOTE_MAX_BYTE = static_cast<int16_t>(C_VOTE_MAX_BYTE + 2 + cfgS[type].digits);
        }
        // A lone ballot of type 6 leaves SW_STR at 0; the type counts only beside other ballots.
        if (SW_STR == 0 && NOMBRE_SCRUTIN > 1 && type == 6) {
            SW_STR = 1;
        }
        s_Scrutin& s = scrutin[j];
        s.NbListes = static_cast<int16_t>(r.Field(2));
        s.Blanc = 0;
        s.Nul = 0;
        s.Listes = new (std::nothrow) s_Liste[std::max<int>(s.NbListes, 1)];
        if (s.Listes == nullptr) {
            Affiche_Messages(121, 7);
            Boucle_Erreur();
        }
        for (int l = 0; l < s.NbListes; ++l) {
            s_Liste& list = s.Listes[l];
            // The array comes from new without initial values, so this is what starts the counters
            // at zero. It has to precede the two assignments below, which it would wipe.
            std::memset(&list, 0, sizeof list);
            list.Effectifs = static_cast<int16_t>(r.Field(3));
            list.Suppleants = static_cast<int16_t>(r.Field(2));
        }
    }
    MULTI_ELEC = NOMBRE_SCRUTIN == 1 ? 'N' : 'P';
    GLOBAL_STR = SW_STR == 1 ? 1 : 0;
    iMAXDISK = NOMBRE_SCRUTIN == 1 ? 3 : 4;
}

int Initialise_Date(const char* text) {
    if (std::strlen(text) < 15) {
        return -1;
    }
    const int day = ReadDecimal(text + 9, 2);
    const int month = ReadDecimal(text + 11, 2);
    const int year = ReadDecimal(text + 13, 2);
    dos::dosdate_t date{};
    date.day = static_cast<unsigned char>(day);
    date.month = static_cast<unsigned char>(month);
    // The pivot maps the two digits to 1980 to 2079, inside the range a DOS date can hold: "79"
    // gives 2079, "80" gives 1980.
    date.year = static_cast<unsigned short>(year < 80 ? 2000 + year : 1900 + year);
    // The date goes first, so a refused one leaves the time untouched too.
    if (dos::setdate(&date) != 0) {
        return -1;  // an impossible date: the clock is left as it was
    }
    dos::dostime_t time{8, 0, 0, 0};
    dos::settime(&time);
    return 0;
}

int Lit_Fichier_PCC(const char* path) {
    dos::File* f = dos::fopen(path, "rt");
    if (f == nullptr) {
        return 6;
    }
    long length = -1;
    if (dos::fseek(f, 0, SEEK_END) == 0) {
        length = dos::ftell(f);
    }
    if (length <= 0 || dos::fseek(f, 0, SEEK_SET) != 0) {
        dos::fclose(f);
        return 9;
    }
    // Measured on the raw file, before filtering, because it is the raw bytes that are kept in
    // Buffer_Par.
    if (length > kMaxTableBytes) {
        dos::fclose(f);
        Refuse(path, "table too long");
    }
    // The previous table's bytes go here, so a pointer into the old Buffer_Par does not survive a
    // new load.
    delete[] Buffer_Par;
    Buffer_Par = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (Buffer_Par == nullptr) {
        dos::fclose(f);
        return 5;
    }
    const size_t got = dos::fread(Buffer_Par, 1, static_cast<size_t>(length), f);
    dos::fclose(f);
    // Text mode turns CR LF into one character, so got can be smaller than length; the terminator
    // belongs after the bytes really read.
    Buffer_Par[got] = 0;
    if (got == 0) {
        return 9;
    }
    char* filtered = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (filtered == nullptr) {
        return 5;
    }
    size_t n = 0;
    // Copies into a second buffer so that Buffer_Par stays as read. Line ends and tabs are below
    // 14 and drop out, so the table may be broken into lines anywhere; a zero byte ends the text.
    for (size_t i = 0; i < got && Buffer_Par[i] != 0; ++i) {
        const unsigned char c = static_cast<unsigned char>(Buffer_Par[i]);
        if (c >= 14 && c <= 127) {
            filtered[n++] = static_cast<char>(c);
        }
    }
    filtered[n] = 0;
    // Judged before the clock or the election state changes. Initialise_Variables relies on this
    // check and reports no truncated or undefined field itself.
    const TableFault fault = Verifie_Table(filtered);
    if (fault != kTableOk) {
        delete[] filtered;
        Refuse(path, FaultText(fault));
    }
    if (Initialise_Date(filtered) != 0) {
        delete[] filtered;
        Refuse(path, FaultText(kTableImpossibleDate));
    }
    Initialise_Variables(filtered);
    delete[] filtered;
    return 0;
}

int Verifie_E_Vote() {
    // The ballots start at offset 5, after the card check and the voter character, as in
    // Transfert_Table_PCC.
    const char* p = szVoteContent + 5;
    const char* end = szVoteContent + std::strlen(szVoteContent);
    for (int j = 0; j < NOMBRE_SCRUTIN; ++j) {
        // p can step beyond end when the vote is shorter than the election asks; the inner clamp
        // turns the negative distance into 0, and the code then counts as 0.
        const int have =
            static_cast<int>(std::min<std::ptrdiff_t>(2, std::max<std::ptrdiff_t>(0, end - p)));
        const int code = have > 0 ? ReadDecimal(p, have) : 0;
        // Only list codes are judged, not marks. With 12 lists, 0 to 12 pass and 13 to 97 fail,
        // while 98 and 99 pass whatever the number of lists.
        if (code < 98 && (code > scrutin[j].NbListes || code < 0)) {
            return 1;
        }
        const int type = TYPE_SCRUTIN[j];
        p += 2 + (TypeDefined(type) ? cfgS[type].digits : 0);
    }
    return 0;
}

// ---------------------------------------------------------------- the tally and TABLE.URN

long Taille_Table_PCC() {
    // The same sum as in Verifie_Table, taken from the loaded state instead of the text.
    long size = kResultFixed;
    for (int j = 0; j < NOMBRE_SCRUTIN; ++j) {
        size += kResultBallot;
        for (int l = 0; l < scrutin[j].NbListes; ++l) {
            size += kResultList + kResultCount * scrutin[j].Listes[l].Effectifs;
        }
    }
    return size;
}

void Additione_Vote_Multiple(int ballot, int listCode, int kind) {
    if (ballot < 0 || ballot >= NOMBRE_SCRUTIN) {
        return;
    }
    s_Scrutin& s = scrutin[ballot];
    switch (kind) {
        case 0:
            ++s.Nul;
            return;
        case 1:
            ++s.Blanc;
            return;
        case 2:
            break;
        default:
            return;
    }
    // Guards the index listCode - 1; a code outside the ballot's lists changes no counter.
    if (listCode < 1 || listCode > s.NbListes) {
        return;
    }
    s_Liste& list = s.Listes[listCode - 1];
    ++list.Vote_Liste;
    // These flags sort the vote by which kinds of candidate it marks. With 3 effective candidates
    // and 2 substitutes, marks at 1 and 4 raise both candidates' counters but neither
    // Vote_Effectifs nor Vote_Suppleants, because the vote is mixed.
    bool effective = false;
    bool substitute = false;
    const int e = list.Effectifs;
    const int all = list.Effectifs + list.Suppleants;
    // Positions 1 to e are effective candidates and the substitutes follow; position 0, the head,
    // is handled after the loop.
    for (int p = 1; p <= all && p < kCandidateCounters; ++p) {
        if (Table_VM[p] != '1') {
            continue;
        }
        ++list.Candidat[p - 1];
        (p <= e ? effective : substitute) = true;
    }
    if (Table_VM[0] == '1' && !effective && !substitute) {
        ++list.Vote_Tete;
    }
    if (effective && !substitute) {
        ++list.Vote_Effectifs;
    }
    if (substitute && !effective) {
        ++list.Vote_Suppleants;
    }
}

namespace {

// Writes one count of exactly `width` characters; false when it was written short.
bool Field(dos::File* f, long value, int width) {
    // The width selects one of three formats. Another width needs its own format here, or the
    // write would not match the text.
    char text[24];
    std::snprintf(text, sizeof text, width == 8 ? "%8ld" : width == 5 ? "%5ld" : "%4ld", value);
    return dos::fwrite(text, 1, static_cast<size_t>(width), f) == static_cast<size_t>(width);
}

// The check field: Minicodage plus the access code's characters 0, 2, 4 and 6, each read as
// a four-digit number.
long CheckField() {
    // An access code of 12345678 gives 1357. Two four-digit numbers add up to at most 19998, which
    // fits the five-character field.
    const char four[5] = {fullPassword[0], fullPassword[2], fullPassword[4], fullPassword[6], 0};
    return ReadDecimal(sysconst::Minicodage(), 4) + ReadDecimal(four, 4);
}

}  // namespace

int Ecrit_Table_PCC(const char* path) {
    Check_Vote_Counters();
    dos::File* f = dos::fopen(path, "wt");
    if (f == nullptr) {
        return 7;
    }
    // Once a write fails, whole stays false and the remaining fields are skipped, but the file is
    // still closed below.
    bool whole = dos::fwrite(JETON_ETENDU, 1, 15, f) == 15 && dos::fputs("\n", f) >= 0;
    long sum = 0;
    // Only list fields go through here, so blank and no-choice votes stay out of the sum. A single
    // list with 40 votes, 10 head-only, 25 effective-only and candidates at 20 and 12 gives 107.
    auto summed = [&](long value) {
        sum += value;
        return Field(f, value, 4);
    };
    for (int j = 0; j < NOMBRE_SCRUTIN && whole; ++j) {
        const s_Scrutin& s = scrutin[j];
        for (int l = 0; l < s.NbListes && whole; ++l) {
            const s_Liste& list = s.Listes[l];
            whole =
                summed(list.Vote_Liste) && summed(list.Vote_Tete) && summed(list.Vote_Effectifs);
            for (int c = 0; c < list.Effectifs && c < kCandidateCounters && whole; ++c) {
                whole = summed(list.Candidat[c]);
            }
        }
        whole = whole && dos::fwrite("--------", 1, 8, f) == 8 && Field(f, s.Blanc, 4) &&
                Field(f, s.Nul, 4);
    }
    if (whole) {
        const long first = NOMBRE_SCRUTIN > 1 ? *piNOMBRE_NATIO_VOTES1 : *piNOMBRE_VOTES1;
        whole = Field(f, first, 4) && Field(f, *piNOMBRE_STR_VOTES1, 4) &&
                Field(f, *piNOMBRE_VOTES1, 4) && Field(f, sum, 8) &&
                dos::fwrite(" ", 1, 1, f) == 1 && Field(f, CheckField(), 5);
    }
    // Buffered output may fail only at the close, so its result counts like that of a write.
    const int closed = dos::fclose(f);
    return whole && closed == 0 ? 0 : 8;
}

int Transfert_Table_PCC(const char* path) {
    *piNOMBRE_VOTES1 = *piNOMBRE_VOTES2 = *piNOMBRE_VOTES3 = 0;
    Affiche_Message(0, 12);
    const int length = C_VOTE_MAX_BYTE + 5;
    for (int slot = 0; slot < kSlots; ++slot) {
        Light_LED(0x28);
        const int category = Est_Valide_E_Vote(slot);
        // Tested after each slot's look-up and before its answer is used: once the store is lost,
        // the partial count must not reach the result table.
        if (SUPPORT == 'N') {
            break;
        }
        if (category == 0) {
            continue;
        }
        // One byte longer than the content and zero-filled, so the record stays terminated.
        char record[kVoteContentSize + 1] = {};
        Recupere_E_Vote(slot, record, length);
        char key[16];
        Generate_Password(key, slot, 1);
        Encrypt_Decrypt(record, key, static_cast<unsigned>(length));
        // Runs on the deciphered record, so it cannot move above Encrypt_Decrypt. No counter
        // changes for this vote until the comparison has passed.
        Calcul_Crc(record, 4);
        Recupere_Crc(record, 0);
        if (std::strcmp(Crc_Calcul, Crc_Recup) != 0) {
            Affiche_Messages(27, 7);
            Boucle_Erreur();
        }
        ++*piNOMBRE_VOTES1;
        ++*piNOMBRE_VOTES2;
        ++*piNOMBRE_VOTES3;
        const char voter = record[4];
        const char* p = record + 5;
        for (int j = 0; j < NOMBRE_SCRUTIN; ++j) {
            const int type = TYPE_SCRUTIN[j];
            const int digits = TypeDefined(type) ? cfgS[type].digits : 0;
            const int code = ReadDecimal(p, 2);
            int kind = 2;
            // Code 0 is a no-choice vote, except for an 'S' voter on a ballot of a type other than
            // 6 and 8, which is not counted. Code 98 is not counted for any voter.
            if (code == 0) {
                kind = voter == 'S' && type != 6 && type != 8 ? 3 : 0;
            } else if (code == 99) {
                kind = 1;
            } else if (code == 98) {
                kind = 3;
            }
            // Cleared for each ballot, or marks of the previous one would be counted again.
            std::memset(Table_VM, '0', sizeof Table_VM);
            // Each digit carries four positions, highest bit first. A value of 10 (binary 1010) in
            // the second digit, d = 1, marks positions 4 and 6. The bound keeps the last of the
            // four inside Table_VM.
            for (int d = 0; d < digits && 4 * d + 3 < static_cast<int>(sizeof Table_VM); ++d) {
                const int value = MarkDigitValue(p[2 + d]);
                for (int b = 0; b < 4; ++b) {
                    Table_VM[4 * d + b] = (value & (8 >> b)) != 0 ? '1' : '0';
                }
            }
            Additione_Vote_Multiple(j, code, kind);
            // Advances for uncounted ballots as well, since their digits still take room in the
            // record.
            p += 2 + digits;
        }
    }
    if (SUPPORT != 'N') {
        // Each try opens the file with "wt" and so starts from an empty one; the counters are not
        // recounted between tries.
        while (Ecrit_Table_PCC(path) != 0) {
            Affiche_Messages(36, 14);
            Getch(COLOR);
            Affiche(0, "");
            Affiche(1, "");
        }
    }
    Light_LED(0x30);
    return SUPPORT == 'N' ? -1 : 0;
}
