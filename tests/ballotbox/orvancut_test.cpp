// Power cuts on the road of one vote through an ORVAN box's urn (the working copy c:FE_Ram and
// the flash EPROM), and again during the start-up that settles what the cut left: at write
// points of the road, under both disk models. After each the box is started again and its
// polling loop finishes with the card: it is counted once if it is in the box (at most the one
// vote of a cut after its capture and before the store write is lost), never when it is not,
// no slot is torn, no control file is left, the counters equal a recount and the working copy
// equals the EPROM.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EPROM.h"
#include "LECTEUR.h"
#include "LECWAIT.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "campaign.h"
#include "dosfile.h"
#include "harderr.h"
#include "loopbox.h"
#include "orvan_station.h"
#include "powercut.h"
#include "road.h"
#include "scratch.h"

namespace boxtest {
namespace {

using testsupport::CutPoint;
using testsupport::Describe;
using testsupport::PowerCutCampaign;
using testsupport::RunPowerCutCampaign;

// The station's files and the flash cells, to put back as they were.
struct State {
    State(LoopBox& lb) : files(lb.dir()), eprom(lb.box().Eprom()) {}
    void Restore(LoopBox& lb) const {
        files.Restore();
        lb.box().SetEprom(eprom);
    }
    testsupport::Snapshot files;
    std::string eprom;
};

class OrvanVoteRoadCut : public ::testing::Test {
  protected:
    OrvanVoteRoadCut() : lb_(Family::Orvan, testsupport::kTestElection, kNoBoxTimeLimit) {
        lb_.InitReaders();
        record_ = lb_.Voted('S', "2:0;1:0");
        vote_ = record_.substr(kCardCheckPos, static_cast<size_t>(C_VOTE_MAX_BYTE + 5));
        card_ = lb_.CardFile("voter", record_);
        opened_ = std::make_unique<State>(lb_);
    }

    // The box off for a second, then on again: the urn reader, which the box powers, loses
    // what it was hearing and saying.
    void Restart() {
        loopwait::Ticks(20);
        machine::ReaderLinkPort& link = machine::OrvanStation::Of(lb_.box().machine())->link();
        lb_.orvanUrn()->Connect(nullptr);
        lb_.orvanUrn()->Connect(&link);
        lb_.Restart();
    }

    std::string Record() const { return *machine::CardSlots::ReadCard(lb_.dir() + "/" + card_); }

    // The card into the urn's mouth, and the polling loop running until it is done with it.
    void CastTheCard() {
        lb_.urn().Insert("voter", Record());
        lb_.RunFor(6000);
    }

    // The box as it was opened; on the diskette, as after a failed EPROM the staff chose to
    // go on with the diskette as the second copy.
    void Opened() {
        opened_->Restore(lb_);
        Restart();
        if (diskette_) {
            SUPPORT = 'R';
        }
    }

    // The box goes on with the diskette's image as its second copy.
    void OnTheDiskette() {
        SUPPORT = 'R';
        Ram_Disk_Load();
        ASSERT_EQ(SUPPORT, 'R');
        diskette_ = true;
        opened_ = std::make_unique<State>(lb_);
    }

    void Campaign();

    // What the start-up does before the polling loop: the settling, the store's support with
    // the EPROM's repair (or, after the diskette, the EPROM back as the second copy), the
    // counters.
    void Start() {
        Restart();
        if (diskette_) {
            lb_.box().Keys("O");  // yes, the EPROM works again
        }
        Init_CheckVote('1');
        Switch_Support();
        Recupere_Nb_Cartes();
    }

    // The start-up, then the polling loop with whatever card the cut left in the reader.
    void StartAndFinish() {
        Start();
        lb_.RunFor(3000);
    }

    // The invariants; true when the card is in the box but not counted.
    bool Check(const CutPoint& at, bool road = true) {
        SCOPED_TRACE(Describe(at));
        const bool inBox = !lb_.urn().Box().empty();
        EXPECT_NE(lb_.urn().Where(), machine::CardSlots::Place::Inside);
        EXPECT_FALSE(testsupport::FileExists(lb_.box().Diskette(1) + "/CTRLVOTE"));
        // Uncut, a box on the diskette goes on with it; started again, the EPROM (which
        // works) is the second copy once more.
        if (diskette_ && at.completed && road) {
            EXPECT_EQ(SUPPORT, 'R');
            EXPECT_EQ(Compare_Ram_Disk(), 0);
        } else {
            EXPECT_EQ(SUPPORT, 'E');
            EXPECT_EQ(Compare_Ram_Eprom(), 0);
            EXPECT_EQ(lb_.box().Ram(), lb_.box().Eprom());
        }
        // The counters as the box keeps them, against a recount of the slots.
        const int kept = *piNOMBRE_VOTES1;
        EXPECT_EQ(kept, *piNOMBRE_VOTES2);
        EXPECT_EQ(kept, *piNOMBRE_VOTES3);
        const int count = lb_.StoredVotes();
        EXPECT_EQ(kept, count);
        EXPECT_LE(count, inBox ? 1 : 0);
        const int length = C_VOTE_MAX_BYTE + 5;
        const std::string eprom = SUPPORT == 'R' ? lb_.box().Disk() : lb_.box().Eprom();
        for (int slot = 0; slot < kSlots; ++slot) {
            if (::Table[slot] == 0) {
                // A free slot is erased whole, so the next vote can be programmed there.
                EXPECT_EQ(eprom.substr(static_cast<size_t>(Adresse_Vote(slot)),
                                       static_cast<size_t>(length)),
                          std::string(static_cast<size_t>(length), '\xFF'))
                    << "slot " << slot;
                continue;
            }
            char back[kVoteContentSize + 1] = {};
            Recupere_E_Vote(slot, back, length);
            EXPECT_EQ(RecordCipher(std::string(back, static_cast<size_t>(length)),
                                   Adresse_Vote(slot), CMinipassword),
                      vote_)
                << "slot " << slot;
        }
        if (road && at.completed) {
            EXPECT_TRUE(inBox);
            EXPECT_EQ(count, 1);
        }
        // The road's write points once the card is in the box: the working copy's bytes of the
        // record (its first byte last), then the EPROM's. Only a cut before the working copy
        // has the record whole may lose the vote.
        if (road && inBox && !at.completed && !diskette_) {
            const bool beforeWhole = at.at < length || (at.at == length && !CutWriteKept(at));
            EXPECT_EQ(count == 0, beforeWhole);
        }
        return inBox && count == 0;
    }

