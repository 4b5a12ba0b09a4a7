// Whole card cycles of the voting machine program, scripted: the voter's pen touches, cards in
// and out of the reader, the staff's voting-enabled switch. The test election has two ballots
// (types 1 and 6: lists A and B, then AVENIR) in French and Dutch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "LAYOUT.h"
#include "cards.h"
#include "graphics_host.h"
#include "pngread.h"
#include "scratch.h"
#include "station.h"

namespace vmtest {
namespace {

// The default access code setting for a scope.
class CodeSetting {
  public:
    explicit CodeSetting(const char* code) { ::setenv("VOTEMACHINE_ACCESS_CODE", code, 1); }
    ~CodeSetting() { ::unsetenv("VOTEMACHINE_ACCESS_CODE"); }
};

std::string Until(const std::string& condition, int ms = 20000) {
    return "until " + condition + " within " + std::to_string(ms) + "\n";
}
std::string Screen(const std::string& text, int ms = 20000) {
    return Until("screen " + text, ms);
}

const std::string kReady = Screen("Message 30", 60000);
// The language choice and its confirmation: the first (French) or the second (Dutch).
const std::string kFrench =
    Screen("Message 52") + Touch(195, 245) + Screen("Message 65") + Touch(195, 245);
const std::string kDutch =
    Screen("Message 52") + Touch(445, 245) + Screen("Bericht 65") + Touch(195, 245);
// Where the test election's boxes are.
const std::string kListA = Touch(108, 90);
const std::string kListB = Touch(319, 90);
const std::string kBlankOfBallot1 = Touch(530, 90);
const std::string kAvenir = Touch(108, 90);
const std::string kBlankOfBallot2 = Touch(319, 90);
const std::string kHead = Touch(100, 15);
const std::string kCandidate1 = Touch(200, 45);  // ballot 1
const std::string kCandidate2 = Touch(200, 70);
const std::string kSubstitute = Touch(520, 70);
const std::string kAvenirCandidate = Touch(380, 45);
const std::string kValidate = Touch(160, 465);
const std::string kClear = Touch(480, 465);
const std::string kBack = Touch(320, 465);
const std::string kConfirmBlank = Touch(170, 245);
const std::string kCancelBlank = Touch(470, 245);
// After the card was written and ejected: taken into a file, and the next cycle waiting.
std::string Taken(const std::string& file) {
    return Screen("108", 60000) + Until("card vm mouth") + "take vm " + file + "\n" + kReady;
}

std::string VoteOf(const mkelection::Election& e, const std::string& text) {
    std::vector<mkelection::BallotVote> votes;
    std::string error, out;
    EXPECT_TRUE(mkelection::ParseVote(e, text, votes, error)) << error;
    EXPECT_TRUE(mkelection::VoteString(e, votes, out, error)) << error;
    return out;
}

// A voted card of the test election as its file under the station directory.
std::string VotedCard(Station& s, char category, const std::string& vote, const std::string& name) {
    std::vector<mkelection::BallotVote> votes;
    std::string error, record;
    EXPECT_TRUE(mkelection::ParseVote(s.election(), vote, votes, error)) << error;
    EXPECT_TRUE(mkelection::VotedCard(s.election(), category, votes, record, error)) << error;
    testsupport::WriteFile(s.dir() + "/cards/" + name, s.Stored(record) + "\n");
    return "cards/" + name;
}

bool Recorded(const std::string& text) {
    for (const graphics::TextRecord& t : graphics::Texts())
        if (t.text.find(text) != std::string::npos)
            return true;
    return false;
}

class CardCycle : public ::testing::TestWithParam<Family> {
  protected:
    // The vote the urn keeps of a card, without the check: category and vote string.
    std::string Kept(Station& s, const std::string& card) {
        const std::string kept = s.UrnAccepts(card);
        return kept.size() > 4 ? kept.substr(4) : kept;
    }
};

TEST_P(CardCycle, KeypadCodeFirstLanguageTwoBallots) {
    Station s(GetParam());
    const std::string card = s.BlankCard('N', "voter1");
    const std::string script =
        Screen("Message 89") + KeypadEntry(kAccessCode) + kReady + "insert vm " + card + "\n" +
        kFrench + Screen("Message 54") + kListA + Screen("DUPONT") + kCandidate1 + kValidate +
        Screen("Message 15") + kBlankOfBallot2 + Screen("Message 55") + kConfirmBlank +
        Screen("Message 38", 60000) + Taken("cards/voted") + "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff) << s.output();
    EXPECT_EQ(Kept(s, "cards/voted"), "N" + VoteOf(s.election(), "1:1;blank"));
    const std::string record = s.Record(s.CardFile("cards/voted"));
    EXPECT_EQ(record.size(), 11 + VoteOf(s.election(), "1:1;blank").size());
    EXPECT_EQ(record[5], '1');
    // The code is never shown.
    EXPECT_FALSE(Recorded(kAccessCode));
    EXPECT_EQ(s.output().find(kAccessCode), std::string::npos);
}

TEST_P(CardCycle, SecondLanguageSeveralChoicesAndAForeignVoter) {
    CodeSetting code(kAccessCode);
    Station s(GetParam());
    const std::string national = s.BlankCard('N', "national");
    const std::string foreign = s.BlankCard('S', "foreign");
    // The national voter, in Dutch: list A touched, then back, list B's head and candidate; in
    // ballot 2 the blank box, cancelled, then AVENIR with its candidate marked, cleared and
    // marked again with the head.
    const std::string script =
        kReady + "insert vm " + national + "\n" + kDutch + Screen("Bericht 54") + kListA +
        Screen("DUPONT") + kBack + Screen("Bericht 54") + kListB + Screen("PEETERS") + kHead +
        kCandidate1 + kValidate + Screen("Bericht 15") + kBlankOfBallot2 + Screen("Bericht 55") +
        kCancelBlank + Screen("Bericht 54") + kAvenir + Screen("WILLEMS") + kAvenirCandidate +
        kClear + Screen("Bericht 48") + kHead + kValidate + Screen("Bericht 38", 60000) +
        Taken("cards/national-voted") +
        // The foreign voter sees only the ballot of type 6.
        "insert vm " + foreign + "\n" + kFrench + Screen("Message 15") + kAvenir +
        Screen("WILLEMS") + kAvenirCandidate + kValidate + Taken("cards/foreign-voted") + "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff) << s.output();
    EXPECT_EQ(Kept(s, "cards/national-voted"), "N" + VoteOf(s.election(), "2:0,1;1:0"));
    EXPECT_EQ(Kept(s, "cards/foreign-voted"), "S" + VoteOf(s.election(), "none;1:1"));
}

TEST_P(CardCycle, ReviewOfAVotedCard) {
    CodeSetting code(kAccessCode);
    Station s(GetParam());
    const std::string card = VotedCard(s, 'N', "1:0,2,3;blank", "voted");
    const std::string before = s.CardFile(card);
    // The voter asks to see the vote: ballot 1's title, the list with its marks (head,
    // candidate 2 and the substitute black, candidate 1 white), ballot 2 blank, the end.
    const std::string script =
        kReady + "insert vm " + card + "\n" + kFrench + Screen("Message 32") + Until("lines 1 0") +
        Touch(195, 410) + Screen("Message 0") + Screen("DUPONT") + Until("pixel 107 15 0") +
        Until("pixel 241 70 0") + Until("pixel 241 45 15") + Until("pixel 568 70 0") +
        Until("pixel 100 70 7") + Screen("Message 92") + Touch(300, 300) + Screen("Message 55") +
        Screen("Message 92") + Screen("Message 39", 30000) + Until("card vm mouth") +
        "take vm cards/reviewed\n" + kReady +
        // Another time the voter declines.
        "insert vm cards/reviewed\n" + kFrench + Screen("Message 32") + Touch(445, 410) +
        Screen("Message 39") + Until("card vm mouth") + "take vm cards/declined\n" + kReady +
        "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff) << s.output();
    EXPECT_EQ(s.CardFile("cards/declined"), before);
}

// A card given back lies in the reader's mouth until the voter takes it: a minute later it is
// still there, not drawn in and read again.
TEST_P(CardCycle, ACardLeftInTheMouthStaysThereUntilTaken) {
    CodeSetting code(kAccessCode);
    Station s(GetParam());
    const std::string card = VotedCard(s, 'N', "1:0;blank", "voted");
    const std::string before = s.CardFile(card);
    const std::string script =
        kReady + "insert vm " + card + "\n" + kFrench + Screen("Message 32") + Touch(445, 410) +
        Screen("Message 39") + Until("card vm mouth") + "wait 60000\n" +
        Until("card vm mouth", 100) + "take vm cards/taken\n" + kReady + "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff) << s.output();
    EXPECT_EQ(s.CardFile("cards/taken"), before);
}

TEST_P(CardCycle, DemonstrationModeWritesNothing) {
    CodeSetting code(kAccessCode);
    Station s(GetParam());
    // A changed diskette does not matter: there is no diskette check.
    testsupport::WriteFile(s.diskette() + "/MACHVOTS.IND", "changed\r\n");
    const std::string card = VotedCard(s, 'N', "2:0;blank", "voted");
    const std::string before = s.CardFile(card);
    const std::string script = kReady + Screen("Demo") + "insert vm " + card + "\n" + kFrench +
                               Screen("Message 54") + kListA + Screen("DUPONT") + kCandidate2 +
                               kValidate + Screen("Message 15") + kAvenir + Screen("WILLEMS") +
                               kHead + kValidate + Screen("Message 38", 60000) +
                               Taken("cards/again") + "off\n";
    EXPECT_EQ(s.Run(script, {"-nocard"}), kSwitchedOff) << s.output();
    EXPECT_EQ(s.CardFile("cards/again"), before);
}

TEST_P(CardCycle, CardsOfAnotherElectionOrWithAWrongCheckAreInvalid) {
    CodeSetting code(kAccessCode);
    Station s(GetParam());
    // The same election on another date: another check code.
    std::string other = kElection;
    other.replace(other.find("13.10.2024"), 10, "14.10.2024");
    mkelection::Election e;
    std::string error, record;
    ASSERT_TRUE(mkelection::ParseElection(other, e, error)) << error;
    testsupport::WriteFile(s.dir() + "/cards/other", s.Stored(mkelection::BlankCard(e, 'N')));
    // A category changed after the check was computed.
    std::string changed = s.Record(s.CardFile(s.BlankCard('N', "blank")));
    changed[10] = 'S';
    testsupport::WriteFile(s.dir() + "/cards/changed", s.Stored(changed));
    for (const char* card : {"cards/other", "cards/changed"}) {
        SCOPED_TRACE(card);
        // The invalid-card screen and both lines with the beep, until the staff switch
        // voting off; then the card comes out.
        const std::string script =
            kReady + "insert vm " + card + "\n" + kFrench + Screen("Message 41") +
            Screen("Message 44") + Until("lines 1 1") + Until("beep") + "wait 3000\n" +
            Until("card vm inside") + "alarm off\n" + Until("card vm mouth") + "take vm\n" +
            "alarm on\n" + kReady + Until("lines 0 0") + "off\n";
        EXPECT_EQ(s.Run(script), kSwitchedOff) << s.output();
    }
}

TEST_P(CardCycle, TheThirdReadFailureInARowIsRefused) {
    CodeSetting code(kAccessCode);
    Station s(GetParam());
    std::string script = kReady;
    // Blank cards (nothing on them): unreadable for the first two, refused for the third,
    // unreadable again for the fourth.
    for (int i = 1; i <= 4; ++i) {
        const std::string card = "cards/blank" + std::to_string(i);
        testsupport::WriteFile(s.dir() + "/" + card, "");
        script += "insert vm " + card + "\n" + kFrench;
        if (i == 3) {
            script += Screen("Message 17") + Screen("Message 20") + Until("lines 1 0") +
                      Until("beep") + "alarm off\n" + Until("card vm mouth") + "take vm\n" +
                      "alarm on\n" + "wait 500\n";
        } else {
            script += Screen("Message 34") + Screen("Message 36") + Until("lines 0 1") +
                      Until("card vm mouth") + "take vm\n";
        }
        script += kReady;
    }
    EXPECT_EQ(s.Run(script + "off\n"), kSwitchedOff) << s.output();
}

TEST_P(CardCycle, VotingDisabledInterruptsTheVote) {
    CodeSetting code(kAccessCode);
    Station s(GetParam());
    const std::string card = s.BlankCard('N', "voter");
    const std::string script =
        // On the waiting screen the switch changes nothing until the top right corner is
        // touched; the bottom right corner shows the version and the election identifier.
        kReady + Touch(600, 470) + Screen("V. 9.03") + Screen("210004017131024") + "alarm off\n" +
        "wait 2000\n" + Screen("Message 30") + Touch(600, 20) + Screen("Message 37") +
        Until("lines 1 1") + "alarm on\n" + kReady +
        // During a vote: the list screen ends, the card comes out.
        "insert vm " + card + "\n" + kFrench + Screen("Message 54") + "alarm off\n" +
        Screen("Message 37") + Until("card vm mouth") + "take vm cards/interrupted\n" +
        "alarm on\n" + kReady + "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff) << s.output();
    // The card is as it was: nothing was written.
    EXPECT_EQ(s.CardFile("cards/interrupted"), s.CardFile(s.BlankCard('N', "again")));
}

TEST_P(CardCycle, AWriteThatCannotBeVerifiedIsNeverReportedWritten) {
    CodeSetting code(kAccessCode);
    Station s(GetParam());
    const std::string card = s.BlankCard('N', "voter");
    // Three writes the reader reports done whose reading back differs (ORVAN), or three
    // writes the reader refuses (TESSARIO): the write-error screen, the alarm until voting is
    // switched off, and a card that holds a single blank, which every reader refuses.
    const bool orvan = GetParam() == Family::Orvan;
    std::string answers;
    for (int i = 0; i < 3; ++i)
        answers += orvan ? "answer x00\nanswer 4Z2C70ABCDN 9900\n" : "answer N7304\n";
    const std::string script =
        kReady + "insert vm " + card + "\n" + kFrench + Screen("Message 54") + kBlankOfBallot1 +
        Screen("Message 55") + kConfirmBlank + Screen("Message 15") + kBlankOfBallot2 +
        Screen("Message 55") + answers + kConfirmBlank + Screen("Message 53", 60000) +
        Screen("Message 44") + Until("lines 1 1") + Until("beep") + "wait 2000\n" + "alarm off\n" +
        Until("card vm mouth") + "take vm cards/spoilt\n" + "alarm on\n" + kReady +
        // The card is invalid from then on.
        "insert vm cards/spoilt\n" + kFrench + Screen("Message 41") + "alarm off\n" +
        Until("card vm mouth") + "take vm cards/spoilt-again\n" + "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff) << s.output();
    EXPECT_EQ(s.Record(s.CardFile("cards/spoilt-again")), " ");
}

TEST_P(CardCycle, APenHeldAcrossScreensCountsOnceAndATouchAfterAnUnseenLiftCounts) {
    CodeSetting code(kAccessCode);
    Station s(GetParam());
    const std::string card = s.BlankCard('N', "voter");
    // List A touched and held while the candidate screen comes and reads the pen; then lifted
    // and candidate 1 touched at once, before the machine reads the pen again.
    const std::string script =
        kReady + "insert vm " + card + "\n" + kFrench + Screen("Message 54") + "pen 108 90\n" +
        Screen("DUPONT") + "wait 500\n" + "pen off\npen 200 45\nwait 100\npen off\nwait 200\n" +
        kValidate + Screen("Message 15") + kBlankOfBallot2 + Screen("Message 55") + kConfirmBlank +
        Screen("Message 38", 60000) + Taken("cards/voted") + "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff) << s.output();
    EXPECT_EQ(Kept(s, "cards/voted"), "N" + VoteOf(s.election(), "1:1;blank"));
}

TEST_P(CardCycle, TheAlarmIsClearedWhenTheNextCycleStarts) {
    CodeSetting code(kAccessCode);
    Station s(GetParam());
    const std::string script = kReady + Until("lines 0 0") + "alarm off\n" + Touch(600, 20) +
                               Until("lines 1 1") + "alarm on\n" + kReady + Until("lines 0 0") +
                               "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff) << s.output();
}

// A one-column candidate screen (field 13) with lists that have substitutes (onecolumn.txt):
// the candidates stand in the first column of the two-column screen, the substitutes in the
// mirrored one, and a substitute touched there is voted.
TEST_P(CardCycle, ASubstituteOfAOneColumnBallotIsVoted) {
    CodeSetting code(kAccessCode);
    Station s(GetParam(), testsupport::ReadFile(ONECOLUMN_ELECTION));
    ASSERT_EQ(s.election().ballots[0].screen, 13);
    const std::string card = s.BlankCard('N', "voter");
    layout::CandidateGeometry g{};
    ASSERT_TRUE(layout::CandidateGeometryFor(12, g));
    // List 2 (4 candidates, 3 substitutes), its second substitute.
    const layout::Rect list = layout::ListBoxes(4)[1];
    const layout::Rect substitute = layout::PlanCandidates(g, 4, 3).boxes[6];
    ASSERT_EQ(substitute.left, 382);
    const int x = (substitute.left + layout::kCandidateHitFrom + substitute.right - 7) / 2;
    const int y = (substitute.top + substitute.bottom) / 2;
    const std::string script =
        kReady + "insert vm " + card + "\n" + kFrench + Screen("Message 54") +
        Touch((list.left + list.right) / 2, (list.top + list.bottom) / 2) + Screen("MERTENS") +
        Screen("Message 47") + Until("pixel 100 45 15") + Touch(x, y) +
        Until("pixel " + std::to_string(substitute.left + 30) + " " + std::to_string(y) + " 7") +
        kValidate + Taken("cards/voted") + "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff) << s.output();
    EXPECT_EQ(Kept(s, "cards/voted"), "N" + VoteOf(s.election(), "2:6"));
}

INSTANTIATE_TEST_SUITE_P(Families, CardCycle, ::testing::Values(Family::Tessario, Family::Orvan),
                         [](const auto& info) {
                             return info.param == Family::Orvan ? "Orvan" : "Tessario";
                         });

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// The message state's outcomes for the reader's answers to the card read (ORVAN terminal): the
// screen, the alarm lines, the beep and whether the card comes out.
TEST(MessageState, OutcomesOfTheCardRead) {
    CodeSetting code(kAccessCode);
    struct Case {
        const char* answer;
        std::string shown;  // what the outcome shows
        const char* lines;  // alarm lines then
        bool beep;          // with the beep
        bool penLoop;       // the screen stays until voting is switched off
        bool ejected;       // the card comes out; otherwise it is read again next cycle
    };
    const std::vector<Case> cases = {
        {"x02", "Message 34", "0 1", false, false, true},  // blank card
        {"x04", "Message 35", "0 1", false, false, true},  // refused
        {"x03", "Message 53", "1 1", true, true, true},    // unreadable: the write-error screen
        {"x05", "Message 53", "1 0", false, false, true},
        {"x06", "Message 44", "1 0", false, false, true},  // jammed
        {"x09", "Message 53", "1 0", false, false, true},
        {"x0a", "Message 42", "1 1", true, true, true},  // invalid card
        {"x08", "", "0 0", false, false, false},         // a second's pause only
        {"x01", "", "0 0", false, false, false},         // no card (20): nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Station s(Family::Orvan);
        const std::string card = s.BlankCard('N', "voter");
        std::string script =
            kReady + "answer " + c.answer + "\n" + "insert vm " + card + "\n" + kFrench;
        if (!c.shown.empty())
            script += Screen(c.shown);
        script += Until("lines " + std::string(c.lines));
        if (c.beep)
            script += Until("beep");
        if (c.penLoop)
            script += "wait 3000\n" + Screen(c.shown) + "alarm off\n";
        if (c.ejected) {
            script += Until("card vm mouth") + "take vm\n";
        } else {
            // Read again at the next cycle's start, then voted as usual.
            script += kFrench + Screen("Message 54");
        }
        EXPECT_EQ(s.Run(script + "off\n"), kSwitchedOff) << s.output();
    }
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

// Screens pinned as pictures: the list screen, the candidate screen with marks, the blank-vote
// confirmation and the already-voted prompt. URNE_UPDATE_GOLDEN=1 writes them anew.
TEST(Screens, GoldenPictures) {
    CodeSetting code(kAccessCode);
    Station s(Family::Tessario);
    const std::string card = s.BlankCard('N', "voter");
    const std::string voted = VotedCard(s, 'N', "1:0;blank", "voted");
    auto shot = [&](const std::string& name) {
        return "snapshot " + s.dir() + "/" + name + ".png\n";
    };
    const std::string script =
        kReady + "insert vm " + card + "\n" + kFrench + Screen("Message 54") + shot("lists") +
        kListA + Screen("DUPONT") + kCandidate2 + kSubstitute + Until("pixel 568 70 0") +
        shot("candidates") + kValidate + Screen("Message 15") + kBlankOfBallot2 +
        Screen("Message 55") + shot("blank") + kConfirmBlank + Taken("cards/done") + "insert vm " +
        voted + "\n" + kFrench + Screen("Message 32") + shot("voted") + "off\n";
    ASSERT_EQ(s.Run(script), kSwitchedOff) << s.output();
    const char* update = std::getenv("URNE_UPDATE_GOLDEN");
    for (const char* name : {"lists", "candidates", "blank", "voted"}) {
        SCOPED_TRACE(name);
        const std::string shown = s.dir() + "/" + name + ".png";
        const std::string golden = std::string(GOLDEN_DIR) + "/" + name + ".png";
        if (update != nullptr && std::string(update) == "1")
            std::filesystem::copy_file(shown, golden,
                                       std::filesystem::copy_options::overwrite_existing);
        testsupport::RgbImage a, b;
        ASSERT_TRUE(testsupport::ReadPng(shown, a));
        ASSERT_TRUE(testsupport::ReadPng(golden, b)) << golden;
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        int differ = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                differ += a.At(x, y) != b.At(x, y);
        EXPECT_EQ(differ, 0) << "pixels differ; the screen is in " << shown;
    }
}

}  // namespace
}  // namespace vmtest
