// Power cuts on the road of one vote through a TESSARIO box's urn, and again during the
// start-up that settles what the cut left: at every write point, under both disk models. After
// each the card is counted once if it is in the box (at most the one vote of the window after
// its capture is lost), never when it came back out; no slot is torn, no control file is
// left, the card counter equals a recount and the two copies of the store are equal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EPROM.h"
#include "LECTEUR.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "campaign.h"
#include "dosfile.h"
#include "harderr.h"
#include "loopbox.h"
#include "powercut.h"
#include "road.h"
#include "scratch.h"

namespace boxtest {
namespace {

using testsupport::CutPoint;
using testsupport::Describe;
using testsupport::PowerCutCampaign;
using testsupport::RunPowerCutCampaign;

class VoteRoadCut : public ::testing::Test {
  protected:
    VoteRoadCut() : lb_(Family::Tessario, testsupport::kTestElection, kNoBoxTimeLimit) {
        lb_.InitReaders();
        record_ = lb_.Voted('S', "2:0;1:0");
        vote_ = record_.substr(kCardCheckPos, static_cast<size_t>(C_VOTE_MAX_BYTE + 5));
        opened_ = std::make_unique<testsupport::Snapshot>(lb_.dir());
    }

    // The card into the urn's mouth, and the polling loop running until it is done with it.
    void CastTheCard() {
        lb_.urn().Insert("voter", Digits());
        lb_.RunFor(3000);
    }

    // What the start-up does before the polling loop: the readers, the settling of a cut
    // vote, the store's support and counters.
    void Start() {
        lb_.Restart();
        // A key for a question the start-up should not ask (the check below finds it).
        lb_.box().Keys("Q");
        Init_CheckVote('1');
        Switch_Support();
        Recupere_Nb_Cartes();
    }

    std::string Digits() const {
        const std::string path = lb_.CardFile("voter", record_);
        return *machine::CardSlots::ReadCard(lb_.dir() + "/" + path);
    }

    // The invariants after the start-up; true when the card is in the box but not counted.
    bool Check(const CutPoint& at, bool road = true) {
        SCOPED_TRACE(Describe(at));
        const bool inBox = !lb_.urn().Box().empty();
        EXPECT_EQ(SUPPORT, 'R');
        EXPECT_NE(lb_.urn().Where(), machine::CardSlots::Place::Inside);
        const int count = *piNOMBRE_VOTES1;
        EXPECT_LE(count, inBox ? 1 : 0);
        EXPECT_FALSE(testsupport::FileExists(lb_.box().Diskette(1) + "/CTRLVOTE"));
        const std::string disk = lb_.box().Disk();
        // The counter as the box reads it (never written yet: erased, read as 0).
        char counter[8];
        std::snprintf(counter, sizeof counter, "%04d", count);
        const std::string stored = disk.substr(kAddrCounter, 4);
        if (count > 0 || stored != std::string(4, '\xFF')) {
            EXPECT_EQ(stored, counter);
        }
        EXPECT_EQ(Compare_Ram_Disk(), 0);
        // Every record there is whole and is this card's vote.
        const int length = C_VOTE_MAX_BYTE + 5;
        for (int slot = 0; slot < kSlots; ++slot) {
            if (::Table[slot] == 0) {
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
        return inBox && count == 0;
    }

    LoopBox lb_;
    std::string record_;
    std::string vote_;
    std::unique_ptr<testsupport::Snapshot> opened_;
};

TEST_F(VoteRoadCut, TheCardIsCountedOnceOrGivenBack) {
    std::vector<std::unique_ptr<testsupport::Snapshot>> cutStates;
    int lost = 0;
    PowerCutCampaign c;
    c.prepare = [&] {
        opened_->Restore();
        lb_.Restart();
    };
    c.operation = [&] { CastTheCard(); };
    c.restart = [&] {
        cutStates.push_back(std::make_unique<testsupport::Snapshot>(lb_.dir()));
        lb_.StartUp([&] { Start(); });
    };
    c.check = [&](const CutPoint& at) { lost += Check(at) ? 1 : 0; };
    // Every write point with LOOP_CUT_FULL=1; a spread of them otherwise.
    const bool all = testsupport::FullSweep();
    if (!all) {
        testsupport::SpreadCampaignPoints(c, 12);
    }
    const long points = RunPowerCutCampaign(c);
    std::fprintf(
        stderr, "vote road: %ld write points (%zu tried), %zu cut states, %d lose the vote\n",
        points, all ? static_cast<size_t>(points) : c.points.size(), cutStates.size(), lost);
    EXPECT_GT(points, 0);

    // A second cut, at every write point of the start-up that settles each of them.
    std::vector<long> chosen;
    if (all) {
        for (long i = 1; i <= static_cast<long>(cutStates.size()); ++i) {
            chosen.push_back(i);
        }
    } else {
        chosen = testsupport::SpreadPoints(static_cast<long>(cutStates.size()), 4);
    }
    int recoveries = 0;
    long recoveryPoints = 0;
    for (long index : chosen) {
        const auto& state = cutStates[static_cast<size_t>(index - 1)];
        SCOPED_TRACE("settling the state after cut " + std::to_string(index));
        PowerCutCampaign r;
        r.prepare = [&] {
            state->Restore();
            lb_.Restart();
        };
        // The settling itself (the store's whole-image copies have their own campaign).
        r.operation = [&] { lb_.StartUp([&] { Init_CheckVote('1'); }); };
        r.restart = [&] { lb_.StartUp([&] { Start(); }); };
        r.check = [&](const CutPoint& at) {
            if (at.completed) {
                Switch_Support();
                Recupere_Nb_Cartes();
            }
            Check(at, false);
        };
        r.tear = false;
        if (!all) {
            r.models = {testsupport::DiskModel::InOrder};
        }
        if (const char* debug = std::getenv("LOOP_CUT_DEBUG")) {
            r.models = {testsupport::DiskModel::InOrder};
            r.points = {std::atol(debug)};
        }
        recoveryPoints += RunPowerCutCampaign(r);
        ++recoveries;
    }
    std::fprintf(stderr, "recovery: %d start-ups, %ld write points in all\n", recoveries,
                 recoveryPoints);
}

}  // namespace
}  // namespace boxtest