    LoopBox lb_;
    std::string record_;
    std::string vote_;
    std::string card_;
    std::unique_ptr<State> opened_;
    bool diskette_ = false;
};

void OrvanVoteRoadCut::Campaign() {
    std::vector<std::unique_ptr<State>> cutStates;
    int lost = 0;
    PowerCutCampaign c;
    c.prepare = [&] { Opened(); };
    c.operation = [&] { CastTheCard(); };
    c.restart = [&] {
        cutStates.push_back(std::make_unique<State>(lb_));
        lb_.StartUp([&] { StartAndFinish(); });
    };
    c.check = [&](const CutPoint& at) { lost += Check(at) ? 1 : 0; };
    const bool all = testsupport::FullSweep();
    if (!all) {
        testsupport::SpreadCampaignPoints(c, 12);
    }
    const long points = RunPowerCutCampaign(c);
    std::fprintf(
        stderr, "vote road: %ld write points (%zu tried), %zu cut states, %d lose the vote\n",
        points, all ? static_cast<size_t>(points) : c.points.size(), cutStates.size(), lost);
    EXPECT_GT(points, 0);

    // A second cut, at write points of the start-up that settles some of those states.
    std::vector<long> chosen;
    if (all) {
        for (long i = 1; i <= static_cast<long>(cutStates.size()); ++i) {
            chosen.push_back(i);
        }
    } else {
        const long n = static_cast<long>(cutStates.size());
        // Settling on the diskette ends with a whole EPROM reload (about 260000 pulses a
        // run): two states there, the middle and the last.
        chosen = diskette_ ? std::vector<long>{(n + 1) / 2, n} : testsupport::SpreadPoints(n, 4);
    }
    int recoveries = 0;
    long recoveryPoints = 0;
    long recoveryTried = 0;
    for (long index : chosen) {
        const auto& state = cutStates[static_cast<size_t>(index - 1)];
        SCOPED_TRACE("settling the state after cut " + std::to_string(index));
        PowerCutCampaign r;
        r.prepare = [&] {
            state->Restore(lb_);
            Restart();
            if (diskette_) {
                SUPPORT = 'R';
            }
        };
        r.operation = [&] { lb_.StartUp([&] { Start(); }); };
        r.restart = [&] { lb_.StartUp([&] { StartAndFinish(); }); };
        r.check = [&](const CutPoint& at) {
            if (at.completed) {
                lb_.RunFor(3000);
            }
            Check(at, false);
        };
        r.tear = false;
        if (!all) {
            r.models = {testsupport::DiskModel::InOrder};
            testsupport::SpreadCampaignPoints(r, 8);
        } else if (diskette_) {
            // Even the full sweep spreads its cuts there: every pulse of the reload, for every
            // cut state under both disk models, would be months of runs.
            testsupport::SpreadCampaignPoints(r, 64);
        }
        recoveryTried += static_cast<long>(r.points.size());
        const long n = RunPowerCutCampaign(r);
        recoveryPoints += n;
        recoveryTried += r.points.empty() ? n : 0;
        ++recoveries;
    }
    std::fprintf(stderr, "recovery: %d start-ups, %ld write points in all (%ld tried)\n",
                 recoveries, recoveryPoints, recoveryTried);
}

// A sweep starts the box again thousands of times: hours of machine time into it, a start-up
// is still bounded only by its own limit, not by one on the whole run.
TEST_F(OrvanVoteRoadCut, AStartUpHoursIntoASweepIsBoundedOnItsOwn) {
    lb_.box().machine().Delay(machine::Micros{7} * 3600 * 1'000'000);
    PowerCutCampaign c;
    c.prepare = [&] { Opened(); };
    c.operation = [&] { CastTheCard(); };
    c.restart = [&] { lb_.StartUp([&] { StartAndFinish(); }); };
    c.check = [&](const CutPoint& at) { Check(at); };
    c.models = {testsupport::DiskModel::InOrder};
    c.tear = false;
    c.points = {1, 30};
    EXPECT_GT(RunPowerCutCampaign(c), 30);
}

TEST_F(OrvanVoteRoadCut, TheCardIsCountedOnceOrNotAtAll) {
    Campaign();
}

TEST_F(OrvanVoteRoadCut, OnTheDisketteTheCardIsCountedOnceOrNotAtAll) {
    OnTheDiskette();
    Campaign();
}

}  // namespace
}  // namespace boxtest
