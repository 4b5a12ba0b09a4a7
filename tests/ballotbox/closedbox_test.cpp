// Restarts of a closed ballot box on both families, whatever drive A: holds: its diskette with
// the store's backup, with its plain copy, with neither, with a blank store copy, a diskette
// without any file, another election's diskette. The box never opens its election a second
// time and never loses a stored vote: it shows its counters and writes its result files again
// on '2', or stops, or asks about the other election's store. Also a box opened with votes whose
// diskette lost the store's copy, and an ORVAN box whose flash EPROM failed as it closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "campaign.h"
#include "program.h"
#include "scratch.h"

namespace programtest {
namespace {

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr size_t kImageSize = 130048;

// The closing of a box from its polling loop, every result diskette presented in turn.
std::string Closing(const Station& station) {
    return station.Closing() + Answer(station, 2) + Answer(station, 3) +
           "until lcd URNE FERMEE within 60000\nwait 5000\n";
}

// The closed box's display: message 67 and its counters.
std::string Counters() {
    return "until lcd URNE FERMEE within 60000\nuntil lcd 11 CARTES EN URNE within 20000\n";
}

// At the closed box's display: the keys of the mode menu change nothing, a cast card is not
// taken, the rewrite of the result files asked with '2' is declined, then accepted.
std::string EveryKey(Station& station) {
    const std::string card = station.VotedCard('N', "1:0");
    return station.Keys("1") + "wait 1000\n" + station.Keys("9") + "wait 1000\n" + "insert urn " +
           card + "\nwait 10000\nuntil card urn mouth within 1000\n" + "take urn\n" +
           station.Keys("2") + "until lcd MESSAGE 58 within 10000\n" + station.Keys("N") +
           "wait 4000\n" + station.Keys("2") + "until lcd MESSAGE 58 within 10000\n" +
           station.Keys("O") + "until lcd MESSAGE 82 within 60000\n" + station.Keys("0") +
           "wait 2000\n";
}

// kOneBallot as another polling station's election of the same day, with the same or another
// access code.
std::string OtherElection(const char* code) {
    std::string other = kOneBallot;
    other.replace(other.find("station: 17"), 11, "station: 18");
    other.replace(other.find(kAccessCode), 10, code);
    return other;
}

class ClosedBox : public ::testing::TestWithParam<Family> {
  protected:
    ClosedBox() : station_(GetParam(), kOneBallot) {}

    // A box closed with eleven votes, its three result diskettes written.
    void Close() {
        const std::string script = station_.Opening() + Voters(station_, 11) + Closing(station_);
        ASSERT_EQ(station_.Run(script + "off\n"), 0) << station_.errors() << station_.Log();
        table_ = ReadFile(station_.C("TABLE.URN"));
        ASSERT_EQ(table_, ExpectedTable(station_, 11));
        ram_ = ReadFile(station_.C("FE_Ram"));
        ASSERT_EQ(ram_.size(), kImageSize);
        if (GetParam() == Family::Orvan) {
            eprom_ = ReadFile(station_.dir() + "/eprom.bin");
        }
    }

    // The store image its backups hold: the EPROM's (ORVAN) or the working copy's.
    std::string Store() const {
        return GetParam() == Family::Orvan ? eprom_.substr(0, kImageSize) : ram_;
    }

    // Nothing stored changed: the working copy and the EPROM are as the closing left them.
    void ExpectStoreKept() const {
        EXPECT_TRUE(ReadFile(station_.C("FE_Ram")) == ram_) << "c:FE_Ram changed";
        if (GetParam() == Family::Orvan) {
            EXPECT_TRUE(ReadFile(station_.dir() + "/eprom.bin") == eprom_) << "EPROM changed";
        }
    }

    // Diskette 1 holds every result file of the closing, its backup the store.
    void ExpectResultFiles() {
        EXPECT_EQ(OpenedTable(station_, 1), table_);
        EXPECT_TRUE(DirmacVerifies(station_, 1));
        EXPECT_TRUE(BackupImage(station_, 1) == Store()) << "the backup is not the store";
        EXPECT_FALSE(FileExists(station_.Diskette(1, "FE_DSK")));
    }

