// The election table URNE.TBL: the shape of the election (ballots, their types and lists, each
// list's candidates and substitutes), the election date, and the check of a vote against it.
//
// URNE.TBL is a text made outside the system. Its reader drops every byte of 13 or less or of
// 128 or more, then reads fixed-width decimal fields: the identifier (15), 15 unused
// characters, the number of ballots (1), then per ballot its type (1) and number of lists (2),
// and per list its effective candidates (3) and substitutes (2).
//
// A table the box cannot carry is refused where it is loaded, with a log line and a fatal
// stop: no ballots or more than 5, an impossible election date, an undefined ballot type, a list
// with more positions than its type (or the list record) holds, a vote string longer than the card,
// the store or the card check carry, a table that ends before its last field, or a table longer
// than the 1024 bytes that are copied to the hard disk and kept in the vote store.
#pragma once

#include <cstdint>

inline constexpr int kMaxBallots = 5;
inline constexpr int kCandidateCounters = 90;
inline constexpr int kMaxTableBytes = 1024;

// One list of a ballot: its candidates and substitutes and its counters (counter i belongs to
// position i + 1).
struct s_Liste {
    int16_t Effectifs;
    int16_t Suppleants;
    int16_t Candidat[kCandidateCounters];
    int16_t Vote_Effectifs;
    int16_t Vote_Suppleants;
    int16_t Vote_Tete;
    int16_t Vote_Liste;
};

// One ballot: its lists, blank votes (list code 99) and no-choice votes (list code 0).
struct s_Scrutin {
    int16_t NbListes;
    int16_t Blanc;
    int16_t Nul;
    s_Liste* Listes;
};

extern int16_t NOMBRE_SCRUTIN;
extern int16_t TYPE_SCRUTIN[kMaxBallots];
extern s_Scrutin scrutin[kMaxBallots];
// 'N' for one ballot, 'P' for several.
extern char MULTI_ELEC;
// 1 when there are several ballots and one of them is of type 6 (foreign voters vote).
extern int16_t SW_STR;
extern int16_t GLOBAL_STR;
// Number of result diskettes: 3 for one ballot, 4 for more.
extern int16_t iMAXDISK;
// The table's bytes as read (before filtering), NUL-terminated; kept for the vote store.
extern char* Buffer_Par;
// Marks of one ballot of the vote being counted, '0' / '1' by position.
extern char Table_VM[100];

// Reads the first 15 characters of the file into JETON_ETENDU: 0, 6 when the file cannot be
// opened, 9 when fewer than 15 characters could be read.
int Lit_Fichier_ARR(const char* path);
// Reads the whole election table, keeps its bytes in Buffer_Par, sets the date and the
// election state: 0, 6 when the file cannot be opened, 9 when nothing can be read, 5 when
// memory runs out. A table the box cannot carry is a fatal stop.
int Lit_Fichier_PCC(const char* path);

// Why a filtered table cannot be carried; 0 when it can.
enum TableFault {
    kTableOk = 0,
    kTableTooManyBallots,
    kTableUndefinedType,
    kTableTooManyPositions,
    kTableVoteTooLong,
    kTableTruncated,
    kTableNoBallots,       // a ballot count of 0, a blank or a letter
    kTableImpossibleDate,  // found by Initialise_Date, which the DOS clock refuses
};
// Checks a filtered table without changing the election state.
TableFault Verifie_Table(const char* text);
// Parses a filtered table (checked with Verifie_Table) into the election state.
void Initialise_Variables(const char* text);
// Sets the program's DOS date from characters 9 to 14 (ddmmyy; years below 80 are 20yy) and
// its time to 08:00:00: 0, or -1 for a date the clock refuses (nothing is set then).
int Initialise_Date(const char* text);
// 0 when the vote in szVoteContent fits the election, 1 when a list code is out of range.
int Verifie_E_Vote();
