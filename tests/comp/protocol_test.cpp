// The TESSARIO reader driver and its protocol states against the emulated reader: scripted
// exchanges (frames, ENQs and DLE EOTs the driver sends, the result, the state after every
// return) and the driver's result codes.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "cardtes.h"
#include "reader_fixture.h"
#include "stmchdig.h"

using machine::CancelAnswer;
using machine::FrameAnswer;
using machine::ReplyAnswer;

namespace {

// Selects the driver's settings, which differ in how often a frame is repeated: after a NAK the
// ballot box cancels at once, the voting machine only after the third.
enum class Program { BallotBox, VotingMachine };

struct Script {
    const char* name;
    Program program;
    // The three lists are used up in order, one entry per event, and then the reader answers
    // normally. Two Naks therefore mean that the third frame is accepted, which makes framesSent
    // 3.
    std::vector<FrameAnswer> frames;
    std::vector<ReplyAnswer> replies;
    std::vector<CancelAnswer> cancels;
    std::optional<FrameAnswer> frameFault;  // standing, until the end of the script
    int result;
    // Frames that the reader counted as bad are included.
    int framesSent;
    int enqsSent;
    int dleEotsSent;
    // Set where the exchange ends in an answered cancel: the result is 0, yet there is no reply
    // text, so a caller cannot take 0 alone as proof of a reply.
    bool emptyReply = false;
};

// Names the script in test listings and failures.
void PrintTo(const Script& script, std::ostream* os) {
    *os << script.name;
}

// A damaged reply is asked for again with ENQ and the frame is not resent: after three damaged
// ones the fourth ENQ still succeeds, while a fourth damaged one gives -130. Noise in answer to
// three ballot box frames starts one recovery. If that works, a fourth frame and one ENQ follow,
// but the result stays -120; if not, three more frames make 6 and the driver stops.
const Script kScripts[] = {
    {"vm nak nak ack",
     Program::VotingMachine,
     {FrameAnswer::Nak, FrameAnswer::Nak},
     {},
     {},
     {},
     0,
     3,
     1,
     0},
    {"vm three naks then cancel answered",
     Program::VotingMachine,
     {FrameAnswer::Nak, FrameAnswer::Nak, FrameAnswer::Nak},
     {},
     {},
     {},
     0,
     3,
     0,
     1,
     true},
    {"bb first nak cancels", Program::BallotBox, {FrameAnswer::Nak}, {}, {}, {}, 0, 1, 0, 1, true},
    {"bb cancel answered with ack twice",
     Program::BallotBox,
     {FrameAnswer::Nak},
     {},
     {CancelAnswer::Ack, CancelAnswer::Ack},
     {},
     -130,
     2,
     1,
     2},
    {"bb only damaged replies",
     Program::BallotBox,
     {},
     {ReplyAnswer::Damaged, ReplyAnswer::Damaged, ReplyAnswer::Damaged, ReplyAnswer::Damaged},
     {},
     {},
     -130,
     1,
     4,
     0},
    {"bb three damaged then good",
     Program::BallotBox,
     {},
     {ReplyAnswer::Damaged, ReplyAnswer::Damaged, ReplyAnswer::Damaged},
     {},
     {},
     0,
     1,
     4,
     0},
    {"bb noise after three frames, then recovered",
     Program::BallotBox,
     {FrameAnswer::Garbage, FrameAnswer::Garbage, FrameAnswer::Garbage},
     {},
     {},
     {},
     -120,
     4,
     1,
     0},
    {"bb noise for ever: one recovery, not a chain",
     Program::BallotBox,
     {},
     {},
     {},
     FrameAnswer::Garbage,
     -120,
     6,
     0,
     0},
    {"vm noise for ever: one recovery, not a chain",
     Program::VotingMachine,
     {},
     {},
     {},
     FrameAnswer::Garbage,
     -120,
     12,
     0,
     0},
    {"bb silent reader", Program::BallotBox, {}, {}, {}, FrameAnswer::Silence, -162, 1, 0, 0},
    {"bb late reply caught by the second enq",
     Program::BallotBox,
     {},
     {ReplyAnswer::Late},
     {},
     {},
     0,
     1,
     2,
     0},
    {"bb reply without bcc", Program::BallotBox, {}, {ReplyAnswer::NoBcc}, {}, {}, 0, 1, 2, 0},
    {"vm silent reply", Program::VotingMachine, {}, {ReplyAnswer::Silence}, {}, {}, 0, 1, 2, 0},
    {"bb reply whose bcc is 0", Program::BallotBox, {}, {ReplyAnswer::ZeroBcc}, {}, {}, 0, 1, 1, 0},
    {"vm reply whose bcc is 0",
     Program::VotingMachine,
     {},
     {ReplyAnswer::ZeroBcc},
     {},
     {},
     0,
     1,
     1,
     0},
    {"bb garbage instead of a reply",
     Program::BallotBox,
     {},
     {ReplyAnswer::Garbage},
     {},
     {},
     0,
     1,
     2,
     0},
};

class ProtocolTest : public ::testing::TestWithParam<Script> {};

TEST_P(ProtocolTest, Exchange) {
    const Script& s = GetParam();
    testsupport::ScratchDir dir;
    ReaderBench bench(dir / "reader");
    CCardReaderTes reader(s.program == Program::BallotBox ? TES_BALLOT_BOX : TES_VOTING_MACHINE);
    s_Parameters p{};
    p.iComPort = 0;
    p.iComParam = 0xFA;
    ASSERT_EQ(reader.LecteurInit(&p), 0);
    auto* em = bench.emulator;
    // LecteurInit exchanges frames of its own, which must not count towards the script. The
    // answers are also queued only after it, so that it cannot use them up.
    em->ResetCounts();
    for (auto a : s.frames)
        em->QueueFrameAnswers({a});
    for (auto a : s.replies)
        em->QueueReplyAnswers({a});
    for (auto a : s.cancels)
        em->QueueCancelAnswers({a});
    em->SetFrameFault(s.frameFault);

    int r = CStCommandTes::Instance()->SendCommand(&reader, "C10");
    EXPECT_EQ(r, s.result);
    // Whichever way the exchange ended, the driver must be back in its starting state, or the next
    // command would begin in the middle of a protocol step.
    EXPECT_EQ(reader.GetState(), CStCommandTes::Instance());
    EXPECT_EQ(em->counts().frames + em->counts().badFrames, s.framesSent);
    EXPECT_EQ(em->counts().enqs, s.enqsSent);
    EXPECT_EQ(em->counts().dleEots, s.dleEotsSent);
    if (s.emptyReply) {
        EXPECT_EQ(reader.Response()[0], '\0');
    } else if (r == 0) {
        // A normal reply is stored with its leading STX, so the text starts at index 1.
        EXPECT_EQ(reader.Response()[0], '\x02');
        EXPECT_EQ(reader.Response()[1], 'P');
    }
    // Whatever happened, the next command works.
    em->SetFrameFault(std::nullopt);
    // Exactly one frame and a result of 0 show that no late byte or pending state of the script
    // disturbs the next exchange.
    em->ResetCounts();
    EXPECT_EQ(CStCommandTes::Instance()->SendCommand(&reader, "C10"), 0);
    EXPECT_EQ(em->counts().frames, 1);
    EXPECT_EQ(reader.GetState(), CStCommandTes::Instance());
}

INSTANTIATE_TEST_SUITE_P(Scripts, ProtocolTest, ::testing::ValuesIn(kScripts),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so "vm
                             // nak nak ack" becomes "vm_nak_nak_ack". The names must also stay
                             // distinct after this replacement.
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

class DriverTest : public ::testing::Test {
  protected:
    // The directory is declared before the bench because the bench's path is built from it. The
    // emulator belongs to the machine's port and em_ only points to it, so it is valid as long as
    // bench_ lives.
    DriverTest() : bench_(dir_ / "reader") {
        s_Parameters p{};
        p.iComPort = 0;
        p.iComParam = 0xFA;
        EXPECT_EQ(reader_.LecteurInit(&p), 0);
        em_ = bench_.emulator;
    }
    testsupport::ScratchDir dir_;
    ReaderBench bench_;
    CCardReaderTes reader_{TES_BALLOT_BOX};
    machine::TessarioReaderEmulator* em_;
};

TEST_F(DriverTest, ReplyCodesAndPositions) {
    // The last two characters of the reply carry the code, and its meaning depends on the first
    // letter: P3002 gives 97, N3020 gives 2. An unknown number gives -165, while a code that is
    // not a number, as in N30x1, gives 0.
    struct Case {
        const char* reply;  // forced reply text of the eject command
        int result;
    } cases[] = {
        {"P3002", 97}, {"P3000", 1},  {"P3001", 200},  {"P3009", -165}, {"N3022", 3},
        {"N3004", 5},  {"N30x1", 0},  {"N3090", -165}, {"N3020", 2},    {"N3021", 2},
        {"N3023", 4},  {"N3015", 10}, {"N3003", 20},
    };
    for (const Case& c : cases) {
        em_->QueueReplyText(c.reply);
        EXPECT_EQ(reader_.EjectCommande(0), c.result) << c.reply;
    }
    // Status has its own mapping: code 10 gives -10 here and an unknown code gives 165, positive,
    // unlike eject.
    em_->QueueReplyText("N1010");
    EXPECT_EQ(reader_.StatusCommande(), -10);
    em_->QueueReplyText("N1090");
    EXPECT_EQ(reader_.StatusCommande(), 165);
    em_->QueueReplyText("N0210");
    EXPECT_EQ(reader_.LecteurInit(), 0) << "an initialisation answered with code 10 succeeds";
    // A refused version request still returns 0 and overwrites the text with a fixed one. The
    // forced reply serves one command, so the second call gets the real version.
    em_->QueueReplyText("N<000");
    char text[100] = "unchanged";
    EXPECT_EQ(reader_.GetVersionCommande(text), 0);
    EXPECT_STREQ(text, "UNKNOWN VERSION");
    EXPECT_EQ(reader_.GetVersionCommande(text), 0);
    EXPECT_STREQ(text, "TESSARIO EMULATOR 1.0");
    EXPECT_EQ(reader_.GetProtocol(text), 0);
    EXPECT_STREQ(text, "PROTOCOL 2");
}

TEST_F(DriverTest, ReadWriteAndLimits) {
    char card[128];
    EXPECT_EQ(reader_.ReadCommande(card), 20) << "no card";
    em_->slots().Insert("c", "");
    EXPECT_EQ(reader_.ReadCommande(card), 2) << "blank card";
    EXPECT_EQ(reader_.WriteCommande("12 AB"), 0);
    // The card text travels as digit pairs behind C73: 01 02 99 10 11 for "12 AB".
    EXPECT_EQ(em_->commands().back(), "C730102991011");
    EXPECT_EQ(reader_.ReadCommande(card), 0);
    EXPECT_STREQ(card, "12 AB");

    // A card text beyond 52 characters, or one a card cannot hold: the driver's error, and
    // nothing is sent.
    em_->ResetCounts();
    EXPECT_EQ(reader_.WriteCommande(std::string(53, 'A').c_str()), -165);
    EXPECT_EQ(reader_.WriteCommande("abc"), -165);
    EXPECT_EQ(em_->counts().frames, 0);
    EXPECT_EQ(reader_.WriteCommande(std::string(52, 'Z').c_str()), 0);
    // A card holding more digits than a record has: the driver's error, no text.
    em_->slots().WriteInside(std::string(106, '1'));
    std::strcpy(card, "old");
    EXPECT_EQ(reader_.ReadCommande(card), -165);
    EXPECT_STREQ(card, "old");
    // A reply neither 'P' nor 'N'.
    em_->QueueReplyText("Q6300");
    // A reply of unknown kind has its own code, apart from the -165 for unusable contents.
    EXPECT_EQ(reader_.ReadCommande(card), -171);
}

// A zero byte is taken only as the check byte after ETX (the "bcc is 0" scripts); inside the
// reply text it makes the frame a damaged one, asked for again, never a shorter card record.
TEST_F(DriverTest, AZeroByteInsideTheReplyTextIsADamagedFrame) {
    char card[128] = "old";
    em_->ResetCounts();
    // The string is joined from pieces so that the zero byte is kept. If the driver took that byte
    // for the end, the data would be "01" and the read would return a believable "1".
    em_->QueueReplyText(std::string("P6301") + "01" + '\0' + "0");
    EXPECT_EQ(reader_.ReadCommande(card), -165);
    EXPECT_STREQ(card, "old");
    EXPECT_EQ(em_->counts().enqs, 4) << "every damaged reply is asked for again";

    // The damaged frames were taken off the line whole: the next exchange is clean.
    em_->slots().Insert("c", "");
    ASSERT_EQ(reader_.WriteCommande("12 AB"), 0);
    em_->ResetCounts();
    EXPECT_EQ(reader_.ReadCommande(card), 0);
    EXPECT_STREQ(card, "12 AB");
    EXPECT_EQ(em_->counts().enqs, 1);
}

TEST_F(DriverTest, ReaderThatCannotWrite) {
    em_->options().protocol = 1;
    // The protocol level is learnt during initialisation, so changing the emulator's option takes
    // effect only after a second one.
    ASSERT_EQ(reader_.LecteurInit(), 0);
    EXPECT_EQ(reader_.Protocol(), 1);
    em_->ResetCounts();
    // At level 1 the driver itself refuses to write, so no frame goes out.
    EXPECT_EQ(reader_.WriteCommande("1"), -140);
    EXPECT_EQ(em_->counts().frames, 0);
}

TEST_F(DriverTest, ClosedPortAndCaptureAndPosition) {
    em_->slots().Insert("c", "01");
    EXPECT_EQ(reader_.WaitCard(), 97);
    EXPECT_EQ(reader_.CardPosition(), 97);
    char card[128];
    ASSERT_EQ(reader_.ReadCommande(card), 0);
    // Once read, the card is reported with 200 instead of the 97 it had before; callers waiting
    // for its removal must expect both values.
    EXPECT_EQ(reader_.WaitTillCardRemoved(), 200);
    EXPECT_EQ(reader_.EjectCommande(1), 1) << "captured";
    EXPECT_EQ(em_->slots().Box().size(), 1u);
    reader_.CloseConnection();
    // With the port closed the two calls fail differently: status passes on -163, a read turns it
    // into -165.
    EXPECT_EQ(reader_.StatusCommande(), -163);
    EXPECT_EQ(reader_.ReadCommande(card), -165);
}

}  // namespace
