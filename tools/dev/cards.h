// Voter card records of an election for tests: the validator's empty record and a voted
// record, each with the election check code and the card check of the election's access code.
#pragma once

#include <string>
#include <vector>

#include "election.h"

namespace mkelection {

// The choice of one ballot: a list (1 = the first) with its marked positions (0 is the list
// head), a blank vote (list code 99) or a ballot not offered (98).
struct BallotVote {
    int listCode = 99;
    std::vector<int> positions;
};

// The vote string of the choices, one per ballot: list code ("%2d") and the type's hex digits.
bool VoteString(const Election& election, const std::vector<BallotVote>& votes, std::string& out,
                std::string& error);

// Parses "LIST[:POS,...];blank;none" (one item per ballot) into choices.
bool ParseVote(const Election& election, const std::string& text, std::vector<BallotVote>& votes,
               std::string& error);

// The empty record the validator writes: check code, voted flag '0', card check, category,
// V blanks.
std::string BlankCard(const Election& election, char category);
// A voted record: check code, voted flag '1', card check, category, vote string.
bool VotedCard(const Election& election, char category, const std::vector<BallotVote>& votes,
               std::string& record, std::string& error);

}  // namespace mkelection
