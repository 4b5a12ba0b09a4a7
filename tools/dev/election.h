// An election as the generator of election material sees it, read from a compact text
// description (see docs/media-tools.md), and checked against what the ballot box and the
// voting machine can carry.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace mkelection {

using Key = std::array<unsigned char, 16>;

struct Candidate {
    std::string lines[3];  // name lines, code page 437, at most 25 characters each
};

struct List {
    std::string name;  // code page 437, at most 25 characters
    std::vector<Candidate> effective;
    std::vector<Candidate> substitutes;
    int positions() const { return 1 + static_cast<int>(effective.size() + substitutes.size()); }
};

struct Ballot {
    int type = 0;  // ballot type 1..7
    std::vector<List> lists;
    int screen = 0;  // the candidate-screen field N the description fixes; 0: ScreenField's
};

// A message text given in the description in place of the placeholder.
struct MessageText {
    char program = 'b';  // 'b' ballot box (MSG_n), 'v' voting machine (message?)
    int language = 1;    // 1 French, 2 Dutch, 3 German
    int number = 0;
    std::string text;  // code page 437
};

struct Election {
    std::string district = "000";  // identifier characters 0-2
    std::string canton = "000";    // characters 3-5
    std::string station = "000";   // characters 6-8, the polling station
    int day = 1;
    int month = 1;
    int year = 0;  // two digits
    std::string municipalityCode = "00000";
    std::string municipalityName;
    char languageCode = '7';  // character 15 of machvots.tbl
    std::string accessCode;   // 10 digits with valid check digits
    std::vector<Ballot> ballots;
    std::vector<int> diskettes;  // result diskette numbers; empty: all the ballot box writes
    std::vector<MessageText> messages;
    // Key material fixed by the description; what is not given is drawn at random.
    std::optional<Key> macKey;
    std::optional<Key> dataKey;
    std::optional<Key> floppyIv;
    std::optional<Key> macIv;
};

// Positions per list and hexadecimal digits per ballot of a ballot type (0 when undefined).
int TypePositions(int type);
int TypeDigits(int type);

// The 15-character election identifier: district, canton, station, then ddmmyy.
std::string Identifier(const Election& election);
// Length V of the vote string on the card.
int VoteLength(const Election& election);
// Number of result diskettes the ballot box writes (3 for one ballot, 4 for more).
int ResultDiskettes(const Election& election);
// The diskette numbers to write: the description's, or 1 to ResultDiskettes.
std::vector<int> DisketteNumbers(const Election& election);
// The candidate-screen size field N of a ballot in machvots.tbl (its geometry comes from
// N - 1): the one the description fixes, else the smallest geometry that gives the
// substitutes a column of their own; 0 when a list of the ballot does not fit the voting
// machine's screen.
int ScreenField(const Ballot& ballot);

// The ballot box's messages that it formats with a number: their texts carry one "%d".
// Message 34 takes a text ("%s"); no other message is formatted.
bool IsNumberFormat(int number);
inline constexpr int kTextFormat = 34;

// Reads a description. False with a message naming the line when it is malformed or describes
// an election the programs cannot carry.
bool ParseElection(const std::string& text, Election& out, std::string& error);
// Checks an election built in code; false with the reason.
bool CheckElection(const Election& election, std::string& error);

// UTF-8 text to code page 437 (the accented letters of French, Dutch and German; other
// characters become '?').
std::string ToCp437(const std::string& utf8);

}  // namespace mkelection
