// The ORVAN urn reader (echo-paced link) and validator (serial line) against the emulated
// ORVAN reader and scripted readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "card_slots.h"
#include "comlib.h"
#include "led_board.h"
#include "ledorvan.h"
#include "link_peer.h"
#include "machine.h"
#include "mcr.h"
#include "orvan_emulator.h"
#include "pc.h"
#include "reader_link.h"
#include "scratch.h"
#include "uart8250.h"
#include "urnorvan.h"
#include "wait.h"

using machine::CardSlots;
using machine::Machine;
using machine::MachineScope;
using machine::OrvanReaderEmulator;
using machine::OrvanTransport;

namespace {

// Calls a collecting operation once per pass, as the polling loop does, until it gives an
// answer or a machine time of `ms` has passed; -1 then.
template <typename Reader>
int Poll(Reader& reader, int (Reader::*collect)(char*), char* reply, int ms = 3000) {
    // -1 means no answer yet. Anything else ends the polling, a failure code such as -210
    // included.
    int r = -1;
    testsupport::WaitFor(
        [&] {
            // The background step comes first in each pass: on the echo-paced link a queued
            // command may still be waiting to leave, and without it no answer would come.
            reader.CheckQueue();
            r = (reader.*collect)(reply);
            return r != -1;
        },
        ms);
    return r;
}

// Runs the background step for a while, so that a command leaves and its answer comes in.
template <typename Reader>
void Pump(Reader& reader, int ms) {
    // Collects nothing, so a test can then make a single collecting call on an answer that is
    // already in.
    for (int i = 0; i < ms; ++i) {
        reader.CheckQueue();
        dos::delay(1);
    }
}

// The member order matters at the end: urn_ is destroyed first and closes its link while the port,
// the scope and the machine still exist, and the slot directory goes last. The port owns the
// emulator; a test that attaches another reader does not use emu_ afterwards.
class UrnReaderTest : public ::testing::Test {
  protected:
    UrnReaderTest() : scope_(m_), link_(m_, 0x3E8, 5) {
        auto r = std::make_unique<OrvanReaderEmulator>(CardSlots(dir_ / "urn"),
                                                       OrvanTransport::EchoLink);
        emu_ = r.get();
        link_.Attach(std::move(r));
        s_Parameters p{};
        // 1000 is 0x3E8, the address link_ was given above; the IRQ has to match as well.
        p.iAddress = 1000;
        p.iIrq = 5;
        EXPECT_EQ(urn_.LecteurInit(&p), 0);
    }
    // The 'a' the reader sends for a new card.
    bool CardAnnounced() {
        for (int i = 0; i < 200; ++i) {
            if (urn_.WaitCard() == 'a')
                return true;
            dos::delay(1);
        }
        return false;
    }

