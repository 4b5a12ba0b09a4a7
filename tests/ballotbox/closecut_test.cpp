// Power cuts during the closing of a box holding eleven votes, on both families, under both
// disk models: at each write point of the closing (the closed flag and the counters,
// C:TABLE.URN, each result diskette's enciphered table and be.3, the store's backup into
// a:FE_Dsk and its encipherment into a:FE_DSK.CRP, across the diskette swaps) the program is
// stopped (MACHINE_POWER_CUT), switched on again on the same files with the box's own diskette,
// and the person finishes the closing: the closing asked again when the box still polls, or
// the result files written once more onto every diskette from the final display. Then every
// result diskette opens with tableopen and passes dirmac, the table counts the eleven cards
// once, each diskette's backup deciphers (aesfile) into the store equal to its working copy,
// and the final display shows the eleven cards.
//
// Three of the closing's write points by default; CLOSE_CUT_EVERY=k tries every k-th, all with
// 1. CI runs the TESSARIO box; the ORVAN box's runs are slower (about 70 s and 120 s each in a
// RelWithDebInfo build):
//   CLOSE_CUT_EVERY=1 build/tests/bin/ballotbox_close_cut_tests --gtest_filter="*Orvan*"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "campaign.h"
#include "journal.h"
#include "program.h"
#include "scratch.h"

namespace programtest {
namespace {

using testsupport::FileExists;
using testsupport::ReadFile;

constexpr int kVoters = 11;
constexpr size_t kImageSize = 130048;

std::string Closed() {
    return "until lcd URNE FERMEE within 60000\n";
}

// The start of the opened box up to its polling loop, the cards kept.
std::string Reopening(const Station& station) {
    return station.Code() + "until lcd MODE 1 OU 9 within 60000\n" + station.Keys("1") +
           "until lcd " + std::to_string(kVoters) + " CARTES EN URNE within 60000\n" +
           station.Keys("O") + "until lcd URNE PRETE within 20000\nwait 5000\n";
}

// The closing from the polling loop, every result diskette presented in turn.
std::string Closing(const Station& station) {
    return station.Closing() + Answer(station, 2) + Answer(station, 3) + Closed() + "wait 5000\n";
}

// From the final display: all result files written once more onto the diskette in the drive.
std::string Rewrite(const Station& station) {
    std::string twos;
    for (int i = 0; i < 30; ++i) {
        twos += "2";
    }
    return station.Keys(twos) + "until lcd MESSAGE 58 within 20000\n" + station.Keys("O") +
           "until lcd MESSAGE 82 within 60000\n" + station.Keys("0") + "wait 5000\n";
}

// A start of the closed box: its counters. A box whose copies of the store disagree on the
// closed flag asks for the mode first (`mode`).
std::string ClosedStart(const Station& station, bool mode = false) {
    return station.Code() +
           (mode ? "until lcd MODE 1 OU 9 within 60000\n" + station.Keys("1") : "") + Closed() +
           "until lcd " + std::to_string(kVoters) + " CARTES EN URNE within 20000\n";
}

// The setting of a cut at write point n: whole, torn, or under an outcome of the forgetting
// disk.
std::string Cut(long n, const std::string& how) {
    return "MACHINE_POWER_CUT=" + std::to_string(n) + (how.empty() ? "" : "," + how);
}

class CloseCut : public ::testing::TestWithParam<Family> {
  protected:
    CloseCut() : station_(GetParam(), kOneBallot) {}

    // The store image of the working copy (ORVAN: the EPROM).
    std::string Image() const {
        const std::string path =
            GetParam() == Family::Orvan ? station_.dir() + "/eprom.bin" : station_.C("FE_Ram");
        return ReadFile(path).substr(0, kImageSize);
    }

    // Write points of a run of the script: the highest cut point that still stops it.
    long WritePoints(const std::string& script) {
        long low = 0, high = 1;
        while (Stops(script, high)) {
            low = high;
            high *= 2;
        }
        while (high - low > 1) {
            const long mid = (low + high) / 2;
            (Stops(script, mid) ? low : high) = mid;
        }
        return low;
    }

    bool Stops(const std::string& script, long n) {
        opened_->Restore();
        const int code = station_.Run(script, {Cut(n, "")});
        EXPECT_TRUE(code == 0 || code == 5) << code << station_.errors();
        return code == 5;
    }

