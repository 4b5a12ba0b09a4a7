// The ballot box program run whole on the emulated station of either family, driven by a
// script of keys, cards and diskettes: the start-up and its refusals, the opening, voters at the
// validator and the urn, the closing, the result diskettes read back by the counting station's
// tools, and restarts of an opened and of a closed box.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program.h"
#include "scratch.h"

namespace programtest {
namespace {

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

class Program : public ::testing::TestWithParam<Family> {};

INSTANTIATE_TEST_SUITE_P(Families, Program, ::testing::Values(Family::Orvan, Family::Tessario),
                         [](const auto& info) {
                             return info.param == Family::Orvan ? "Orvan" : "Tessario";
                         });

// Voters of the one-ballot election, each vote in turn, and the table they give.
constexpr const char* kVotes[] = {"1:0,1", "2:1", "blank"};

std::string Voters(Station& station, int count, int first = 0) {
    std::string script;
    for (int v = first; v < first + count; ++v) {
        script += station.Voter('N', kVotes[v % 3]);
    }
    return script;
}

// The result table of `count` voters of Voters (one ballot, lists A (2, 1) and B (1, 0)).
std::string ExpectedTable(const Station& station, int count) {
    int n[3] = {0, 0, 0};
    for (int v = 0; v < count; ++v) {
        ++n[v % 3];
    }
    mkelection::ResultCounts counts;
    counts.ballots.resize(1);
    counts.ballots[0].lists = {{n[0], 0, n[0], {n[0], 0}}, {n[1], 0, n[1], {n[1]}}};
    counts.ballots[0].blank = n[2];
    counts.all = count;
    return mkelection::ResultTable(station.election(), counts);
}

// The diskette request for n answered with diskette `inserted`.
std::string Answer(const Station& station, int n, int inserted) {
    return "until lcd DISQUETTE NO " + std::to_string(n) + " within 60000\n" +
           station.Insert(inserted) + station.Keys("0");
}

std::string Closed() {
    return "until lcd URNE FERMEE within 60000\nwait 5000\n";
}

TEST_P(Program, AWholeElectionIsCountedOntoEveryResultDiskette) {
    Station station(GetParam(), kOneBallot);
    std::string script = station.Opening() + Voters(station, 11) + station.Closing();
    script += Answer(station, 2, 2) + Answer(station, 3, 3) + Closed() + "off\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    EXPECT_EQ(station.Log(), "");
    const std::string table = ReadFile(station.C("TABLE.URN"));
    EXPECT_EQ(table, ExpectedTable(station, 11));
    for (int d = 1; d <= 3; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(OpenedTable(station, d), table);
        EXPECT_TRUE(DirmacVerifies(station, d));
        EXPECT_TRUE(DisketteChecks(station, d));
        EXPECT_TRUE(FileExists(station.Diskette(d, "FE_DSK.CRP")));
        EXPECT_FALSE(FileExists(station.Diskette(d, "FE_DSK")));
        EXPECT_FALSE(FileExists(station.Diskette(d, "FE_DSK.BK")));
    }

    // Started again, the closed box goes straight to its counters; no card is taken.
    script = station.Code() + Closed() + "until lcd 11 CARTES EN URNE within 20000\n" +
             "snapshot closed.png\noff\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    EXPECT_EQ(station.Log(), "");
    EXPECT_EQ(OpenedTable(station, 1), table);
}

TEST_P(Program, ClosingIsRefusedWithTenCardsOrFewer) {
    Station station(GetParam(), kOneBallot);
    std::string script = station.Opening() + Voters(station, 10);
    script += station.Keys("2") + "until lcd FERMER L'URNE ? within 20000\n" + station.Keys("O");
    script += "until lcd AU MOINS 11 CARTES within 20000\n";
    if (GetParam() == Family::Tessario) {
        script += station.Keys("0");
    }
    // Back in the polling loop: one more voter, and the closing goes through.
    script += "wait 25000\n" + Voters(station, 1, 10) + station.Closing();
    script += Answer(station, 2, 2) + Answer(station, 3, 3) + Closed() + "off\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    EXPECT_EQ(ReadFile(station.C("TABLE.URN")), ExpectedTable(station, 11));
}

TEST_P(Program, AWrongCodeAtClosingKeepsTheBoxOpen) {
    Station station(GetParam(), kOneBallot);
    std::string script = station.Opening() + Voters(station, 11);
    script += station.Keys("2") + "until lcd FERMER L'URNE ? within 20000\n" + station.Keys("O");
    for (int i = 0; i < 3; ++i) {
        script += station.Code("1111111111");
    }
    script += "until lcd CODE REFUSE within 20000\n" + station.Keys("0");
    script += "wait 5000\n" + Voters(station, 1) + "off\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    EXPECT_FALSE(FileExists(station.C("TABLE.URN")));
    EXPECT_FALSE(FileExists(station.Diskette(1, "TABLE.URN")));
}

}  // namespace
}  // namespace programtest
