// Whole card cycles of the voting machine program, scripted: the voter's pen touches, cards in
// and out of the reader, the staff's voting-enabled switch.
#include <gtest/gtest.h>

#include <string>

#include "cards.h"
#include "scratch.h"
#include "station.h"

namespace vmtest {
namespace {

class CardCycle : public ::testing::TestWithParam<Family> {};

std::string VoteOf(const mkelection::Election& e, const std::string& text) {
    std::vector<mkelection::BallotVote> votes;
    std::string error, out;
    EXPECT_TRUE(mkelection::ParseVote(e, text, votes, error)) << error;
    EXPECT_TRUE(mkelection::VoteString(e, votes, out, error)) << error;
    return out;
}

TEST_P(CardCycle, KeypadCodeTwoLanguagesTwoBallots) {
    Station s(GetParam());
    const std::string card = s.BlankCard('N', "voter1");
    const std::string script = "until screen Message 89 within 20000\n" + KeypadEntry(kAccessCode) +
                               "until screen Message 30 within 60000\n"
                               "insert vm " +
                               card +
                               "\n"
                               "until screen Message 52 within 20000\n" +
                               Touch(195, 245) + "until screen Message 65 within 20000\n" +
                               Touch(195, 245) + "until screen Message 54 within 20000\n" +
                               Touch(108, 90) + "until screen DUPONT within 20000\n" +
                               Touch(200, 45) + Touch(160, 465) +
                               "until screen Message 15 within 20000\n" + Touch(319, 90) +
                               "until screen Message 55 within 20000\n" + Touch(170, 245) +
                               "until screen Message 108 within 60000\n"
                               "until card vm mouth within 20000\n"
                               "take vm cards/voted1\n"
                               "until screen Message 30 within 60000\n"
                               "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff) << s.output();
    const std::string vote = VoteOf(s.election(), "1:1;blank");
    const std::string kept = s.UrnAccepts("cards/voted1");
    ASSERT_EQ(kept.size(), 5 + vote.size()) << kept;
    EXPECT_EQ(kept.substr(4), "N" + vote);
    const std::string record = s.Record(s.CardFile("cards/voted1"));
    ASSERT_EQ(record.size(), 11 + vote.size());
    EXPECT_EQ(record[5], '1');  // the voted flag
}

INSTANTIATE_TEST_SUITE_P(Families, CardCycle, ::testing::Values(Family::Tessario, Family::Orvan),
                         [](const auto& info) {
                             return info.param == Family::Orvan ? "Orvan" : "Tessario";
                         });

}  // namespace
}  // namespace vmtest
