// The serial library against the 8250 model: set-up and restore, the rings, flow control,
// line errors, the interrupt controllers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "comlib.h"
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

constexpr unsigned kCom1 = kCom1Base;

// Only the address matters: it is a vector that the driver must put back on closing.
void Sentinel() {}

// Watches the writes to the interrupt controllers.
class PicSpy : public machine::IoDevice {
  public:
    // Takes over both ports of each controller. Reads and writes are passed on to the modelled
    // controllers, so the driver sees normal behaviour while the writes are logged in order.
    explicit PicSpy(Machine& m) : m_(m) {
        m_.Map(0x20, 2, this);
        m_.Map(0xA0, 2, this);
    }
    // Ports from 0xA0 belong to the slave; the low address bit selects the command register (0) or
    // the mask register (1).
    std::uint8_t Read(std::uint16_t port) override { return m_.pic(port >= 0xA0).Read(port & 1); }
    void Write(std::uint16_t port, std::uint8_t value) override {
        writes.emplace_back(port, value);
        m_.pic(port >= 0xA0).Write(port & 1, value);
    }
    std::vector<std::pair<int, int>> writes;

  private:
    Machine& m_;
};

class ComlibTest : public ::testing::Test {
  protected:
    ComlibTest() : scope_(m_) {
        auto p = std::make_unique<RecordingPeer>();
        peer_ = p.get();
        peer_->settings = {9600, 8, 'O', 1};
        m_.Com(0)->Attach(std::move(p));
        std::memset(&port_, 0, sizeof port_);
    }
    ~ComlibTest() override {
        com_close(-1, -1, -1, -1, &port_);
        com_undefine(&port_);
    }
    // Defines and opens COM1 at 9600 8O1 with the given ring sizes.
    void Open(unsigned rxSize = 4096, unsigned txSize = 1024) {
        rx_.assign(rxSize, 0);
        tx_.assign(txSize, 0);
        ASSERT_EQ(com_define(0, 0, 0, rx_.data(), rxSize, tx_.data(), txSize, &port_), 1);
        ASSERT_EQ(com_open(10, 9, 1, 1, &port_), 1);
    }
    std::string Received() const {
        std::string s;
        for (const Sent& b : peer_->received)
            s += static_cast<char>(b.byte);
        return s;
    }
    void SetCts(bool on) {
        peer_->lines.cts = on;
        peer_->line_->SetModemInputs(peer_->lines);
    }

    // The order of declaration matters: scope_ and spy_ refer to m_, so it is built first and
    // destroyed last.
    Machine m_;
    MachineScope scope_;
    PicSpy spy_{m_};
    RecordingPeer* peer_;
    scom port_;
    std::vector<char> rx_, tx_;
};

// Zero for the IRQ and base address selects the defaults of the port number. The refused calls
// must not use up an entry: ports 0 and 1 plus the three defined in the loop make exactly five,
// and the sixth fails.
TEST_F(ComlibTest, DefineTakesDefaultsAndFillsTheTable) {
    char rx[16], tx[16];
    scom ports[6] = {};
    EXPECT_EQ(com_define(0, 0, 0, rx, 16, tx, 16, &ports[0]), 1);
    EXPECT_EQ(ports[0].ioBase, 0x3F8);
    EXPECT_EQ(ports[0].irq, 4);
    EXPECT_EQ(ports[0].xoffChar, 0x13);
    EXPECT_EQ(ports[0].xonChar, 0x11);
    EXPECT_EQ(com_define(1, 0, 0, rx, 16, tx, 16, &ports[1]), 1);
    EXPECT_EQ(ports[1].ioBase, 0x2F8);
    EXPECT_EQ(ports[1].irq, 3);
    EXPECT_EQ(com_define(8, 4, 0x3F8, rx, 16, tx, 16, &ports[2]), 0);
    EXPECT_EQ(com_define(0, 0, 0, nullptr, 16, tx, 16, &ports[2]), 0);
    EXPECT_EQ(com_define(0, 0, 0, rx, 0, tx, 16, &ports[2]), 0);
    EXPECT_EQ(com_define(2, 4, 0x3E8, rx, 16, tx, 16, &ports[2]), 0) << "no UART there";
    EXPECT_EQ(ports[2].ioBase, 0);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(com_define(0, 0, 0, rx, 16, tx, 16, &ports[i]), 1);
    EXPECT_EQ(com_define(0, 0, 0, rx, 16, tx, 16, &ports[5]), 0) << "the table holds five";
    EXPECT_EQ(ports[5].ioBase, 0);
    EXPECT_EQ(com_open(10, 9, 1, 1, &ports[5]), 0);
    for (scom& p : ports)
        com_undefine(&p);
    EXPECT_EQ(com_define(0, 0, 0, rx, 16, tx, 16, &ports[5]), 1) << "free again";
    com_undefine(&ports[5]);
}

