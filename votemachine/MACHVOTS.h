// The voting machine's election tables, three fixed-column text files in the current
// directory:
//   machvots.tbl  election identifier (15), language code (1), then one 8-character group per
//                 ballot: previous line end, N (2; the candidate screen's geometry comes from
//                 N - 1), 2 kept, ballot type (1 digit), number of list entries (2, the
//                 blank-vote entry included)
//   machvotl.tbl  per ballot, one line per list entry, at most 34 characters and the line end:
//                 2 kept, list number (2), name (25), effective candidates E (3), substitutes
//                 S (2); the last entry of each ballot is the blank vote
//   machvotc.tbl  per list entry, its E candidates then its S substitutes, one 79-character
//                 line each (81 bytes with CR LF): 1 kept, number (2), three name lines (25
//                 each), kind (1)
// Tables the machine cannot carry are refused when they are loaded.
#pragma once

#include <cstdint>

#include "CARTE.h"
#include "ETATMACH.h"
#include "dosfile.h"

// The list screen holds at most 14 rows of 3 entries.
inline constexpr int kMaxListEntries = 42;
// A list's candidate lines start at a byte offset kept as decimal text of at most 6 digits.
inline constexpr long kMaxCandidateOffset = 999999;
inline constexpr int kCandidateLineBytes = 81;

// Loader results: 0 or more on success, else one of these, each with its fatal text.
inline constexpr int kMachvotsError = -1;  // "Machvots.tbl FILE ERROR"
inline constexpr int kMachvotlError = -2;  // "Machvotl.tbl FILE ERROR"
inline constexpr int kMachvotcError = -3;  // "MACHVOTC FILE ERROR"

// One ballot's group of machvots.tbl.
struct BallotRecord {
    char lead;         // first character of the group
    char layout[3];    // N, two digits
    char reserved[3];  // group characters 3 and 4
    char typeChar;     // ballot type as read
    int16_t type;      // ballot type as a number
    char entries[3];   // number of list entries as read
};

// One list entry (45 bytes).
struct ListRecord {
    char lead[2];         // the line's first two characters
    char number[3];       // list number as shown, a leading '0' as a space
    char name[26];        // trailing spaces removed
    char effective[4];    // E as read
    char substitutes[3];  // S as read
    char offset[7];       // byte offset of the list's first candidate line in machvotc.tbl
};

// One candidate of the list on screen (83 bytes).
struct CandidateRecord {
    char lead;
    char number[3];
    char name1[26];  // trailing spaces removed
    char name2[26];
    char name3[26];
    char kind;
};

// The voting machine's ballot types: 1 to 7 as in the ballot box; 0, 8 and 9 all zero.
extern const BallotType cfgS[10];

extern char JETON_ETENDU[16];
extern char JETON[6];  // this machine's election check code
extern int16_t NB_SCRUTINS;
extern int16_t LONGUEUR_VOTE;   // V
extern int16_t LONGUEUR_CARTE;  // 11 + V
extern BallotRecord SCRUTINS[kMaxBallots];
extern int16_t NB_LISTES[kMaxBallots];
extern ListRecord LISTES[kMaxBallots][kMaxLists];
extern signed char NB_EFFECTIFS[kMaxBallots][kMaxLists];
extern signed char NB_SUPPLEANTS[kMaxBallots][kMaxLists];
// The candidates of the list on screen (Lit_Candidats).
extern CandidateRecord CANDIDATS[kMaxPositions];
extern int16_t NB_CANDIDATS;

// Reads machvots.tbl and machvotl.tbl into the records above. Returns 0, or kMachvotsError /
// kMachvotlError with the fatal text in *fatalText (when given); the tables are then empty.
// Refused: a missing or short header, more than 3 ballots, a type that is not a digit, 0 or
// more than 42 list entries, a vote string longer than kVoteStringMax, a missing or overlong
// list line, a list whose head, candidates and substitutes exceed its type's positions, a
// candidate offset of more than 6 digits, and a screen field N that chooses no candidate-screen
// geometry or one on which a list of the ballot does not fit (kMachvotsError).
int Lit_Fichier_Machvots(const char** fatalText);

// Reads count list lines of ballot `ballot` (whose type is set) from the open machvotl.tbl
// and advances the running candidate-line offset. Returns 0 or kMachvotlError.
int Lit_Listes(dos::File* file, int count, int ballot);

// Reads the candidate lines of list LISTE_COURANTE of ballot SCRUTIN_COURANT into CANDIDATS.
// Returns the number of candidates, or kMachvotcError with its fatal text (missing file, a
// seek that fails, a missing or overlong line).
int Lit_Candidats(const char** fatalText);
