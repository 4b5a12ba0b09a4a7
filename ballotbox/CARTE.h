// The voter card record as both station programs see it: the election check code (JETON),
// the card check and the mark digits of the vote string.
//
// Record layout (printable ASCII, 11 + V characters, V the election's vote-string length):
//   0..4   JETON, the election check code of the election the card was prepared for
//   5      voted flag: '0' written by the validator, '1' by the voting machine
//   6..9   card check: four upper-case hexadecimal digits over positions 10 .. 10 + V
//   10     voter category: 'N' national voter, 'S' foreign voter
//   11..   vote string: per ballot a 2-character list code and the ballot type's mark digits
//
// The ballot box and the voting machine compute JETON and the card check with these same
// functions, so a card prepared by one is accepted by the other.
#pragma once

#include <cstdint>

// Widths of the card record.
inline constexpr int kJetonLength = 5;        // JETON, without its terminating NUL
inline constexpr int kCardHeaderLength = 11;  // JETON, voted flag, card check, category
inline constexpr int kVotedFlagPos = 5;
inline constexpr int kCardCheckPos = 6;
inline constexpr int kCategoryPos = 10;
inline constexpr int kVoteStringPos = 11;

// The longest vote string an election may have. A TESSARIO card reader carries records of at
// most 52 characters (11 + 41); the vote store, the card buffers and the card check's work
// buffer all hold more. Election tables that ask for more are refused where they are loaded.
inline constexpr int kVoteStringMax = 41;

// The card check copies the category, the vote string and a NUL into a work buffer of this
// size, so it serves vote strings of at most kCardCheckBuffer - 2 characters.
inline constexpr int kCardCheckBuffer = 70;

// One entry of a ballot type table: defined flag (1 or 0), positions per list (the list head
// included) and mark digits per list on the card (positions / 4, rounded up).
struct BallotType {
    int16_t defined;
    int16_t positions;
    int16_t digits;
};

// Writes the 5-character election check code of a 15-character election identifier, and a
// NUL, into jeton (6 bytes). Fields of the identifier (characters 3-5, 6-7, 8, 9-10 day,
// 11-12 month, 13-14 year) are read as signed decimal numbers and mapped modulo 35 onto the
// token alphabet; a field that reads as a negative number maps to its non-negative
// remainder, so every symbol comes from the alphabet.
void Calcul_Jeton(const char* electionId, char* jeton);

// Copies card positions 0 to 4 into out (6 bytes) and ends it with a NUL.
void Recupere_Jeton(const char* card, char* out);

// Copies the 5 characters of jeton to card positions 0 to 4; writes no NUL.
void Encode_Jeton(char* card, const char* jeton);

// The card check over the voteLength + 1 characters that start at data + offset (category and
// vote string): their 8-byte MAC under the card-check key, folded into two bytes and written as
// four upper-case hexadecimal digits and a NUL into out5. Characters after a NUL in the data
// count as zero bytes; nothing past it is read. Returns 0, or a negative code with out5 empty:
// -1 for a voteLength outside 0 .. kCardCheckBuffer - 2 or a negative offset, else the MAC's.
int CardCheck(char* out5, const char* data, int offset, int voteLength, const unsigned char* key16);

// Mark digits: digit k of a list covers positions 4k .. 4k + 3, position 4k in bit 3 (value
// 8). '1'-'9' and 'A'-'F' carry marks; every other character (lower case included) none.
int MarkDigitValue(char digit);
char MarkDigitChar(int nibble);

// A fixed-width decimal field as the election tables hold them: leading blanks skipped,
// digits up to the first non-digit, no digit giving 0. Reads at most width characters and
// stops at a NUL.
int ReadDecimal(const char* text, int width);