TEST_F(ComlibTest, OpenProgramsThePortAndCloseRestoresIt) {
    // What the port holds before: 1200 baud 7E1, DTR only, no interrupts, a vector of its own.
    dos::outportb(kCom1 + kLcr, kLcrDlab);
    dos::outportb(kCom1 + kDll, 96);
    dos::outportb(kCom1 + kDlm, 0);
    dos::outportb(kCom1 + kLcr, kLcr7E1);
    dos::outportb(kCom1 + kMcr, kMcrDtr);
    dos::setvect(0x0C, Sentinel);
    ASSERT_TRUE(dos::inportb(0x21) & 0x10);

    Open();
    EXPECT_EQ(dos::getvect(0x0C), com_ihandler);
    EXPECT_EQ(m_.Com(0)->divisor(), 12);
    EXPECT_EQ(dos::inportb(kCom1 + kLcr), 0x0B) << "8O1";
    EXPECT_EQ(dos::inportb(kCom1 + kMcr), kMcrDtr | kMcrRts | kMcrOut2);
    EXPECT_EQ(dos::inportb(kCom1 + kIer), kIerReceive | kIerModemStatus);
    EXPECT_FALSE(dos::inportb(0x21) & 0x10);
    EXPECT_EQ(com_open(10, 9, 1, 1, &port_), 0) << "already open";
    EXPECT_EQ(com_baudrate(-1, &port_), 10);
    EXPECT_EQ(com_format(-1, &port_), 9);
    EXPECT_EQ(port_.savedBaud, 6);

    EXPECT_EQ(com_close(-2, -2, -2, -2, &port_), 1);
    EXPECT_EQ(dos::getvect(0x0C), Sentinel);
    EXPECT_EQ(m_.Com(0)->divisor(), 96);
    EXPECT_EQ(dos::inportb(kCom1 + kLcr), kLcr7E1);
    EXPECT_EQ(dos::inportb(kCom1 + kMcr), kMcrDtr);
    EXPECT_EQ(dos::inportb(kCom1 + kIer), 0x00);
    EXPECT_TRUE(dos::inportb(0x21) & 0x10) << "masked again: it was masked before";
    EXPECT_EQ(com_close(-1, -1, -1, -1, &port_), 0) << "not open";

    // A line that was unmasked before stays unmasked.
    dos::outportb(0x21, dos::inportb(0x21) & ~0x10);
    ASSERT_EQ(com_open(10, 9, 1, 1, &port_), 1);
    EXPECT_EQ(port_.picWasEnabled, 1);
    com_close(-1, -1, 0, 0, &port_);
    EXPECT_FALSE(dos::inportb(0x21) & 0x10);
    EXPECT_EQ(dos::inportb(kCom1 + kMcr), 0x00) << "DTR and RTS off as asked, OUT2 off as found";
}

TEST_F(ComlibTest, SettingsOutsideTheTables) {
    Open();
    EXPECT_EQ(com_baudrate(18, &port_), 18);
    EXPECT_EQ(com_baudrate(-2, &port_), -2);
    EXPECT_EQ(com_format(12, &port_), 12);
    EXPECT_EQ(m_.Com(0)->divisor(), 12) << "nothing changed";
    EXPECT_EQ(dos::inportb(kCom1 + kLcr), 0x0B);
    dos::outportb(kCom1 + kLcr, kLcrDlab | 0x0B);
    dos::outportb(kCom1 + kDll, 5);  // a divisor the table does not know
    dos::outportb(kCom1 + kLcr, 0x0B);
    EXPECT_EQ(com_baudrate(-1, &port_), 18);
    EXPECT_EQ(com_baudrate(14, &port_), 14);
    EXPECT_EQ(m_.Com(0)->divisor(), 6);
    EXPECT_EQ(dos::inportb(kCom1 + kLcr), 0x0B) << "the format is kept";
    EXPECT_EQ(com_num_to_baudrate(9600), 10);
    EXPECT_EQ(com_num_to_baudrate(9601), -1);
    EXPECT_EQ(com_baudrate_to_num(17), 115200);
    EXPECT_EQ(com_baudrate_to_num(18), -1);
    EXPECT_EQ(com_handshake(0x04, &port_), 0);
    EXPECT_EQ(com_handshake(0x12, &port_), 1);
}