    testsupport::ScratchDir dir_;
    Machine m_;
    MachineScope scope_;
    machine::ReaderLinkPort link_;
    OrvanReaderEmulator* emu_;
    CCardReaderUrneOrvan urn_;
    char reply_[100] = {};
};

// With nothing received, a collecting call gives -1 and does not touch the caller's buffer. On
// this reader both halves of a write give -1 too.
TEST_F(UrnReaderTest, NothingReceivedLeavesTheBufferAlone) {
    std::strcpy(reply_, "unchanged");
    EXPECT_EQ(urn_.ReadCommande(reply_), -1);
    EXPECT_STREQ(reply_, "unchanged");
    EXPECT_EQ(urn_.SendWriteCommande("x"), -1);
    EXPECT_EQ(urn_.WriteCommande(reply_), -1);
}

TEST_F(UrnReaderTest, CardIsReadAndTakenIntoTheBox) {
    emu_->InsertCard("voter", "V1B2C3-0-1A2B");
    ASSERT_TRUE(CardAnnounced());
    // Sending and collecting are separate calls: 0 here only says that the command was accepted,
    // and the answer is polled for.
    EXPECT_EQ(urn_.SendReadCommande(nullptr), 0);
    EXPECT_EQ(Poll(urn_, &CCardReaderUrneOrvan::ReadCommande, reply_), 0);
    // The urn reader's replies come without the carriage return; the validator's keep it.
    EXPECT_STREQ(reply_, "V1B2C3-0-1A2B");
    // The argument picks the way out: 1 sends 'o' and the card goes into the box, 0 sends 'x' and
    // it goes back to the mouth. The command list at the end shows both.
    EXPECT_EQ(urn_.SendEjectCommande(1), 0);
    EXPECT_EQ(Poll(urn_, &CCardReaderUrneOrvan::EjectCommande, reply_), 0);
    EXPECT_STREQ(reply_, "x00");
    EXPECT_EQ(emu_->slots().Box(), std::vector<std::string>{"voter"});
    EXPECT_EQ(urn_.SendStatusCommande(), 0);
    EXPECT_EQ(Poll(urn_, &CCardReaderUrneOrvan::StatusCommande, reply_), 0);
    // x80 is the status once the card is in the box, x84 the one with a card in the mouth.
    EXPECT_STREQ(reply_, "x80");

    emu_->InsertCard("other", "W");
    ASSERT_TRUE(CardAnnounced());
    urn_.SendReadCommande(nullptr);
    ASSERT_EQ(Poll(urn_, &CCardReaderUrneOrvan::ReadCommande, reply_), 0)
        << "a whole line is a reply, however short: the caller judges the card";
    EXPECT_STREQ(reply_, "W");
    urn_.SendEjectCommande(0);
    EXPECT_EQ(Poll(urn_, &CCardReaderUrneOrvan::EjectCommande, reply_), 0);
    urn_.SendStatusCommande();
    EXPECT_EQ(Poll(urn_, &CCardReaderUrneOrvan::StatusCommande, reply_), 0);
    EXPECT_STREQ(reply_, "x84") << "given back to the mouth";
    EXPECT_EQ(emu_->commands(), (std::vector<std::string>{"r", "o", "s", "r", "x", "s"}));
}

// A card announced while the box does something else is found by the next WaitCard: the
// announcement is kept when a command drops stale input, when it comes ahead of an answer, and
// when the link is set up again.
TEST_F(UrnReaderTest, AnAnnouncementTakenWithOtherBytesIsKept) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and get the reader, the
        // emulator and the buffer as arguments.
        void (*around)(CCardReaderUrneOrvan& urn, OrvanReaderEmulator& emu, char* reply);
    };
    // The card goes in at the point of each case; its 'a' comes a moment later.
    const Case cases[] = {
        {"dropped by the next command",
         [](CCardReaderUrneOrvan& urn, OrvanReaderEmulator& emu, char* reply) {
             emu.InsertCard("v", "");
             // Time for the 'a' to arrive before the command is sent, so that it is among the
             // input the command drops.
             dos::delay(20);
             urn.SendStatusCommande();
             EXPECT_EQ(Poll(urn, &CCardReaderUrneOrvan::StatusCommande, reply), 0);
             EXPECT_STREQ(reply, "x84");
         }},
        {"ahead of the answer",
         [](CCardReaderUrneOrvan& urn, OrvanReaderEmulator& emu, char* reply) {
             urn.SendStatusCommande();
             Pump(urn, 10);  // the command is out, its answer not yet
             // The 'a' now comes in front of the status answer. It must be taken out of the reply,
             // which has to read x84 alone, and still be remembered.
             emu.InsertCard("v", "");
             EXPECT_EQ(Poll(urn, &CCardReaderUrneOrvan::StatusCommande, reply), 0);
             EXPECT_STREQ(reply, "x84");
         }},
        {"waiting when the link is set up again",
         [](CCardReaderUrneOrvan& urn, OrvanReaderEmulator& emu, char*) {
             emu.InsertCard("v", "");
             dos::delay(20);
             // Without an argument the set-up goes by the parameters of the first call.
             EXPECT_EQ(urn.LecteurInit(), 0);
         }},
        {"waiting when the link is closed",
         [](CCardReaderUrneOrvan& urn, OrvanReaderEmulator& emu, char*) {
             emu.InsertCard("v", "");
             dos::delay(20);
             urn.CloseConnection();
             EXPECT_EQ(urn.LecteurInit(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.around(urn_, *emu_, reply_);
        EXPECT_EQ(urn_.WaitCard(), 'a');
        EXPECT_EQ(urn_.WaitCard(), -1) << "once";
        // The card is taken out and the emulator made to look at its slot, so that the next case's
        // card counts as a new one and is announced again.
        emu_->slots().Take();
        emu_->CheckSlot();
    }
}

TEST_F(UrnReaderTest, ShortAnswers) {
    emu_->QueueAnswer("5\r");
    urn_.SendReadCommande(nullptr);
    // The answer is given time to come in whole, because the collecting call below is made only
    // once and would give -1 for an unfinished line.
    Pump(urn_, 200);
    EXPECT_EQ(urn_.ReadCommande(reply_), 0) << "one character and the carriage return";
    EXPECT_STREQ(reply_, "5");
    emu_->QueueAnswer("5\r");
    urn_.SendStatusCommande();
    Pump(urn_, 1000);  // the link sends once 10 quiet ticks end the last reception
    EXPECT_EQ(urn_.StatusCommande(reply_), 0) << "enough for a status";
    EXPECT_STREQ(reply_, "5");
    emu_->QueueAnswer("x00\r");
    urn_.SendDeblock();
    EXPECT_EQ(Poll(urn_, &CCardReaderUrneOrvan::Deblock, reply_), 0);
    EXPECT_STREQ(reply_, "x00");
}

TEST_F(UrnReaderTest, AnswerWithoutCarriageReturnIsCutAt75) {
    // 80 characters with no carriage return: the reply is cut after 75 and still counts as an
    // answer. Bytes left in the queue would otherwise become the start of the next reply.
    emu_->QueueAnswer(std::string(80, 'c'));
    urn_.SendReadCommande(nullptr);
    EXPECT_EQ(Poll(urn_, &CCardReaderUrneOrvan::ReadCommande, reply_), 0);
    EXPECT_EQ(std::string(reply_), std::string(75, 'c'));
    EXPECT_EQ(Mcr_End(), -1) << "what had come of the rest is dropped";
}

TEST_F(UrnReaderTest, JammedReaderIsUnblocked) {
    // One queued jam lasts until it is cleared: the read and the eject both give x06, the
    // unblocking gives x00, and the card, still in the reader, can then be read.
    emu_->QueueJams(1);
    emu_->InsertCard("voter", "CARD");
    ASSERT_TRUE(CardAnnounced());
    urn_.SendReadCommande(nullptr);
    EXPECT_EQ(Poll(urn_, &CCardReaderUrneOrvan::ReadCommande, reply_), 0);
    EXPECT_STREQ(reply_, "x06");
    urn_.SendEjectCommande(0);
    EXPECT_EQ(Poll(urn_, &CCardReaderUrneOrvan::EjectCommande, reply_), 0);
    EXPECT_STREQ(reply_, "x06") << "still jammed";
    urn_.SendDeblock();
    EXPECT_EQ(Poll(urn_, &CCardReaderUrneOrvan::Deblock, reply_), 0);
    EXPECT_STREQ(reply_, "x00");
    urn_.SendReadCommande(nullptr);
    EXPECT_EQ(Poll(urn_, &CCardReaderUrneOrvan::ReadCommande, reply_), 0);
    EXPECT_STREQ(reply_, "CARD");
}

TEST_F(UrnReaderTest, Tempo) {
    // Sends its command and waits for the answer within the one call, unlike the other operations.
    EXPECT_EQ(urn_.Tempo(reply_), 0);
    EXPECT_STREQ(reply_, "x00");
    EXPECT_EQ(emu_->commands(), std::vector<std::string>{"t2"});
    emu_->SetSilent(true);
    std::strcpy(reply_, "before");
    // The result is 0 even with no answer, so only the buffer tells the two apart. The validator's
    // Tempo gives -1 in that case.
    EXPECT_EQ(urn_.Tempo(reply_), 0);
    EXPECT_STREQ(reply_, "before") << "a silent reader leaves the buffer as it was";
}

TEST_F(UrnReaderTest, AnswerCrossingMidnightIsWaitedFor) {
    auto r = std::make_unique<ScriptedReader>();
    ScriptedReader* reader = r.get();
    // The host echoes what it receives. A reader that echoed as well would send those bytes back
    // as new input.
    reader->echo = false;
    link_.Attach(std::move(r));
    // Half an answer waits while the tick count runs from 3 before the end of the day to about 17
    // after its start. Elapsed time taken as a plain difference would look like a very long wait
    // and cut the answer short.
    m_.SetTicks(machine::kTicksPerDay - 3);
    reader->Send("x0");
    machine::Micros later = 20 * 54'925;  // about 20 ticks: past midnight, within 45
    m_.After(later, [reader] { reader->Send("0\r"); });
    int r0 = -1;
    // CheckQueue is not needed in this loop, since nothing is to be sent.
    for (int i = 0; i < 3000 && r0 == -1; ++i) {
        r0 = urn_.ReadCommande(reply_);
        dos::delay(1);
    }
    EXPECT_EQ(r0, 0);
    EXPECT_STREQ(reply_, "x00");
    EXPECT_LT(m_.Ticks(), 100u) << "it did cross midnight";
}

// A second reader takes over the line urn_ already holds. Its destructor has to unhook the
// interrupt (IRQ 5, vector 8 + 5 = 0x0D) and detach the queues, or later bytes would go into freed
// memory.
TEST_F(UrnReaderTest, DestroyedReaderClosesTheLinkOnItsQueues) {
    auto reader = std::make_unique<CCardReaderUrneOrvan>();
    s_Parameters p{};
    p.iAddress = 1000;
    p.iIrq = 5;
    ASSERT_EQ(reader->LecteurInit(&p), 0);
    EXPECT_EQ(dos::getvect(0x0D), McrIsr);
    reader.reset();
    EXPECT_NE(dos::getvect(0x0D), McrIsr);
    EXPECT_EQ(McrTx('z'), -1) << "no queue left to write into";
}

// The validator works through a port record it does not own, so port_ is declared before val_ and
// outlives it. The emulator sits behind a tap that also passes the line's bytes to the LED board;
// the board is shared between the tap and the tests.
class ValidatorTest : public ::testing::Test {
  protected:
    ValidatorTest() : scope_(m_) {
        auto r = std::make_unique<OrvanReaderEmulator>(CardSlots(dir_ / "validator"),
                                                       OrvanTransport::Serial);
        emu_ = r.get();
        auto tap = std::make_unique<machine::SerialTap>(std::move(r));
        tap->AddListener(board_);
        m_.Com(0)->Attach(std::move(tap));
        // The record must start zeroed: ioBase 0 is how a port that is not open looks, as
        // SettingUpAgainKeepsWhatTheFirstOpenFound checks after closing.
        std::memset(&port_, 0, sizeof port_);
        val_.SetPointerCom(&port_);
        s_Parameters p{0, 0, 0, 9, 10, 1, 1, 0};
        EXPECT_EQ(val_.LecteurInit(&p), 0);
    }
    // A scripted reader in place of the emulator.
    ScriptedReader* Script() {
        // Replaces the emulator and its tap on the line, so tests that call this leave emu_ and
        // board_ alone. Echo is off because this line is not echo-paced and a command sent back
        // would be taken as input.
        auto r = std::make_unique<ScriptedReader>();
        ScriptedReader* reader = r.get();
        reader->echo = false;
        // Odd parity, where the scripted reader's own default is none; it has to agree with the
        // set-up of the validator's line.
        reader->settings = {9600, 8, 'O', 1};
        m_.Com(0)->Attach(std::move(r));
        return reader;
    }
    bool CardAnnounced() {
        for (int i = 0; i < 200; ++i) {
            if (val_.WaitCard() == 'a')
                return true;
            dos::delay(1);
        }
        return false;
    }

    testsupport::ScratchDir dir_;
    std::shared_ptr<machine::SerialLedBoard> board_ = std::make_shared<machine::SerialLedBoard>();
    Machine m_;
    MachineScope scope_;
    OrvanReaderEmulator* emu_;
    scom port_;
    CCardReaderValidatorOrvan val_;
    char reply_[100] = {};
};

// -210 covers several refusals: no port record, a port that was never opened, an index without a
// UART, and a ReadData buffer under 75 bytes. 74 is refused here, while
// ReadDataStopsAtTheEndOfWhatCame passes 75.
TEST_F(ValidatorTest, SetUpFailures) {
    scom other{};
    CCardReaderValidatorOrvan bare;
    s_Parameters p{0, 0, 0, 9, 10, 1, 1, 0};
    EXPECT_EQ(bare.LecteurInit(&p), -210) << "no port record";
    EXPECT_EQ(bare.SendReadCommande(nullptr), -210);
    EXPECT_EQ(bare.PortReceiveCompleted(), -210);
    bare.SetPointerCom(&other);
    s_Parameters nowhere{0, 0, 5, 9, 10, 1, 1, 0};
    EXPECT_EQ(bare.LecteurInit(&nowhere), -210) << "no UART for port index 5";
    EXPECT_EQ(val_.ReadData(reply_, 74), -210);
}

TEST_F(ValidatorTest, SettingUpAgainKeepsWhatTheFirstOpenFound) {
    dos::InterruptHandler before = dos::getvect(0x0B);
    // Declared outside the block, so the record outlives the reader and can be looked at after the
    // close.
    scom com2{};
    {
        CCardReaderValidatorOrvan reader;
        reader.SetPointerCom(&com2);
        s_Parameters p{0, 0, 1, 9, 10, 1, 1, 0};
        ASSERT_EQ(reader.LecteurInit(&p), 0);
        // Opened again while open. Saving the current handler a second time would store
        // com_ihandler itself, and closing would then leave it in vector 0x0B (8 + IRQ 3).
        ASSERT_EQ(reader.LecteurInit(), 0);
        EXPECT_EQ(dos::getvect(0x0B), com_ihandler);
    }
    EXPECT_EQ(dos::getvect(0x0B), before) << "the port closed with the reader";
    // IRQ 3 is bit 0x08 of the mask; set means masked again.
    EXPECT_TRUE(dos::inportb(0x21) & 0x08);
    EXPECT_EQ(com2.ioBase, 0);
}

TEST_F(ValidatorTest, CardIsPreparedAndGivenBack) {
    CSerialLedOrvan leds;
    // The LED board hangs on the validator's own line, so both objects use the same port record.
    leds.SetPointerCom(&port_);
    emu_->InsertCard("voter", "");
    ASSERT_TRUE(CardAnnounced());
    EXPECT_EQ(val_.SendReadCommande(nullptr), 0);
    EXPECT_EQ(Poll(val_, &CCardReaderValidatorOrvan::ReadCommande, reply_), 0);
    EXPECT_STREQ(reply_, "x02\r") << "a blank card; the carriage return is kept";
    EXPECT_EQ(val_.SendWriteCommande("K3L9Q 0    N"), 0);
    EXPECT_EQ(Poll(val_, &CCardReaderValidatorOrvan::WriteCommande, reply_), 0);
    EXPECT_STREQ(reply_, "x00\r");
    EXPECT_EQ(leds.SetLed(1), 0);
    EXPECT_EQ(board_->value(), 1);
    // On the validator, 1 sends 'f', not the urn reader's 'o'.
    EXPECT_EQ(val_.SendEjectCommande(1), 0);
    EXPECT_EQ(Poll(val_, &CCardReaderValidatorOrvan::EjectCommande, reply_), 0);
    EXPECT_STREQ(reply_, "x00\r");
    EXPECT_EQ(emu_->slots().Take(), "K3L9Q 0    N");
    EXPECT_EQ(emu_->commands(), (std::vector<std::string>{"r", "wK3L9Q 0    N", "f"}))
        << "the LED board's number is not a command";
    EXPECT_EQ(val_.Tempo(reply_), 0);
    EXPECT_STREQ(reply_, "x00\r");
    emu_->SetSilent(true);
    EXPECT_EQ(val_.Tempo(reply_), -1);
}

TEST_F(ValidatorTest, AnAnnouncementTakenWithOtherBytesIsKept) {
    ScriptedReader* reader = Script();
    struct Case {
        // In each case the 'a' stands at another place in the stream: in old input that the
        // command drops, before the reply, or after its carriage return. The reply must be the
        // same each time.
        const char* what;
        const char* before;  // received before the command
        const char* answer;
    };
    const Case cases[] = {
        {"dropped by the next command", "a", "x00\r"},
        {"ahead of the answer", "", "ax00\r"},
        {"behind the answer", "", "x00\ra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader->Send(c.before);
        dos::delay(10);
        EXPECT_EQ(val_.SendEjectCommande(0), 0);
        reader->Send(c.answer);
        // Five bytes of 11 bits take under 6 ms at 9600 baud, so the reply is whole when it is
        // collected, once and without polling.
        dos::delay(10);
        EXPECT_EQ(val_.EjectCommande(reply_), 0);
        EXPECT_STREQ(reply_, "x00\r");
        EXPECT_EQ(val_.WaitCard(), 'a');
        EXPECT_EQ(val_.WaitCard(), -1) << "once";
    }
}

TEST_F(ValidatorTest, ReplyCountsOnlyOnceItsCarriageReturnIsIn) {
    ScriptedReader* reader = Script();
    reader->Send("x00");
    dos::delay(10);
    EXPECT_EQ(val_.PortReceiveCompleted(), 0);
    // The unfinished reply stays in the ring: the next call, after the carriage return, still gets
    // it from its first character.
    EXPECT_EQ(val_.ReadCommande(reply_), -1);
    reader->Send("\r");
    dos::delay(10);
    EXPECT_EQ(val_.ReadCommande(reply_), 0);
    EXPECT_EQ(std::string(reply_), "x00\r");
    EXPECT_EQ(com_rx_available(&port_), 0);
}

TEST_F(ValidatorTest, ReadDataStopsAtTheEndOfWhatCame) {
    ScriptedReader* reader = Script();
    reader->Send("zb");
    dos::delay(10);
    // Filled with a visible character, so that a missing terminator would show in the comparison.
    std::memset(reply_, 'Z', sizeof reply_);
    EXPECT_EQ(val_.ReadData(reply_, 100), 0);
    EXPECT_STREQ(reply_, "zb") << "no 0xFF bytes from an empty ring";
    reader->Send(std::string(90, 'q'));
    dos::delay(150);
    // The smallest size accepted. Of the 90 bytes sent, 74 fit beside the terminator, and the
    // other 16 stay for the next call.
    char small[75];
    std::memset(small, 'Z', sizeof small);
    EXPECT_EQ(val_.ReadData(small, sizeof small), 0);
    EXPECT_EQ(std::string(small), std::string(74, 'q')) << "size - 1 bytes and the terminator";
    EXPECT_EQ(val_.ReadData(reply_, 100), 0);
    EXPECT_EQ(std::string(reply_), std::string(16, 'q'));
    reader->Send(std::string(90, 'r'));
    dos::delay(150);
    // The buffer could take 99 characters, but one call gives no more than 76 of the 90.
    EXPECT_EQ(val_.ReadData(reply_, 100), 0);
    EXPECT_EQ(std::string(reply_), std::string(76, 'r')) << "76 at most";
}

TEST_F(ValidatorTest, WriteTooLongForTheCommandIsNotSent) {
    ScriptedReader* reader = Script();
    // 1 + 125 + 1 makes 127 bytes on the line, about 146 ms at 9600 baud. One character more is
    // refused as a whole: -1, and not even the 'w' is sent.
    EXPECT_EQ(val_.SendWriteCommande(std::string(125, 'd').c_str()), 0) << "w + 125 + CR fits";
    dos::delay(200);
    EXPECT_EQ(reader->Text(), "w" + std::string(125, 'd') + "\r");
    reader->received.clear();
    EXPECT_EQ(val_.SendWriteCommande(std::string(126, 'd').c_str()), -1);
    dos::delay(200);
    EXPECT_TRUE(reader->received.empty());
}

TEST_F(ValidatorTest, WaitCardDropsAnyOtherByte) {
    ScriptedReader* reader = Script();
    reader->Send("b");
    dos::delay(10);
    // The byte is used up although the answer is -1, so a stray byte does not stand in the way of
    // the 'a' that follows.
    EXPECT_EQ(val_.WaitCard(), -1);
    EXPECT_EQ(com_rx_available(&port_), 0);
    reader->Send("a");
    dos::delay(10);
    EXPECT_EQ(val_.WaitCard(), 'a');
}

}  // namespace
