// The polling loop on the emulated station: the road of cards through the validator and the
// urn, driven by a person's actions (cards, keys) while the loop runs. Each family has its
// own test program (the device objects are process-wide); LOOP_FAMILY names it.
#include <gtest/gtest.h>

#include <string>

#include "LECTEUR.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "loopbox.h"

namespace boxtest {
namespace {

constexpr Family kFamily = Family::LOOP_FAMILY;

TEST(Road, ABlankCardIsPreparedAndItsVoteIsKept) {
    LoopBox lb(kFamily);
    lb.InitReaders();
    const std::string blank = lb.CardFile("v1", "");
    const std::string voted = lb.CardFile("v1-voted", lb.Voted('N', "1:0,1;1:0"));
    lb.Run(lb.Prepare(blank) + lb.Cast(voted) + lb.Close());
    EXPECT_EQ(lb.CardRecord("cards/v1"), lb.Blank('N'));
    EXPECT_EQ(lb.urn().Box().size(), 1u);
    EXPECT_EQ(lb.StoredVotes(), 1);
}

}  // namespace
}  // namespace boxtest
