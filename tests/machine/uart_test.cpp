// The 8250 model and the BIOS serial services over it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "machine.h"
#include "pc.h"
#include "peer.h"
#include "uart8250.h"
#include "uart8250_regs.h"
#include "wait.h"

using machine::Machine;
using machine::MachineScope;
using testsupport::WaitFor;
using namespace uart8250;

namespace {

constexpr unsigned kBase = kCom1Base;

class UartTest : public ::testing::Test {
  protected:
    UartTest() : scope_(m_) {
        auto p = std::make_unique<RecordingPeer>();
        peer_ = p.get();
        m_.Com(0)->Attach(std::move(p));
    }
    void Program(std::uint16_t divisor, std::uint8_t lcr) {
        dos::outportb(kBase + kLcr, kLcrDlab);
        dos::outportb(kBase + kDll, divisor & 0xFF);
        dos::outportb(kBase + kDlm, divisor >> 8);
        dos::outportb(kBase + kLcr, lcr);
    }
    // Waits until both transmitter registers are empty: everything written is on the wire.
    bool Sent() {
        return WaitFor([] { return (dos::inportb(kBase + kLsr) & kLsrTemt) != 0; });
    }
    Machine m_;
    MachineScope scope_;
    RecordingPeer* peer_;
};

TEST_F(UartTest, RegistersAsTheProbeSeesThem) {
    // What a UART probe checks: IER bits 4..7, IIR bits 4..5, MCR bits 5..7 read as 0.
    dos::outportb(kBase + kIer, 0xFF);
    EXPECT_EQ(dos::inportb(kBase + kIer), 0x0F);
    dos::outportb(kBase + kMcr, 0xFF);
    EXPECT_EQ(dos::inportb(kBase + kMcr), 0x1F);
    dos::outportb(kBase + kMcr, 0);
    dos::outportb(kBase + kIer, 0);
    EXPECT_EQ(dos::inportb(kBase + kIir), kIirNone);
    dos::outportb(kBase + kScr, 0x42);
    EXPECT_EQ(dos::inportb(kBase + kScr), 0x42);
    Program(0x0180, kLcr7E1);
    dos::outportb(kBase + kLcr, kLcrDlab | kLcr7E1);
    EXPECT_EQ(dos::inportb(kBase + kDll), 0x80);
    EXPECT_EQ(dos::inportb(kBase + kDlm), 0x01);
    dos::outportb(kBase + kLcr, kLcr7E1);
    EXPECT_EQ(m_.Com(0)->HostSettings(), (machine::LineSettings{300, 7, 'E', 1}));
    // No UART at COM3's address on this machine.
    EXPECT_EQ(dos::inportb(kCom3Base + kIir), 0xFF);
}

TEST_F(UartTest, TransmitTakesOneCharacterTime) {
    Program(12, kLcr7E1);  // 9600 7E1: 10 bits, 1042 us
    machine::Micros t0 = m_.Now();
    dos::outportb(kBase + kThr, 'A');
    dos::outportb(kBase + kThr, 'B');  // waits in the holding register
    EXPECT_EQ(dos::inportb(kBase + kLsr) & (kLsrThre | kLsrTemt), 0x00);
    ASSERT_TRUE(Sent());
    ASSERT_EQ(peer_->received.size(), 2u);
    EXPECT_EQ(peer_->received[0].byte, 'A');
    EXPECT_EQ(peer_->received[0].at - t0, 1042u + 1);  // the write itself costs a microsecond
    EXPECT_EQ(peer_->received[1].at - peer_->received[0].at, 1042u);
    EXPECT_EQ(peer_->received[1].settings, (machine::LineSettings{9600, 7, 'E', 1}));
    // Seven data bits: the eighth bit is not sent.
    dos::outportb(kBase + kThr, 0xC1);
    ASSERT_TRUE(Sent());
    ASSERT_EQ(peer_->received.size(), 3u);
    EXPECT_EQ(peer_->received[2].byte, 0x41);
}

TEST_F(UartTest, ReceiveErrorsAndOverrun) {
    Program(12, kLcr7E1);
    struct Case {
        const char* name;
        machine::LineSettings sender;
        std::uint8_t errors;
        int count;
        std::uint8_t lsr;  // error bits expected
    } cases[] = {
        {"good", {9600, 7, 'E', 1}, 0, 1, 0x00},
        {"parity error", {9600, 7, 'E', 1}, machine::kLineParityError, 1, kLsrParity},
        {"framing error", {9600, 7, 'E', 1}, machine::kLineFramingError, 1, kLsrFraming},
        {"other speed", {4800, 7, 'E', 1}, 0, 1, kLsrFraming},
        {"other parity", {9600, 7, 'O', 1}, 0, 1, kLsrParity},
        {"break", {9600, 7, 'E', 1}, machine::kLineBreak, 1, kLsrBreak | kLsrFraming},
        {"overrun", {9600, 7, 'E', 1}, 0, 2, kLsrOverrun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer_->settings = c.sender;
        for (int i = 0; i < c.count; ++i)
            peer_->Send(static_cast<std::uint8_t>('a' + i), c.errors);
        dos::delay(10);
        std::uint8_t lsr = dos::inportb(kBase + kLsr);
        EXPECT_EQ(lsr & (kLsrDataReady | kLsrErrors), kLsrDataReady | c.lsr);
        EXPECT_EQ(dos::inportb(kBase + kLsr) & kLsrErrors, 0) << "reading the status clears errors";
        std::uint8_t got = dos::inportb(kBase + kRbr);
        if (!(c.errors & machine::kLineBreak)) {
            EXPECT_EQ(got, 'a' + c.count - 1);
        }
        EXPECT_EQ(dos::inportb(kBase + kLsr) & kLsrDataReady, 0);
    }
}

int g_irqs = 0;
std::vector<std::uint8_t> g_iir;
void ComHandler() {
    ++g_irqs;
    for (;;) {
        std::uint8_t iir = dos::inportb(kBase + kIir);
        if (iir & kIirNone)
            break;
        g_iir.push_back(iir);
        if (iir == kIirLineStatus)
            dos::inportb(kBase + kLsr);
        else if (iir == kIirReceive)
            dos::inportb(kBase + kRbr);
        else if (iir == kIirModemStatus)
            dos::inportb(kBase + kMsr);
    }
    dos::outportb(0x20, 0x20);
}

TEST_F(UartTest, InterruptIdentificationAndOut2) {
    g_irqs = 0;
    g_iir.clear();
    Program(12, kLcr7E1);
    dos::setvect(0x0C, ComHandler);
    dos::outportb(0x21, dos::inportb(0x21) & ~0x10);
    dos::outportb(kBase + kIer, kIerReceive | kIerTransmit | kIerLineStatus | kIerModemStatus);
    dos::delay(5);
    EXPECT_EQ(g_irqs, 0) << "OUT2 off: the interrupt does not reach the PIC";
    dos::outportb(kBase + kMcr, kMcrDtr | kMcrRts | kMcrOut2);
    EXPECT_EQ(g_irqs, 1);
    ASSERT_FALSE(g_iir.empty());
    EXPECT_EQ(g_iir[0], kIirTransmit) << "enabling the transmitter interrupt raises it while empty";
    g_iir.clear();
    peer_->Send('x', machine::kLineParityError);
    peer_->lines.cts = false;
    peer_->line_->SetModemInputs(peer_->lines);
    dos::delay(5);
    // Modem status first (it changed at once), then line status, then data.
    EXPECT_EQ(g_iir, (std::vector<std::uint8_t>{kIirModemStatus, kIirLineStatus, kIirReceive}));
    EXPECT_TRUE(peer_->dtr);
    EXPECT_TRUE(peer_->rts);
}

TEST_F(UartTest, LoopbackReturnsOwnCharacters) {
    Program(12, kLcr8N1);
    dos::outportb(kBase + kMcr, kMcrLoop | kMcrDtr | kMcrRts);
    EXPECT_EQ(dos::inportb(kBase + kMsr) & (kMsrCts | kMsrDsr), kMsrCts | kMsrDsr);
    dos::outportb(kBase + kThr, 0x55);
    dos::delay(2);
    EXPECT_EQ(dos::inportb(kBase + kLsr) & kLsrDataReady, kLsrDataReady);
    EXPECT_EQ(dos::inportb(kBase + kRbr), 0x55);
    EXPECT_TRUE(peer_->received.empty());
}

TEST_F(UartTest, BiosServices) {
    int status = dos::bioscom(0, 0xFA, 0);  // 9600, even parity, 1 stop bit, 7 bits
    EXPECT_EQ(m_.Com(0)->divisor(), 12);
    EXPECT_EQ(m_.Com(0)->HostSettings(), (machine::LineSettings{9600, 7, 'E', 1}));
    EXPECT_EQ(status >> 8 & (kLsrThre | kLsrTemt), kLsrThre | kLsrTemt);
    EXPECT_EQ(status & (kMsrCts | kMsrDsr), kMsrCts | kMsrDsr);  // from the peer

    EXPECT_EQ(dos::bioscom(1, 'Z', 0) & 0x8000, 0);
    dos::delay(5);
    ASSERT_EQ(peer_->received.size(), 1u);
    EXPECT_EQ(peer_->received[0].byte, 'Z');

    peer_->Send('q');
    int r = dos::bioscom(2, 0, 0);
    EXPECT_EQ(r, 'q');
    peer_->Send('p', machine::kLineParityError);
    EXPECT_EQ(dos::bioscom(2, 0, 0), kLsrParity << 8 | 'p');

    // Nothing comes: the receive service gives up after its time-out, with bit 15.
    machine::Micros t0 = m_.Now();
    EXPECT_EQ(dos::bioscom(2, 0, 0) & 0x8000, 0x8000);
    EXPECT_NEAR(static_cast<double>(m_.Now() - t0), 100'000.0, 1'000.0);
}

TEST(UartBios, NothingPluggedInTimesOut) {
    Machine m;
    MachineScope scope(m);
    // This port exists but has no peer attached, so setting it up does not make a later send
    // succeed.
    dos::bioscom(0, 0xFA, 1);
    EXPECT_EQ(dos::bioscom(1, 'A', 1) & 0x8000, 0x8000) << "no DSR and CTS";
    EXPECT_EQ(dos::bioscom(1, 'A', 2) & 0x8000, 0x8000) << "no COM3 at all";
}

}  // namespace

// In real time the host may keep the program from running for a while (another process has
// the processor). The PC it stands for never stops, so the bytes that came on the line in the
// meantime still reach the program one at a time: its machine time waits for it and then
// catches up, and nothing is overrun.
TEST(UartRealTime, BytesOnTheLineWhileTheHostStallsTheProgramAreNotLost) {
    machine::MachineConfig config;
    config.clock = machine::ClockMode::Real;
    config.keyboard = false;
    Machine m(config);
    MachineScope scope(m);
    auto p = std::make_unique<RecordingPeer>();
    RecordingPeer* peer = p.get();
    m.Com(0)->Attach(std::move(p));
    dos::outportb(kBase + kLcr, kLcrDlab);
    dos::outportb(kBase + kDll, 12);
    dos::outportb(kBase + kDlm, 0);
    dos::outportb(kBase + kLcr, kLcr7E1);
    const std::string reply = "P10 a reply frame of forty characters...";
    for (char c : reply)
        peer->Send(static_cast<std::uint8_t>(c));
    std::string got;
    std::uint8_t errors = 0;
    const machine::Micros end = m.Now() + 1'000'000;  // a second of the line is ample
    while (got.size() < reply.size() && m.Now() < end) {
        const std::uint8_t lsr = dos::inportb(kBase + kLsr);
        errors |= lsr & kLsrErrors;
        if (!(lsr & kLsrDataReady))
            continue;
        got += static_cast<char>(dos::inportb(kBase + kRbr));
        if (got.size() == 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the host stalls
    }
    EXPECT_EQ(got, reply);
    EXPECT_EQ(errors & kLsrOverrun, 0);
}
