// The polling day's tally: the counts a deck of choices must give, by the counting rules of the
// result table, and the result table read back.
#include <gtest/gtest.h>

#include "tally.h"

namespace {

using mkelection::BallotVote;
using mkelection::VoterChoice;

// Two ballots: type 1 with lists A (2 effective, 1 substitute) and B (1 effective); type 6
// with list C (2 effective).
mkelection::Election TwoBallots() {
    mkelection::Election e;
    std::string error;
    EXPECT_TRUE(
        mkelection::ParseElection("date: 13.10.2024\ncanton: 4\nstation: 17\n"
                                  "municipality: 99001 Ville\nlanguage: fr\n"
                                  "access-code: 12345678\n"
                                  "ballot: 1\n list: A\n  effective: A1\n"
                                  "  effective: A2\n  substitute: AS\n"
                                  " list: B\n  effective: B1\n"
                                  "ballot: 6\n list: C\n  effective: C1\n"
                                  "  effective: C2\n",
                                  e, error))
        << error;
    return e;
}

TEST(Tally, EachKindOfVoteCountsWhereTheTableSays) {
    const mkelection::Election e = TwoBallots();
    struct Case {
        const char* what;
        VoterChoice voter;
        // ballot 1: list A votes, A head only, A effective only, A1, A2, B votes, blank
        int a, aHead, aEffective, a1, a2, b, blank;
    };
    const Case cases[] = {
        {"head alone", {'N', {{1, {0}}, {98, {}}}}, 1, 1, 0, 0, 0, 0, 0},
        {"head and a candidate", {'N', {{1, {0, 2}}, {98, {}}}}, 1, 0, 1, 0, 1, 0, 0},
        {"a candidate and a substitute", {'N', {{1, {1, 3}}, {98, {}}}}, 1, 0, 0, 1, 0, 0, 0},
        {"a substitute alone", {'N', {{1, {3}}, {98, {}}}}, 1, 0, 0, 0, 0, 0, 0},
        {"the other list", {'N', {{2, {1}}, {98, {}}}}, 0, 0, 0, 0, 0, 1, 0},
        {"blank", {'N', {{99, {}}, {98, {}}}}, 0, 0, 0, 0, 0, 0, 1},
        // A foreign voter is not offered the type-1 ballot: whatever it holds is not counted.
        {"foreign voter", {'S', {{1, {0}}, {1, {1}}}}, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const mkelection::ResultCounts r = mkelection::ExpectedCounts(e, {c.voter});
        const mkelection::BallotCounts& b1 = r.ballots[0];
        EXPECT_EQ(b1.lists[0].listVotes, c.a);
        EXPECT_EQ(b1.lists[0].headOnly, c.aHead);
        EXPECT_EQ(b1.lists[0].effectiveOnly, c.aEffective);
        EXPECT_EQ(b1.lists[0].candidates, (std::vector<int>{c.a1, c.a2}));
        EXPECT_EQ(b1.lists[1].listVotes, c.b);
        EXPECT_EQ(b1.blank, c.blank);
        EXPECT_EQ(r.all, 1);
        EXPECT_EQ(r.foreign, c.voter.category == 'S' ? 1 : 0);
    }
    // The foreign voter's type-6 ballot counts.
    const mkelection::ResultCounts r = mkelection::ExpectedCounts(e, {cases[6].voter});
    EXPECT_EQ(r.ballots[1].lists[0].listVotes, 1);
    EXPECT_EQ(r.ballots[1].lists[0].candidates, (std::vector<int>{1, 0}));
}

TEST(Tally, AResultTableReadsBackAndDamageIsNamed) {
    const mkelection::Election e = TwoBallots();
    const mkelection::ResultCounts counts = mkelection::SampleCounts(e, 7);
    const std::string table = mkelection::ResultTable(e, counts);
    mkelection::ResultCounts read;
    std::string error;
    ASSERT_TRUE(mkelection::ParseResultTable(e, table, read, error)) << error;
    EXPECT_TRUE(mkelection::SameCounts(read, counts));
    EXPECT_EQ(mkelection::PrintTallies(e, read, counts).find("differs"), std::string::npos);
    // The tally alone: one count a line.
    char line[64];
    std::snprintf(line, sizeof line, "\n%-44s%7d\n", "  1 A", counts.ballots[0].lists[0].listVotes);
    const std::string alone = mkelection::PrintTally(e, read);
    EXPECT_NE(alone.find(line), std::string::npos) << alone;
    EXPECT_EQ(alone.find("expected"), std::string::npos);

    struct Damage {
        const char* what;
        std::string table;
        const char* says;
    };
    std::string otherCount = table;
    otherCount[17 + 3] = otherCount[17 + 3] == '9' ? '8' : '9';  // the first count, not the sum
    const Damage damaged[] = {
        {"short", table.substr(0, table.size() - 10), "ends"},
        {"another election", "210004099" + table.substr(9), "election"},
        {"a count changed", otherCount, "sum"},
        {"text for a count", table.substr(0, 17) + "  x " + table.substr(21), "no count"},
    };
    for (const Damage& d : damaged) {
        SCOPED_TRACE(d.what);
        EXPECT_FALSE(mkelection::ParseResultTable(e, d.table, read, error));
        EXPECT_NE(error.find(d.says), std::string::npos) << error;
    }
    // A tally that differs is marked on its line.
    mkelection::ResultCounts other = counts;
    other.ballots[0].blank += 1;
    EXPECT_NE(mkelection::PrintTallies(e, other, counts).find("blank votes"), std::string::npos);
    EXPECT_FALSE(mkelection::SameCounts(other, counts));
    EXPECT_NE(mkelection::PrintTallies(e, other, counts).find("<-- differs"), std::string::npos);
}

}  // namespace
