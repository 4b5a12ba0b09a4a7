#include "PCURNE.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "ERREUR.h"
#include "URNE.h"
#include "VOTE.h"
#include "dosfile.h"
#include "pc.h"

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
        default:
            return "table too long";
    }
}

[[noreturn]] void Refuse(const char* path, const char* reason) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "Election table %s refused (%s) in Lit_Fichier_PCC function.\nFile source: %s\n",
                  path, reason, kModule);
    Erreur(line);
    Affiche_Messages(3, 7);
    Boucle_Erreur();
}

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
    char id[16] = {};
    const size_t got = dos::fread(id, 1, 15, f);
    dos::fclose(f);
    if (got < 15) {
        return 9;
    }
    std::memcpy(JETON_ETENDU, id, 16);
    return 0;
}

TableFault Verifie_Table(const char* text) {
    FieldReader r(text);
    r.Skip(15);
    r.Skip(15);
    const int ballots = r.Field(1);
    if (ballots > kMaxBallots) {
        return kTableTooManyBallots;
    }
    if (ballots < 1 && !r.Short()) {
        return kTableNoBallots;  // "0", a blank or a letter
    }
    int voteLength = 0;
    for (int j = 0; j < ballots; ++j) {
        const int type = r.Field(1);
        const int lists = r.Field(2);
        if (r.Short()) {
            return kTableTruncated;
        }
        if (!TypeDefined(type)) {
            return kTableUndefinedType;
        }
        voteLength += 2 + cfgS[type].digits;
        for (int l = 0; l < lists; ++l) {
            const int e = r.Field(3);
            const int s = r.Field(2);
            if (r.Short()) {
                return kTableTruncated;
            }
            if (1 + e + s > cfgS[type].positions || e + s > kCandidateCounters) {
                return kTableTooManyPositions;
            }
        }
    }
    if (r.Short()) {
        return kTableTruncated;
    }
    if (voteLength > kVoteStringMax) {
        return kTableVoteTooLong;
    }
    return kTableOk;
}

void Initialise_Variables(const char* text) {
    FieldReader r(text);
    GLOBAL_STR = 0;
    SW_STR = 0;
    C_VOTE_MAX_BYTE = 0;
    FreeLists();
    std::memset(JETON_ETENDU, 0, sizeof JETON_ETENDU);
    std::strncpy(JETON_ETENDU, text, 15);
    r.Skip(15);
    r.Skip(15);
    NOMBRE_SCRUTIN = static_cast<int16_t>(std::min(r.Field(1), kMaxBallots));
    for (int j = 0; j < NOMBRE_SCRUTIN; ++j) {
        const int type = r.Field(1);
        TYPE_SCRUTIN[j] = static_cast<int16_t>(type);
        if (TypeDefined(type)) {
            C_VOTE_MAX_BYTE = static_cast<int16_t>(C_VOTE_MAX_BYTE + 2 + cfgS[type].digits);
        }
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
    date.year = static_cast<unsigned short>(year < 80 ? 2000 + year : 1900 + year);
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
    if (length > kMaxTableBytes) {
        dos::fclose(f);
        Refuse(path, "table too long");
    }
    delete[] Buffer_Par;
    Buffer_Par = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (Buffer_Par == nullptr) {
        dos::fclose(f);
        return 5;
    }
    const size_t got = dos::fread(Buffer_Par, 1, static_cast<size_t>(length), f);
    dos::fclose(f);
    Buffer_Par[got] = 0;
    if (got == 0) {
        return 9;
    }
    char* filtered = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (filtered == nullptr) {
        return 5;
    }
    size_t n = 0;
    for (size_t i = 0; i < got && Buffer_Par[i] != 0; ++i) {
        const unsigned char c = static_cast<unsigned char>(Buffer_Par[i]);
        if (c >= 14 && c <= 127) {
            filtered[n++] = static_cast<char>(c);
        }
    }
    filtered[n] = 0;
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
    const char* p = szVoteContent + 5;
    const char* end = szVoteContent + std::strlen(szVoteContent);
    for (int j = 0; j < NOMBRE_SCRUTIN; ++j) {
        const int have =
            static_cast<int>(std::min<std::ptrdiff_t>(2, std::max<std::ptrdiff_t>(0, end - p)));
        const int code = have > 0 ? ReadDecimal(p, have) : 0;
        if (code < 98 && (code > scrutin[j].NbListes || code < 0)) {
            return 1;
        }
        const int type = TYPE_SCRUTIN[j];
        p += 2 + (TypeDefined(type) ? cfgS[type].digits : 0);
    }
    return 0;
}
