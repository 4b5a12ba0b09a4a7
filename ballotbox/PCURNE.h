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
// the store or the card check carry, a table that ends before its last field, a table longer
// than the 1024 bytes that are copied to the hard disk and kept in the vote store, or one whose
// result table TABLE.URN would be longer than the result buffers carry whole (24000 bytes).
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
    kTableResultTooLong,   // TABLE.URN would not fit the result buffers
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

// ---------------------------------------------------------------- the tally and TABLE.URN
//
// TABLE.URN (text; CR LF after the identifier, no final line end): the identifier, then per
// ballot, per list: list votes, head-only votes, effective-only votes and one count per
// effective candidate ("%4d" each), then "--------", the ballot's blank and no-choice votes;
// then the national voters (all votes with one ballot), the foreign voters, all votes ("%4d"),
// the sum of the list fields ("%8ld"), a blank and the check field ("%5d").

// Bytes of the loaded election's result table as it is on the disk.
long Taille_Table_PCC();
inline constexpr long kResultTableMax = 24000;

// Adds one ballot of one vote: kind 0 no choice, 1 blank, 2 a vote for list listCode (its marks
// in Table_VM), 3 not counted.
void Additione_Vote_Multiple(int ballot, int listCode, int kind);
// Writes the result table from the counters: 0, 7 when the file cannot be created, 8 when a
// field was not written whole.
int Ecrit_Table_PCC(const char* path);
// Counts every stored vote into the counters and writes the result table to path (retried
// after a key while it cannot be written): 0, or -1 when the store was lost during counting
// (nothing is written). A stored vote whose card check fails is a fatal stop.
int Transfert_Table_PCC(const char* path);