TEST_F(ComlibTest, TransmitStartsAtOnceOrWaitsForCts) {
    Open();
    EXPECT_EQ(com_tx('A', &port_), 'A');
    EXPECT_EQ(port_.txCount, 0) << "an idle port sends the byte at once";
    // The byte has left the ring but is still being shifted out, so an empty ring does not mean
    // that the port has finished.
    EXPECT_EQ(com_tx_busy(&port_), 1);
    EXPECT_EQ(com_tx_string("BCD", &port_), 3);
    ASSERT_TRUE(WaitFor([&] { return com_tx_busy(&port_) == 0; }));
    EXPECT_EQ(Received(), "ABCD");
    EXPECT_EQ(peer_->received[0].settings, (machine::LineSettings{9600, 8, 'O', 1}));

    ASSERT_EQ(com_handshake(COM_HS_CTS, &port_), 1);
    SetCts(false);
    // Gives the driver's modem-status interrupt time to notice the change before the next byte is
    // offered.
    dos::delay(5);
    EXPECT_EQ(com_tx('E', &port_), 'E');
    EXPECT_EQ(port_.txCount, 1) << "CTS is off: the byte waits in the ring";
    dos::delay(20);
    EXPECT_EQ(Received(), "ABCD");
    SetCts(true);  // the modem-status interrupt restarts the transmission
    ASSERT_TRUE(WaitFor([&] { return com_tx_busy(&port_) == 0; }));
    EXPECT_EQ(Received(), "ABCDE");
}

TEST_F(ComlibTest, TransmitBufferIsAllOrNothing) {
    Open(4096, 16);
    ASSERT_EQ(com_handshake(COM_HS_CTS, &port_), 1);
    SetCts(false);
    dos::delay(5);
    // With CTS off nothing leaves the ring, so the counts are exact: 16 - 7 = 9 free. Ten bytes
    // are refused whole, while nine fill the ring to its last place.
    EXPECT_EQ(com_tx_buf("1234567", 7, &port_), 7);
    EXPECT_EQ(com_tx_free(&port_), 9);
    EXPECT_EQ(com_tx_buf("abcdefghij", 10, &port_), -1);
    EXPECT_EQ(port_.txCount, 7) << "nothing of it queued";
    EXPECT_EQ(com_tx_buf("abcdefghi", 9, &port_), 9);
    EXPECT_EQ(com_tx('z', &port_), -1) << "full";
    SetCts(true);
    ASSERT_TRUE(WaitFor([&] { return com_tx_busy(&port_) == 0; }));
    EXPECT_EQ(Received(), "1234567abcdefghi");
}

// For a ring of 4096 RTS drops above 7/8 (3584 bytes) and returns below 1/8 (512 bytes). com_rx
// compares the count it finds before taking its byte, so the change comes one call later than the
// remaining count suggests.
TEST_F(ComlibTest, RtsFlowControlThresholds) {
    Open();
    ASSERT_EQ(com_handshake(COM_HS_RTS, &port_), 1);
    EXPECT_TRUE(peer_->rts);
    for (int i = 0; i < 3584; ++i)
        peer_->Send(static_cast<std::uint8_t>(i));
    // A character at 8O1 takes 11 bits, so 3584 of them need 3584 * 11 / 9600, about 4.1 seconds,
    // more than WaitFor's default second.
    ASSERT_TRUE(WaitFor([&] { return com_rx_available(&port_) == 3584; }, 5000));
    EXPECT_TRUE(peer_->rts) << "3584 bytes is not above the upper threshold";
    peer_->Send(0x55);
    ASSERT_TRUE(WaitFor([&] { return com_rx_available(&port_) == 3585; }));
    EXPECT_FALSE(peer_->rts);
    EXPECT_EQ(com_rts(1, &port_), 0) << "RTS belongs to the flow control";
    while (com_rx_available(&port_) > 512)
        com_rx(&port_);
    EXPECT_FALSE(peer_->rts) << "512 waiting is not below the lower threshold";
    com_rx(&port_);
    EXPECT_FALSE(peer_->rts) << "this call found 512 waiting";
    com_rx(&port_);
    EXPECT_TRUE(peer_->rts) << "this one found 511";
}