    Station station_;
    std::string table_, ram_, eprom_;
};

INSTANTIATE_TEST_SUITE_P(Families, ClosedBox, ::testing::Values(Family::Orvan, Family::Tessario),
                         [](const auto& info) {
                             return info.param == Family::Orvan ? "Orvan" : "Tessario";
                         });

TEST_P(ClosedBox, ShowsItsCountersWhateverItsDisketteHolds) {
    Close();
    struct Case {
        const char* what;
        void (*prepare)(const Station&, const std::string& store);
    };
    const Case cases[] = {
        {"the backup only", [](const Station&, const std::string&) {}},
        {"the plain copy only",
         [](const Station& s, const std::string& store) {
             std::filesystem::remove(s.Diskette(1, "FE_DSK.CRP"));
             WriteFile(s.Diskette(1) + "/FE_DSK", store);
         }},
        {"neither",
         [](const Station& s, const std::string&) {
             std::filesystem::remove(s.Diskette(1, "FE_DSK.CRP"));
         }},
        {"a blank store copy",
         [](const Station& s, const std::string&) {
             std::filesystem::remove(s.Diskette(1, "FE_DSK.CRP"));
             WriteFile(s.Diskette(1) + "/FE_DSK", std::string(kImageSize, '\xFF'));
         }},
    };
    const testsupport::Snapshot closed(station_.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closed.Restore();
        c.prepare(station_, Store());
        // Started: its counters, and the diskette's backup written as the closing writes it.
        int code = station_.Run(station_.Code() + Counters() + "off\n");
        EXPECT_EQ(code, 0) << station_.errors() << station_.Log();
        if (code != 0) {
            continue;
        }
        ExpectStoreKept();
        EXPECT_TRUE(BackupImage(station_, 1) == Store()) << "the backup is not the store";
        EXPECT_EQ(station_.Log(), "");
        // Started once more, every key of its display tried: the same, all result files written
        // again, and nothing in the log.
        code = station_.Run(station_.Code() + Counters() + EveryKey(station_) + "off\n");
        ASSERT_EQ(code, 0) << station_.errors() << station_.Log();
        ExpectStoreKept();
        ExpectResultFiles();
        EXPECT_EQ(station_.Log(), "");
    }
}

TEST_P(ClosedBox, ADisketteWithoutFilesStopsTheStartUp) {
    Close();
    const std::string blank = station_.dir() + "/blank";
    std::filesystem::create_directories(blank);
    ASSERT_EQ(station_.Run("until lcd INIT. ERROR CODE -4 within 60000\nwait 5000\noff\n",
                           {"DRIVE_A=" + blank}),
              0)
        << station_.errors();
    ExpectStoreKept();
    EXPECT_TRUE(std::filesystem::is_empty(blank));
    // With its own diskette again, the box shows its counters.
    ASSERT_EQ(station_.Run(station_.Code() + Counters() + "off\n"), 0) << station_.errors();
    ExpectStoreKept();
}

TEST_P(ClosedBox, AnotherElectionsDisketteGetsNothingOfThisElection) {
    Close();
    const std::string diskettes = station_.dir() + "/diskettes";
    const std::string own = station_.dir() + "/own";
    std::filesystem::copy(diskettes, own, std::filesystem::copy_options::recursive);
    struct Case {
        const char* what;
        const char* code;  // the other election's
        bool known;        // the operator types it, else this election's
    };
    const Case cases[] = {{"the same access code", kAccessCode, true},
                          {"its own access code, not typed", "8765432122", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        station_.NewElection(OtherElection(c.code), false);
        std::string script;
        if (c.known) {
            // The store of another election is asked about; declining each way asks again.
            const std::string question =
                "until lcd AUTRE ELECTION within 60000\n" +
                std::string(GetParam() == Family::Orvan ? "until lcd MESSAGE 41 within 20000\n"
                                                        : "");
            script = station_.Code() + question + station_.Keys("N") +
                     "until lcd SANS URNE ? within 20000\n" + station_.Keys("N") + question +
                     station_.Keys("O") + "until lcd MESSAGE 42 within 20000\n" +
                     station_.Keys("N") + question + "off\n";
        } else {
            for (int i = 0; i < 3; ++i) {
                script += station_.Code();
            }
            script += "until lcd ACCES REFUSE within 60000\nwait 5000\noff\n";
        }
        ASSERT_EQ(station_.Run(script), 0) << station_.errors() << station_.Log();
        ExpectStoreKept();
        EXPECT_FALSE(FileExists(station_.Diskette(1, "TABLE.URN")));
        EXPECT_FALSE(FileExists(station_.Diskette(1, "FE_DSK.CRP")));
        const std::string image = station_.Diskette(1, "FE_DSK");
        EXPECT_TRUE(!FileExists(image) || ReadFile(image) == std::string(kImageSize, '\xFF'));

        // This election's diskettes again: the box shows its counters.
        std::filesystem::remove_all(diskettes);
        std::filesystem::copy(own, diskettes, std::filesystem::copy_options::recursive);
        ASSERT_EQ(station_.Run(station_.Code() + Counters() + "off\n"), 0) << station_.errors();
        ExpectStoreKept();
    }
}

TEST(TessarioBox, AnOpenedBoxWhoseDisketteLostTheStoresCopyKeepsItsVotes) {
    Station station(Family::Tessario, kOneBallot);
    ASSERT_EQ(station.Run(station.Opening() + Voters(station, 3) + "off\n"), 0) << station.errors();
    std::filesystem::remove(station.Diskette(1, "FE_DSK"));
    const std::string script = station.Code() + "until lcd MODE 1 OU 9 within 60000\n" +
                               station.Keys("1") + "until lcd 3 CARTES EN URNE within 60000\n" +
                               station.Keys("O") + "until lcd URNE PRETE within 20000\n" +
                               Voters(station, 8, 3) + Closing(station) + "off\n";
    ASSERT_EQ(station.Run(script), 0) << station.errors() << station.Log();
    EXPECT_EQ(OpenedTable(station, 1), ExpectedTable(station, 11));
}

// An ORVAN box whose flash EPROM cannot take the closed flag (its byte needs more program
// pulses than the box gives, and rebuilding the EPROM fails on it too): the operator has it go
// on with the diskette. Started again, the box tries the EPROM once more; whatever the operator
// answers when it fails, the closed box stays closed.
TEST(OrvanBox, AClosedBoxWhoseEpromFailedStaysClosed) {
    const std::vector<std::string> flash = {"MACHINE_FLASH=28F010,slow=120:500"};
    Station station(Family::Orvan, kOneBallot);
    std::string script = station.Opening() + Voters(station, 11) + station.Closing() +
                         "until lcd MESSAGE 11 within 60000\n" + station.Keys("O") +
                         Answer(station, 2) + Answer(station, 3) +
                         "until lcd URNE FERMEE within 60000\nwait 5000\noff\n";
    ASSERT_EQ(station.Run(script, flash), 0) << station.errors() << station.Log();
    const std::string table = ReadFile(station.C("TABLE.URN"));
    ASSERT_EQ(table, ExpectedTable(station, 11));
    const std::string ram = ReadFile(station.C("FE_Ram"));

    struct Case {
        const char* what;
        bool backup;  // diskette 1 keeps its FE_DSK.CRP
        char answer;  // to the failed EPROM: go on with the diskette?
    };
    const Case cases[] = {{"backup, diskette", true, 'O'},
                          {"backup, no store", true, 'N'},
                          {"neither, diskette", false, 'O'},
                          {"neither, no store", false, 'N'}};
    const testsupport::Snapshot closed(station.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closed.Restore();
        if (!c.backup) {
            std::filesystem::remove(station.Diskette(1, "FE_DSK.CRP"));
        }
        script = station.Code() + "until lcd MESSAGE 11 within 60000\n" +
                 station.Keys(std::string(1, c.answer));
        if (c.answer == 'O') {
            script += Counters() + station.Keys("2") + "until lcd MESSAGE 58 within 10000\n" +
                      station.Keys("O") + "until lcd MESSAGE 82 within 60000\n" +
                      station.Keys("0") + "wait 2000\n";
        } else {
            // Without a store the closed box shows only that it is closed.
            script += "until lcd MESSAGE 60 within 20000\n" + station.Keys("0") +
                      "until lcd URNE FERMEE within 60000\n" + "insert validator blank late\n" +
                      "wait 10000\nuntil card validator mouth within 1000\n";
        }
        ASSERT_EQ(station.Run(script + "off\n", flash), 0) << station.errors() << station.Log();
        EXPECT_TRUE(ReadFile(station.C("FE_Ram")) == ram) << "c:FE_Ram changed";
        EXPECT_EQ(OpenedTable(station, 1), table);
        if (c.answer == 'O') {
            EXPECT_TRUE(BackupImage(station, 1) == ram) << "the backup is not the store";
        }
    }
}

}  // namespace
}  // namespace programtest
