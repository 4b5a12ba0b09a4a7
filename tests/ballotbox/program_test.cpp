// The ballot box program run whole on the emulated station of either family, driven by a
// script of keys, cards and diskettes: the start-up and its refusals, the opening, voters at the
// validator and the urn, the closing, the result diskettes read back by the counting station's
// tools, and restarts of an opened and of a closed box.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cards.h"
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

std::string Closed() {
    return "until lcd URNE FERMEE within 60000\nwait 5000\n";
}

TEST_P(Program, AWholeElectionIsCountedOntoEveryResultDiskette) {
    Station station(GetParam(), kOneBallot);
    std::string script = station.Opening() + Voters(station, 11) + station.Closing();
    script += Answer(station, 2, 2) + Answer(station, 3, 3) + Closed() + "off\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    EXPECT_EQ(station.Log(), "");
    // Every card the validator handed back carries this election's empty record.
    for (int v = 1; v <= 11; ++v) {
        EXPECT_EQ(station.CardRecord("cards/blank" + std::to_string(v)),
                  mkelection::BlankCard(station.election(), 'N'))
            << v;
    }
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

TEST_P(Program, ATornBackupNeverReplacesTheDisketteCopyOfAClosedBox) {
    Station station(GetParam(), kOneBallot);
    std::string script = station.Opening() + Voters(station, 11) + station.Closing();
    script += Answer(station, 2, 2) + Answer(station, 3, 3) + Closed() + "off\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    const std::string table = ReadFile(station.C("TABLE.URN"));
    // Diskette 1 holds its backup and, as after a cut before the plain copy was removed, the
    // diskette copy itself; the backup is torn.
    const std::string crp = station.Diskette(1, "FE_DSK.CRP");
    const std::string image =
        GetParam() == Family::Orvan ? station.dir() + "/eprom.bin" : station.C("FE_Ram");
    WriteFile(station.Diskette(1) + "/FE_DSK", ReadFile(image).substr(0, 130048));
    WriteFile(crp, ReadFile(crp).substr(0, 70000));
    script = station.Code() + Closed() + "until lcd 11 CARTES EN URNE within 20000\n";
    // The counts are the diskette copy's: the rewrite of the result files counts them again.
    script += station.Keys("2 2 2 2 2 2 2 2 2 2 2 2") + "until lcd MESSAGE 58 within 20000\n" +
              station.Keys("O") + "until lcd MESSAGE 82 within 60000\n" + station.Keys("0") +
              "wait 5000\noff\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    EXPECT_NE(station.Log().find("The file a:fe_dsk.crp does not decipher into a whole image"),
              std::string::npos);
    EXPECT_EQ(ReadFile(station.C("TABLE.URN")), table);
    EXPECT_EQ(OpenedTable(station, 1), table);
    EXPECT_TRUE(DisketteChecks(station, 1));

    // A torn backup without a diskette copy to go on from stops the box.
    std::filesystem::remove(station.Diskette(1, "FE_DSK"));
    WriteFile(crp, ReadFile(crp).substr(0, 70000));
    ASSERT_EQ(station.Run(station.Code() + "until lcd MESSAGE 11 within 60000\noff\n"), 0)
        << station.errors();
}

TEST_P(Program, TheFinalDisplayTakesEveryShortPressOfTwo) {
    Station station(GetParam(), kOneBallot);
    std::string script = station.Opening() + Voters(station, 11) + station.Closing();
    script += Answer(station, 2, 2) + Answer(station, 3, 3) + Closed() + "off\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    const std::string table = ReadFile(station.C("TABLE.URN"));
    for (int d = 2; d <= 3; ++d) {
        std::filesystem::remove(station.Diskette(d, "URNE.IND"));
    }

    // Started again, the closed box shows its counters. A stray key, then one short press of
    // '2' asks for the rewrite; after a diskette swap one more press asks again.
    const std::string rewrite = station.Keys("2") + "until lcd MESSAGE 58 within 10000\n" +
                                station.Keys("O") + "until lcd MESSAGE 82 within 60000\n" +
                                station.Keys("0");
    script = station.Code() + Closed() + "until lcd 11 CARTES EN URNE within 20000\n" +
             station.Insert(2) + station.Keys("5") + "wait 1700\n" + rewrite + station.Insert(3) +
             "wait 1300\n" + rewrite + "wait 2000\noff\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    EXPECT_EQ(station.Log(), "");
    for (int d = 2; d <= 3; ++d) {
        SCOPED_TRACE(d);
        EXPECT_TRUE(FileExists(station.Diskette(d, "URNE.IND")));
        EXPECT_EQ(OpenedTable(station, d), table);
        EXPECT_TRUE(DirmacVerifies(station, d));
    }
}