TEST_F(ComlibTest, LineErrors) {
    Open();
    peer_->Send('f', machine::kLineFramingError);
    peer_->Send('p', machine::kLineParityError);
    peer_->Send('g');
    ASSERT_TRUE(WaitFor([&] { return com_rx_available(&port_) == 3; }));
    // A byte with a framing error is replaced by 0x7F but still takes its place in the ring, so
    // the order of the others is kept. Both kinds of error are counted.
    EXPECT_EQ(com_rx(&port_), 0x7F) << "framing error";
    EXPECT_EQ(com_rx(&port_), 'p') << "a parity error alone keeps the byte";
    EXPECT_EQ(com_rx(&port_), 'g');
    EXPECT_EQ(port_.lineErrors, 2);

    // Two bytes while the handler cannot run: the second overruns the first.
    dos::disable();
    peer_->Send('1');
    peer_->Send('2');
    m_.Delay(5000);
    dos::enable();
    ASSERT_TRUE(WaitFor([&] { return com_rx_available(&port_) == 1; }));
    EXPECT_EQ(com_rx(&port_), 0x7F);
    EXPECT_EQ(port_.lineErrors, 3);
    EXPECT_EQ(com_rx(&port_), -1);
}

// The thresholds follow the same eighths as for RTS: with 16 places XOFF goes out above 14 and XON
// below 2. The last com_rx of the loop finds exactly 2 waiting, so it sends nothing yet.
TEST_F(ComlibTest, SoftwareFlowControl) {
    Open(16, 16);
    port_.xonState = COM_XON_ENABLED;
    for (int i = 0; i < 15; ++i)
        peer_->Send(static_cast<std::uint8_t>('a' + i));
    ASSERT_TRUE(WaitFor([&] { return com_rx_available(&port_) == 15; }));
    ASSERT_TRUE(WaitFor([&] { return com_tx_busy(&port_) == 0; }));
    EXPECT_EQ(Received(), "\x13") << "XOFF once above 14 bytes";
    EXPECT_EQ(port_.xonState, COM_XON_ENABLED | COM_XOFF_SENT);
    while (com_rx_available(&port_) > 1)
        com_rx(&port_);
    EXPECT_EQ(Received(), "\x13");
    com_rx(&port_);  // finds fewer than 2 waiting
    ASSERT_TRUE(WaitFor([&] { return com_tx_busy(&port_) == 0; }));
    EXPECT_EQ(Received(), "\x13\x11");
    EXPECT_EQ(port_.xonState, COM_XON_ENABLED);
}

// XOFF is queued like any other byte, so a full transmit ring can turn it away. Marking it sent
// all the same would stop the driver from trying again. Here the retry comes with the sixteenth
// byte, after the ring has drained.
TEST_F(ComlibTest, XoffThatDoesNotFitIsNotMarkedSent) {
    Open(16, 4);
    port_.xonState = COM_XON_ENABLED;
    ASSERT_EQ(com_handshake(COM_HS_CTS, &port_), 1);
    SetCts(false);
    dos::delay(5);
    ASSERT_EQ(com_tx_string("WXYZ", &port_), 4);  // the transmit ring is full
    for (int i = 0; i < 15; ++i)
        peer_->Send(static_cast<std::uint8_t>('a' + i));
    ASSERT_TRUE(WaitFor([&] { return com_rx_available(&port_) == 15; }));
    EXPECT_EQ(port_.xonState, COM_XON_ENABLED) << "the XOFF did not fit";
    EXPECT_EQ(port_.txCount, 4);
    SetCts(true);
    ASSERT_TRUE(WaitFor([&] { return com_tx_busy(&port_) == 0; }));
    peer_->Send('p');  // the next byte brings the XOFF
    ASSERT_TRUE(WaitFor([&] { return port_.xonState == (COM_XON_ENABLED | COM_XOFF_SENT); }));
    ASSERT_TRUE(WaitFor([&] { return com_tx_busy(&port_) == 0; }));
    EXPECT_EQ(Received(), "WXYZ\x13");
}

