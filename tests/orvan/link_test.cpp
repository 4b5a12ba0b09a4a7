// The echo-paced reader link and the modules under it, against the emulated link port.
#include <gtest/gtest.h>

#include "link_peer.h"
#include "machine.h"
#include "mcr.h"
#include "pc.h"
#include "reader_link.h"
#include "ui.h"
#include "uqmc.h"
#include "utt.h"
#include "wait.h"

using machine::Machine;
using machine::MachineScope;

namespace {

// The member order carries the set-up: the machine and its scope come first, so the port and
// McrInit find them. The port owns the scripted reader and reader_ only points at it. The link
// works in rx_ and tx_, 100 bytes each, until McrExit.
class LinkTest : public ::testing::Test {
  protected:
    LinkTest() : scope_(m_), link_(m_, 0x3E8, 5) {
        auto p = std::make_unique<ScriptedReader>();
        reader_ = p.get();
        link_.Attach(std::move(p));
        EXPECT_EQ(McrInit(0x3E8, 5, rx_, sizeof rx_, tx_, sizeof tx_), 0);
    }
    // Runs before the members are destroyed, while queues and machine still exist.
    // InitialisingAgainReleasesTheLineFirst has closed the link by then, so a second McrExit must
    // do no harm.
    ~LinkTest() override { McrExit(); }
    void Queue(const std::string& bytes) {
        for (char c : bytes)
            ASSERT_EQ(McrTx(static_cast<unsigned char>(c)), static_cast<unsigned char>(c));
    }
    // Waits until `ticks` ticks have passed since `start`, without the background step.
    void WaitTicks(std::uint32_t start, std::uint32_t ticks) {
        // 60 ms is a little over one tick's 55 ms, and the extra second is slack: 10 ticks are
        // allowed 1600 ms and need about 550.
        ASSERT_TRUE(testsupport::WaitFor([&] { return utt_elapsed(start) >= ticks; },
                                         ticks * 60 + 1000, 5000));
    }