TEST(OrvanProgram, KeyEightAtTheClosingQuestionStopsTheBoxWithTheRelayOff) {
    Station station(Family::Orvan, kOneBallot);
    std::string script = station.Opening() + Voters(station, 1) + station.Keys("2") +
                         "until lcd FERMER L'URNE ? within 20000\n" + station.Keys("8") +
                         "until lcd MESSAGE 46 within 20000\n" + station.Keys("O") +
                         "wait 5000\noff\n";
    ASSERT_EQ(station.Run(script, {"MACHINE_PANEL=on"}), 0) << station.errors();
    // The panel's last state: the relay off, and the key after it changed nothing.
    const std::string& panel = station.errors();
    const size_t last = panel.rfind("relay ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(panel.compare(last, 9, "relay off"), 0) << panel.substr(last);
    EXPECT_NE(panel.find("MESSAGE 47", panel.rfind("MESSAGE 46")), std::string::npos);
    EXPECT_FALSE(FileExists(station.C("TABLE.URN")));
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
    script += Voters(station, 1, 10) + station.Closing();
    script += Answer(station, 2, 2) + Answer(station, 3, 3) + Closed() + "off\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    EXPECT_EQ(ReadFile(station.C("TABLE.URN")), ExpectedTable(station, 11));
}

// Cards put into both readers while the box is switched on and opened, before it reads any
// reader, are found once it does: the validator's is prepared, the urn's counted.
TEST_P(Program, CardsPutInWhileTheBoxStartsAreFound) {
    Station station(GetParam(), kOneBallot);
    const std::string voted = station.VotedCard('N', kVotes[0]);
    std::string script = "insert validator blank early\ninsert urn " + voted + "\n" +
                         station.Opening() +
                         "until card validator inside within 60000\n"
                         "until card validator mouth within 20000\n"
                         "take validator cards/\n"
                         "until box urn 1 within 60000\nwait 2000\n" +
                         Voters(station, 10, 1) + station.Closing();
    script += Answer(station, 2, 2) + Answer(station, 3, 3) + Closed() + "off\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    EXPECT_EQ(station.CardRecord("cards/early"), mkelection::BlankCard(station.election(), 'N'));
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

TEST_P(Program, ResultDiskettesFollowTheBoxsOwnDiskette) {
    // The box runs on diskette 2 of three: 2 first (it holds the store's diskette copy), then 3,
    // then 1.
    Station station(GetParam(), kOneBallot);
    std::string script = station.Opening() + Voters(station, 11) + station.Closing();
    const std::string own = "until lcd DISQUETTE NO 2 within 60000\n" + station.Keys("0");
    script = station.Opening() + Voters(station, 11) + station.Keys("2") +
             "until lcd FERMER L'URNE ? within 20000\n" + station.Keys("O") + station.Code() + own;
    script += Answer(station, 3, 3) + Answer(station, 1, 1) + Closed() + "off\n";
    ASSERT_EQ(station.Run(script, {"DRIVE_A=" + station.Diskette(2)}), 0)
        << station.errors() << station.Log(2);
    const std::string table = ReadFile(station.C("TABLE.URN"));
    for (int d = 1; d <= 3; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(OpenedTable(station, d), table);
    }
}

TEST_P(Program, AnotherDisketteOfferedInsteadIsTakenAndTheOnesBetweenSkipped) {
    // Two ballots: four result diskettes. Asked for 2, the operator puts 4 in and takes it.
    Station station(GetParam(), kTwoBallots);
    std::string script = station.Opening();
    for (int v = 0; v < 11; ++v) {
        script += station.Voter(v % 2 == 0 ? 'N' : 'S', v % 2 == 0 ? "1:1;1:0" : "none;1:1");
    }
    script += station.Closing() + "until lcd DISQUETTE NO 2 within 60000\n" + station.Insert(4) +
              station.Keys("0") + "until lcd DISQUETTE 4 TROUVEE within 20000\n" +
              station.Keys("O") + Closed() + "off\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    const std::string table = ReadFile(station.C("TABLE.URN"));
    EXPECT_EQ(OpenedTable(station, 1), table);
    EXPECT_EQ(OpenedTable(station, 4), table);
    for (int d : {2, 3}) {
        EXPECT_FALSE(FileExists(station.Diskette(d, "TABLE.URN"))) << d;
        EXPECT_FALSE(FileExists(station.Diskette(d, "FE_DSK.CRP"))) << d;
    }
    mkelection::ResultCounts counts;
    counts.ballots.resize(2);
    counts.ballots[0].lists = {{6, 0, 6, {6, 0}}, {0, 0, 0, {0}}};
    counts.ballots[1].lists = {{11, 6, 5, {5}}};
    counts.national = 6;
    counts.foreign = 5;
    counts.all = 11;
    EXPECT_EQ(table, mkelection::ResultTable(station.election(), counts));
}

// A start of a box opened earlier: the mode, then the question about the cards in the urn.
std::string Restart(const Station& station, const std::string& question) {
    return station.Code() + "until lcd MODE 1 OU 9 within 60000\n" + station.Keys("1") +
           "until lcd " + question + " within 60000\n";
}

// A box opened with three votes started again; the operator's answer to the question about
// the cards in the urn.
enum class Choice { kKeep, kEmpty, kWithout };

void Restarted(Family family, Choice choice) {
    Station station(family, kOneBallot);
    ASSERT_EQ(station.Run(station.Opening() + Voters(station, 3) + "off\n"), 0) << station.errors();
    std::string script = Restart(station, "3 CARTES EN URNE");
    if (choice == Choice::kKeep) {
        script += station.Keys("O") + "until lcd URNE PRETE within 20000\n" +
                  Voters(station, 8, 3) + station.Closing() + Answer(station, 2, 2) +
                  Answer(station, 3, 3) + Closed();
    } else if (choice == Choice::kEmpty) {
        script += station.Keys("N") + "wait 1000\n" + station.Keys("O") + station.Code() +
                  "until lcd URNE PRETE within 20000\nwait 30000\n" + Voters(station, 11) +
                  station.Closing() + Answer(station, 2, 2) + Answer(station, 3, 3) + Closed();
    } else {
        script += station.Keys("N") + "wait 1000\n" + station.Keys("N") +
                  "until lcd SANS URNE ? within 20000\n" + station.Keys("O") + station.Code() +
                  "wait 5000\n" + Voters(station, 2) + station.Keys("2") +
                  "until lcd FERMER L'URNE ? within 20000\n" + station.Keys("O") + station.Code() +
                  Closed();
    }
    ASSERT_EQ(station.Run(script + "off\n"), 0) << station.errors() << station.Log();
    if (choice == Choice::kWithout) {
        // Nothing is counted or written without a vote store.
        EXPECT_FALSE(FileExists(station.C("TABLE.URN")));
        EXPECT_FALSE(FileExists(station.Diskette(1, "TABLE.URN")));
    } else {
        EXPECT_EQ(OpenedTable(station, 1), ExpectedTable(station, 11));
    }
}

TEST_P(Program, ARestartedBoxKeepsItsVotes) {
    Restarted(GetParam(), Choice::kKeep);
}

TEST_P(Program, ARestartedBoxEmptiesItsStoreWithTheAccessCode) {
    Restarted(GetParam(), Choice::kEmpty);
}

TEST_P(Program, ARestartedBoxGoesOnWithoutAStoreWithTheAccessCode) {
    Restarted(GetParam(), Choice::kWithout);
}

TEST_P(Program, AStoreOfAnotherElectionIsEmptiedOnlyWithTheAccessCode) {
    Station station(GetParam(), kOneBallot);
    ASSERT_EQ(station.Run(station.Opening() + Voters(station, 3) + "off\n"), 0) << station.errors();
    std::string other = kOneBallot;
    other.replace(other.find("13.10.2024"), 10, "06.10.2024");
    station.NewElection(other, true);
    std::string script = station.Code() + "until lcd MODE 1 OU 9 within 60000\n" +
                         station.Keys("1") + "until lcd AUTRE ELECTION within 60000\n";
    // Emptying asked, the code given: the store is this election's, opened afresh. The ORVAN
    // keypad is read once the question's second screen shows.
    if (GetParam() == Family::Orvan) {
        script += "until lcd MESSAGE 41 within 20000\n";
    }
    script += station.Keys("O") + "until lcd MESSAGE 42 within 20000\n" + station.Keys("O") +
              station.Code() + "until lcd URNE PRETE within 60000\n" + Voters(station, 1) + "off\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    ASSERT_EQ(station.Run(Restart(station, "1 CARTE EN URNE") + "off\n"), 0) << station.errors();
}

TEST(OrvanProgram, GoingOnWithoutAStoreBesideAClosedElectionPolls) {
    // The EPROM holds a closed election of a later date; the new election's box goes on
    // without a store and prepares cards, instead of showing the other election's end.
    Station station(Family::Orvan, kOneBallot);
    std::string script = station.Opening() + Voters(station, 11) + station.Closing();
    script += Answer(station, 2, 2) + Answer(station, 3, 3) + Closed() + "off\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    std::string other = kOneBallot;
    other.replace(other.find("13.10.2024"), 10, "06.10.2024");
    station.NewElection(other, false);
    script = station.Code() + "until lcd AUTRE ELECTION within 60000\n" +
             "until lcd MESSAGE 41 within 20000\n" + station.Keys("N") +
             "until lcd SANS URNE ? within 20000\n" + station.Keys("O") + station.Code() +
             "until lcd MESSAGE 60 within 60000\n" + "wait 30000\n" +
             "insert validator blank voter\nuntil card validator inside within 20000\n"
             "until card validator mouth within 20000\n" +
             "take validator cards/\noff\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    EXPECT_EQ(station.CardRecord("cards/voter"), mkelection::BlankCard(station.election(), 'N'));
}

TEST_P(Program, RecountModeNeedsTheAccessCode) {
    Station station(GetParam(), kOneBallot);
    const std::string menu = "until lcd MODE 1 OU 9 within 60000\n";
    const std::string recount = station.Keys("9") + "until lcd MESSAGE 128 within 20000\n";
    std::string script = station.Code() + menu;
    // Declined, then refused: back to the menu each time.
    script += recount + station.Keys("N") + menu;
    script += recount + station.Keys("O");
    for (int i = 0; i < 3; ++i) {
        script += station.Code("1111111147");
    }
    script += menu + recount + station.Keys("O") + station.Code() + "wait 10000\n";
    // In recount mode the validator prepares no card: it leaves it as it came (in normal mode
    // it would be drawn in, written and handed back within these seconds).
    script +=
        "insert validator blank voter\nwait 10000\n"
        "until card validator mouth within 20000\n"
        "take validator cards/\noff\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    EXPECT_EQ(station.CardRecord("cards/voter"), "");
}

// Start-ups that stop: what the operator sees, what the log holds.
TEST_P(Program, StartUpStops) {
    struct Case {
        const char* what;
        void (*prepare)(Station&);
        std::string keys;  // access codes typed, one a line
        const char* shown;
        const char* logged;
    };
    const Case cases[] = {
        {"no hardware-description file",
         [](Station& s) { std::filesystem::remove(s.C("PcType.dat")); }, "", nullptr,
         "INIT. ERROR CODE -1 in Main function.\r\nFile source URNE\r\n"},
        {"a voting machine's PC type",
         [](Station& s) {
             std::string record;
             mkelection::PcTypeRecord(5, 0, 0, record);
             WriteFile(s.C("PcType.dat"), record);
         },
         "", nullptr, "INIT. ERROR CODE -3 in Main function.\r\nFile source URNE\r\n"},
        {"a short URNE.IND",
         [](Station& s) {
             WriteFile(s.Diskette(1, "URNE.IND"),
                       ReadFile(s.Diskette(1, "URNE.IND")).substr(0, 30));
         },
         "", "INIT. ERROR CODE -4", ""},
        {"three wrong codes", [](Station&) {}, "1234567890\n1111111147\n8765432122\n",
         "ACCES REFUSE", ""},
        {"a changed diskette",
         [](Station& s) {
             std::string t = ReadFile(s.Diskette(1, "MACHVOTL.TBL"));
             t[3] = static_cast<char>(t[3] ^ 1);
             WriteFile(s.Diskette(1, "MACHVOTL.TBL"), t);
         },
         std::string(kAccessCode) + "\n" + kAccessCode + "\n" + kAccessCode + "\n", "ACCES REFUSE",
         ""},
        {"no numbered diskette",
         [](Station& s) { std::filesystem::remove(s.Diskette(1, "1.DSK")); },
         std::string(kAccessCode) + "\n", "PAS DE DISQUETTE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Station station(GetParam(), kOneBallot);
        c.prepare(station);
        std::string script;
        for (size_t at = 0, end; (end = c.keys.find('\n', at)) != std::string::npos; at = end + 1) {
            script += station.Code(c.keys.substr(at, end - at));
        }
        script += c.shown ? std::string("until lcd ") + c.shown + " within 60000\n" : "wait 5000\n";
        script += "wait 60000\noff\n";
        ASSERT_EQ(station.Run(script), 0) << station.errors();
        if (c.logged != nullptr) {
            EXPECT_EQ(station.Log(), c.logged);
        }
    }
}

}  // namespace
}  // namespace programtest