    // After the cut: switched on again, the closing finished as the box asks, and checked.
    void FinishAndCheck(const std::string& what) {
        SCOPED_TRACE(what);
        // The box's own diskette keeps a whole copy of a diskette store, plain or enciphered.
        const std::string plain = station_.Diskette(1, "FE_DSK");
        if (GetParam() == Family::Tessario) {
            EXPECT_TRUE((FileExists(plain) && ReadFile(plain).size() == kImageSize) ||
                        BackupImage(station_, 1).size() == kImageSize);
        }
        const testsupport::Snapshot cut(station_.dir());
        // Switched on, a closed box shows its counters; each diskette in turn gets all result
        // files written once more. The TESSARIO box starts on its own diskette, which holds
        // its store's copy, and the diskette is changed at the counters; the ORVAN box (its
        // store in the EPROM) starts on each diskette.
        int closedOn = 0;
        for (int d = 1; d <= 3; ++d) {
            const bool orvan = GetParam() == Family::Orvan;
            const std::vector<std::string> settings = {orvan ? "DRIVE_A=" + station_.Diskette(d)
                                                             : std::string("DOS_SYNC=0")};
            const std::string rewrite =
                (orvan ? "" : station_.Insert(d)) + Rewrite(station_) + "off\n";
            int code = station_.Run(ClosedStart(station_) + rewrite, settings);
            if (d == 1 && code != 0) {
                cut.Restore();
                code = station_.Run(ClosedStart(station_, true) + rewrite, settings);
                if (code != 0) {
                    break;  // still polling
                }
            }
            ASSERT_EQ(code, 0) << d << station_.errors() << station_.Log(d);
            ++closedOn;
        }
        if (closedOn > 0) {
            ++closedCuts_;
        } else {
            // The closing asked again.
            cut.Restore();
            ASSERT_EQ(station_.Run(Reopening(station_) + Closing(station_) + "off\n"), 0)
                << station_.errors() << station_.Log();
        }
        const std::string table = ReadFile(station_.C("TABLE.URN"));
        EXPECT_EQ(table, ExpectedTable(station_, kVoters));
        const std::string image = Image();
        EXPECT_TRUE(ReadFile(station_.C("FE_Ram")) == image);
        for (int d = 1; d <= 3; ++d) {
            SCOPED_TRACE(d);
            EXPECT_EQ(OpenedTable(station_, d), table);
            EXPECT_TRUE(DirmacVerifies(station_, d));
            EXPECT_TRUE(DisketteChecks(station_, d));
            // Each backup is the store as closed: the copies are equal.
            const std::string backup = BackupImage(station_, d);
            EXPECT_TRUE(backup == image) << backup.size() << " bytes, " << image.size();
            EXPECT_FALSE(FileExists(station_.Diskette(d, "FE_DSK")));
        }
    }

    void Campaign(testsupport::DiskModel model) {
        // Eleven voters, the box switched off while polling.
        const std::string script = station_.Opening() + Voters(station_, kVoters);
        ASSERT_EQ(station_.Run(script + "off\n"), 0) << station_.errors();
        opened_ = std::make_unique<testsupport::Snapshot>(station_.dir());

        // The closing's write points follow the start-up's.
        const std::string reopening = Reopening(station_);
        const std::string closing = reopening + Closing(station_) + "off\n";
        const long first = WritePoints(reopening + "off\n") + 1;
        const long last = WritePoints(closing);
        ASSERT_GT(last, first);

        // Every k-th write point of the closing from its first: k from CLOSE_CUT_EVERY, by
        // default a third of them (the first, one in the middle of the diskettes, the last
        // diskette's).
        const long span = last - first + 1;
        long every = (span + 2) / 3;
        if (const char* k = std::getenv("CLOSE_CUT_EVERY"); k != nullptr && std::atol(k) > 0) {
            every = std::atol(k);
        }
        std::vector<long> points;
        for (long n = first; n <= last; n += every) {
            points.push_back(n);
        }
        std::vector<std::string> hows;
        if (model == testsupport::DiskModel::InOrder) {
            hows = {"", "torn"};
        } else {
            for (dos::Loss loss : dos::kLosses) {
                hows.push_back(dos::LossName(loss));
            }
        }
        int runs = 0;
        for (long n : points) {
            for (const std::string& how : hows) {
                opened_->Restore();
                const int code = station_.Run(closing, {Cut(n, how)});
                ASSERT_EQ(code, 5) << station_.errors();
                // An outcome of the forgetting disk that leaves the files as in order.
                if (station_.errors().find("as in order") != std::string::npos) {
                    continue;
                }
                ++runs;
                FinishAndCheck(Cut(n, how));
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
        std::fprintf(stderr,
                     "closing (%s): write points %ld..%ld (%ld), %zu tried, %d cut runs, %d "
                     "after the closed flag\n",
                     model == testsupport::DiskModel::InOrder ? "in order" : "forgetting disk",
                     first, last, span, points.size(), runs, closedCuts_);
    }

    Station station_;
    std::unique_ptr<testsupport::Snapshot> opened_;
    int closedCuts_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Families, CloseCut, ::testing::Values(Family::Orvan, Family::Tessario),
                         [](const auto& info) {
                             return info.param == Family::Orvan ? "Orvan" : "Tessario";
                         });

TEST_P(CloseCut, EveryResultDisketteIsWholeAfterACutInOrder) {
    Campaign(testsupport::DiskModel::InOrder);
}

TEST_P(CloseCut, EveryResultDisketteIsWholeAfterACutOnTheForgettingDisk) {
    Campaign(testsupport::DiskModel::Forgetful);
}

}  // namespace
}  // namespace programtest