    Machine m_;
    MachineScope scope_;
    machine::ReaderLinkPort link_;
    ScriptedReader* reader_;
    char rx_[100];
    char tx_[100];
};

TEST_F(LinkTest, EachByteWaitsForTheEchoOfThePrevious) {
    Queue("r\r");
    // This is the only background step for two bytes, so the carriage return has to leave when the
    // echo comes in, not on another McrBg.
    McrBg();
    dos::delay(20);
    ASSERT_EQ(reader_->Text(), "r\r");
    // The carriage return left only once the echo of 'r' was back: two byte times at least.
    machine::Micros byte = machine::ReaderLinkPort::Settings().ByteMicros();
    EXPECT_GE(reader_->received[1].at - reader_->received[0].at, 2 * byte);
    EXPECT_EQ(Mcr_End(), -1) << "echoes are not stored";
    EXPECT_EQ(McrCheckState(), 0);
    // The echo of the last byte made the link ready: the next byte leaves at once.
    Queue("s");
    McrBg();
    dos::delay(5);
    EXPECT_EQ(reader_->Text(), "r\rs");
}

TEST_F(LinkTest, MissingEchoIsFlaggedAndTheNextByteGoes) {
    reader_->echo = false;
    Queue("ab");
    McrBg();
    // Read after the byte was handed over, so the 10 ticks are not counted short. The 20 ms below
    // are less than one tick.
    std::uint32_t sent = utt_get();
    dos::delay(20);
    McrBg();
    EXPECT_EQ(reader_->Text(), "a") << "still waiting for the echo";
    WaitTicks(sent, 10);
    McrBg();
    dos::delay(5);
    EXPECT_EQ(reader_->Text(), "ab") << "'a' counts as sent and is not repeated";
    // Reading the state also clears it, so the flag is seen once and then gives 0.
    EXPECT_EQ(McrCheckState(), MCR_NO_ECHO);
    EXPECT_EQ(McrCheckState(), 0);
}

TEST_F(LinkTest, ByteOtherThanTheEchoStartsAReception) {
    reader_->echo = false;
    Queue("q");
    McrBg();
    dos::delay(5);
    reader_->Send("Z");
    dos::delay(5);
    EXPECT_EQ(reader_->Text(), "qZ") << "the reader's byte is echoed";
    EXPECT_EQ(McrRx(), 'Z');
    // Taken after 'Z' came in: the reception ends after 10 quiet ticks, and 'w' has to wait for
    // that.
    std::uint32_t quietFrom = utt_get();
    Queue("w");
    McrBg();
    dos::delay(20);
    EXPECT_EQ(reader_->Text(), "qZ") << "nothing is sent while receiving";
    WaitTicks(quietFrom, 10);
    McrBg();
    dos::delay(5);
    EXPECT_EQ(reader_->Text(), "qZw");
    EXPECT_EQ(McrCheckState(), 0) << "a reception ends without a flag";
}

TEST_F(LinkTest, FullReceiveQueueIsFlaggedAndEveryByteStillEchoed) {
    std::string reply(120, 'd');
    reader_->echo = false;
    // A byte and its echo take about 2.1 ms at 9600 baud, so at 3 ms apart each echo is through
    // before the next byte. The 120 bytes need 360 of the 500 ms below.
    reader_->SendSpaced(reply, 3000);
    dos::delay(500);
    EXPECT_EQ(reader_->Text(), reply);
    EXPECT_EQ(McrCheckState(), MCR_RX_FULL);
    int taken = 0;
    while (McrRx() != -1)
        ++taken;
    EXPECT_EQ(taken, 100);
    EXPECT_EQ(McrTx('x'), 'x');
}

TEST_F(LinkTest, TransmitQueueRefusesWhenFull) {
    reader_->echo = false;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(McrTx('0' + i % 10), '0' + i % 10);
    EXPECT_EQ(McrTx('!'), -1);
}

TEST_F(LinkTest, InitialisingAgainReleasesTheLineFirst) {
    McrExit();
    dos::InterruptHandler before = dos::getvect(0x0D);
    ASSERT_TRUE(dos::inportb(0x21) & 0x20) << "IRQ 5 starts masked";
    ASSERT_EQ(McrInit(0x3E8, 5, rx_, sizeof rx_, tx_, sizeof tx_), 0);
    EXPECT_EQ(dos::getvect(0x0D), McrIsr);
    // Set up twice without McrExit between. If the line were not released first, McrIsr would be
    // saved as the handler to restore and would stay hooked after McrExit.
    ASSERT_EQ(McrInit(0x3E8, 5, rx_, sizeof rx_, tx_, sizeof tx_), 0);
    McrExit();
    EXPECT_EQ(dos::getvect(0x0D), before) << "the handler found before the first set-up";
    EXPECT_TRUE(dos::inportb(0x21) & 0x20) << "masked again, as found";

    // Lines of the slave controller: vector 0x68 + IRQ, and the cascade line opened.
    dos::outportb(0x21, dos::inportb(0x21) | 0x04);
    // IRQ 10 is bit 2 (0x04) of the slave's mask at 0xA1. The slave reaches the processor through
    // IRQ 2, which is 0x04 at 0x21 and was masked just above.
    ASSERT_EQ(McrInit(0x3E8, 10, rx_, sizeof rx_, tx_, sizeof tx_), 0);
    EXPECT_EQ(dos::getvect(0x72), McrIsr);
    EXPECT_FALSE(dos::inportb(0xA1) & 0x04);
    EXPECT_FALSE(dos::inportb(0x21) & 0x04);
    McrExit();
    EXPECT_TRUE(dos::inportb(0xA1) & 0x04);

    EXPECT_EQ(McrInit(0x3E8, 16, rx_, sizeof rx_, tx_, sizeof tx_), -1);
    EXPECT_EQ(McrInit(0x3E8, 5, nullptr, 100, tx_, sizeof tx_), -1);
    EXPECT_EQ(McrInit(0x3E8, 5, rx_, 0, tx_, sizeof tx_), -1);
}

TEST(LinkModules, QueuesInterruptRecordsAndTicks) {
    char buffer[100];
    uqmc_queue q;
    EXPECT_EQ(uqmc_init(0, buffer, &q), 0);
    EXPECT_EQ(uqmc_init(100, nullptr, &q), 0);
    EXPECT_EQ(uqmc_write('a', &q), 0) << "no buffer";
    ASSERT_EQ(uqmc_init(100, buffer, &q), 1);
    EXPECT_EQ(uqmc_read(&q), -1);
    EXPECT_EQ(uqmc_end(&q), -1);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(uqmc_write(i, &q), 1);
    EXPECT_EQ(uqmc_write(0xFF, &q), 0);
    EXPECT_EQ(uqmc_check_free(&q), 0);
    EXPECT_EQ(uqmc_read(&q), 0);
    ASSERT_EQ(uqmc_write(0xFE, &q), 1) << "wraps to the start";
    EXPECT_GE(uqmc_end(&q), 0);
    // Looks without taking: the loop below still gets 1 first.
    EXPECT_EQ(uqmc_read_ahead(&q), 1);
    for (int i = 1; i < 100; ++i)
        ASSERT_EQ(uqmc_read(&q), i);
    // A byte above 0x7F comes back as 254, not as a negative number that could be mixed up with
    // the -1 of an empty queue.
    EXPECT_EQ(uqmc_read(&q), 0xFE);
    EXPECT_EQ(uqmc_check_used(&q), 0);

    Machine m;
    MachineScope scope(m);
    ui_irq record;
    EXPECT_EQ(ui_init(16, McrIsr, &record), -1);
    // -1 marks a record with nothing hooked; the ui_exit below must then leave the vectors alone.
    EXPECT_EQ(record.irq, -1);
    dos::InterruptHandler vector8 = dos::getvect(8);
    ui_exit(&record);
    EXPECT_EQ(dos::getvect(8), vector8) << "nothing hooked, nothing restored";

    m.SetTicks(UTT_TICKS_PER_DAY - 16);
    std::uint32_t start = utt_get();
    ASSERT_TRUE(testsupport::WaitFor([] { return utt_get() == 16; }, 10'000, 10'000));
    // 16 ticks up to midnight and 16 after it. The count restarts at 0 there, so a plain
    // difference would be wrong.
    EXPECT_EQ(utt_elapsed(start), 32u);
}

}  // namespace
