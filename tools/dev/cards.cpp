/*
 * Builds voter card records as text from an election description. ParseVote turns a typed vote
 * into choices and runs VoteString just to check them, while VotedCard runs it for the text
 * itself. BlankCard and VotedCard both end in Record, which puts the election code, flag and card
 * check in front, so both kinds of card share one layout.
 */
#include "cards.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "CARTE.h"
#include "crypto.h"

namespace mkelection {

bool VoteString(const Election& e, const std::vector<BallotVote>& votes, std::string& out,
                std::string& error) {
    if (votes.size() != e.ballots.size()) {
        error = "one choice per ballot is needed";
        return false;
    }
    out.clear();
    for (std::size_t b = 0; b < votes.size(); ++b) {
        const Ballot& ballot = e.ballots[b];
        const BallotVote& v = votes[b];
        const int positions = TypePositions(ballot.type);
        // Three spare zeros let the last hex digit read a full group of four: 13 positions in four
        // digits need indexes up to 15. The size comes from the type but p is checked against the
        // list, so a list must not have more positions than its type.
        std::vector<int> marks(positions + 3, 0);
        if (v.listCode != 98 && v.listCode != 99) {
            if (v.listCode < 1 || v.listCode > static_cast<int>(ballot.lists.size())) {
                error = "ballot " + std::to_string(b + 1) + " has no list " +
                        std::to_string(v.listCode);
                return false;
            }
            const int last = ballot.lists[v.listCode - 1].positions() - 1;
            for (int p : v.positions) {
                if (p < 0 || p > last) {
                    error = "ballot " + std::to_string(b + 1) + ", list " +
                            std::to_string(v.listCode) + " has no position " + std::to_string(p);
                    return false;
                }
                marks[p] = 1;
            }
        } else if (!v.positions.empty()) {
            error = "a blank or not offered ballot has no marks";
            return false;
        }
        char code[8];
        std::snprintf(code, sizeof code, "%2d", v.listCode);
        out += code;
        for (int d = 0; d < TypeDigits(ballot.type); ++d) {
            // The first position of a group is the high bit: marks at 0 and 5 give the values 8
            // and 4, written 84.
            const int value =
                marks[4 * d] * 8 + marks[4 * d + 1] * 4 + marks[4 * d + 2] * 2 + marks[4 * d + 3];
            out += "0123456789ABCDEF"[value];
        }
    }
    return true;
}

bool ParseVote(const Election& e, const std::string& text, std::vector<BallotVote>& votes,
               std::string& error) {
    votes.clear();
    std::istringstream items(text);
    std::string item;
    // An empty text gives no item and a final semicolon adds none, so a missing choice is found by
    // the count check in VoteString.
    while (std::getline(items, item, ';')) {
        BallotVote v;
        if (item == "blank") {
            v.listCode = 99;
        } else if (item == "none") {
            v.listCode = 98;
        } else {
            const std::size_t colon = item.find(':');
            try {
                std::size_t used = 0;
                v.listCode = std::stoi(item.substr(0, colon), &used);
                // stoi stops at the first character it cannot use, so 3x would pass as 3 without
                // this. The throw shares the handler below with stoi's own failures, such as an
                // empty number.
                if (used != item.substr(0, colon).size()) {
                    throw std::invalid_argument(item);
                }
                if (colon != std::string::npos) {
                    std::istringstream marks(item.substr(colon + 1));
                    std::string p;
                    while (std::getline(marks, p, ',')) {
                        v.positions.push_back(std::stoi(p));
                    }
                }
            } catch (const std::exception&) {
                error = "cannot read the vote item \"" + item + "\"";
                return false;
            }
        }
        votes.push_back(v);
    }
    std::string ignored;
    // Checks the ballot count, list numbers and positions; votes stays filled even when this
    // fails.
    return VoteString(e, votes, ignored, error);
}

namespace {

// Check code, voted flag, card check of the category and the vote string, then both.
std::string Record(const Election& e, char voted, char category, const std::string& votes) {
    char jeton[6];
    Calcul_Jeton(Identifier(e).c_str(), jeton);
    // The check covers the category and the vote, though the length passed to CardCheck is that of
    // the vote alone. The election code and voted flag are outside it.
    const std::string covered = std::string(1, category) + votes;
    unsigned char key[16];
    char check[5];
    computeCardCheckKey(key, e.accessCode.c_str());
    CardCheck(check, covered.c_str(), 0, static_cast<int>(votes.size()), key);
    std::memset(key, 0, sizeof key);
    return std::string(jeton) + voted + check + covered;
}

}  // namespace

std::string BlankCard(const Election& e, char category) {
    return Record(e, '0', category, std::string(static_cast<std::size_t>(VoteLength(e)), ' '));
}

bool VotedCard(const Election& e, char category, const std::vector<BallotVote>& votes,
               std::string& record, std::string& error) {
    std::string vote;
    // The vote goes into a local string first, so a refused choice leaves record unchanged.
    if (!VoteString(e, votes, vote, error)) {
        return false;
    }
    record = Record(e, '1', category, vote);
    return true;
}

}  // namespace mkelection
