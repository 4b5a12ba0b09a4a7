// The tally of a polling day: what a deck of voters' choices must give, the result table read
// back, and the two printed side by side.
#pragma once

#include <string>
#include <vector>

#include "cards.h"
#include "diskette.h"
#include "election.h"

namespace mkelection {

// One voter of a deck: the category the validator writes ('N' or 'S') and the choice made in
// each ballot offered (list code 98 for a ballot the category is not offered).
struct VoterChoice {
    char category = 'N';
    std::vector<BallotVote> votes;
};

// Whether the voting machine offers ballot `type` to a voter of `category`.
bool Offered(char category, int type);

// The counts the ballot box must find for these voters, by the counting rules of the result
// table: a list vote adds to its list, its marked effective candidates, and to head-only
// (the head alone) or effective-only (effective candidates, no substitute); a blank vote to
// the ballot's blank count; a ballot not offered to nothing.
ResultCounts ExpectedCounts(const Election& election, const std::vector<VoterChoice>& voters);

// Reads a result table (as deciphered by tableopen) of this election. False with the reason
// when it is short, has text where a count stands, or is of another election.
bool ParseResultTable(const Election& election, const std::string& table, ResultCounts& out,
                      std::string& error);

// The tally as a person reads it: every ballot, list and candidate with the count found and
// the count expected, a mark on each line where they differ.
std::string PrintTallies(const Election& election, const ResultCounts& found,
                         const ResultCounts& expected);

// The tally of a result table alone: every ballot, list and candidate with its count.
std::string PrintTally(const Election& election, const ResultCounts& found);

bool SameCounts(const ResultCounts& a, const ResultCounts& b);

}  // namespace mkelection