// Receive hook: a result with 0x01 in the high byte stores the low byte, and 0 stores nothing. The
// user pointer leads to the test's call counter.
std::uint16_t UpperAndDropZ(std::uint8_t byte, void* user) {
    ++*static_cast<int*>(user);
    if (byte == 'z')
        return 0x0000;  // consumed
    return 0x0100 | static_cast<std::uint8_t>(std::toupper(byte));
}

// Transmit hook: with 2 left it supplies '2', then '1', then 0, which ends the transmission.
std::uint16_t SendTwo(void* user) {
    int& left = *static_cast<int*>(user);
    return left > 0 ? static_cast<std::uint16_t>(0x0100 | ('0' + left--)) : 0;
}

TEST_F(ComlibTest, Hooks) {
    Open();
    int calls = 0;
    EXPECT_EQ(com_set_uptr(&calls, &port_), nullptr);
    EXPECT_EQ(com_set_urxhandler(UpperAndDropZ, &port_), nullptr);
    for (char c : std::string("azb"))
        peer_->Send(static_cast<std::uint8_t>(c));
    ASSERT_TRUE(WaitFor([&] { return calls == 3; }));
    EXPECT_EQ(com_rx_available(&port_), 2);
    EXPECT_EQ(com_rx(&port_), 'A');
    EXPECT_EQ(com_rx(&port_), 'B');
    EXPECT_EQ(com_set_urxhandler(nullptr, &port_), UpperAndDropZ);

    int left = 2;
    // Both hooks receive this one pointer. It is switched after the receive hook is removed and
    // before SendTwo is installed, so neither function works on the other's counter.
    com_set_uptr(&left, &port_);
    com_set_utxhandler(SendTwo, &port_);
    com_tx('s', &port_);  // starts the transmitter; the hook feeds it from then on
    ASSERT_TRUE(WaitFor([&] { return port_.txIdle == 1 && com_tx_busy(&port_) == 0; }));
    EXPECT_EQ(Received(), "s21");
}

TEST_F(ComlibTest, PortOnTheSlaveControllerEndsWithBothEois) {
    machine::Uart8250 uart(m_, 0x2E8, 11);
    m_.Map(0x2E8, 8, &uart);
    auto p = std::make_unique<RecordingPeer>();
    RecordingPeer* peer = p.get();
    peer->settings = {9600, 8, 'N', 1};
    uart.Attach(std::move(p));
    PicSpy& spy = spy_;
    dos::outportb(0x21, dos::inportb(0x21) | 0x04);  // cascade masked too
    char rx[64], tx[64];
    ASSERT_EQ(com_define(2, 11, 0x2E8, rx, sizeof rx, tx, sizeof tx, &port_), 1);
    dos::InterruptHandler before = dos::getvect(0x73);
    ASSERT_EQ(com_open(10, 6, 1, 1, &port_), 1);
    EXPECT_EQ(dos::getvect(0x73), com_ihandler) << "vector 0x68 + 11";
    EXPECT_FALSE(dos::inportb(0xA1) & 0x08);
    EXPECT_FALSE(dos::inportb(0x21) & 0x04) << "the cascade line is unmasked with it";
    // Drops the writes made while opening, so that only those of the receive interrupt are left.
    // The filter below also leaves out the mask registers at 0x21 and 0xA1.
    spy.writes.clear();
    peer->Send('k');
    ASSERT_TRUE(WaitFor([&] { return com_rx_available(&port_) == 1; }));
    EXPECT_EQ(com_rx(&port_), 'k');
    std::vector<std::pair<int, int>> eois;
    for (auto& w : spy.writes)
        if (w.first == 0x20 || w.first == 0xA0)
            eois.push_back(w);
    EXPECT_EQ(eois, (std::vector<std::pair<int, int>>{{0xA0, 0x20}, {0x20, 0x20}}));
    EXPECT_EQ(m_.pic(0).isr(), 0);
    EXPECT_EQ(m_.pic(1).isr(), 0);
    ASSERT_EQ(com_close(-1, -1, -1, -1, &port_), 1);
    EXPECT_EQ(dos::getvect(0x73), before);
    EXPECT_TRUE(dos::inportb(0xA1) & 0x08);
    EXPECT_FALSE(dos::inportb(0x21) & 0x04) << "the cascade line is left alone";
    // The rings and the UART are local to this test, so the port is closed and undefined, and the
    // UART unmapped, before they go out of scope.
    com_undefine(&port_);
    m_.Unmap(&uart);
}

}  // namespace
