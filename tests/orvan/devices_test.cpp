// The ORVAN ballot box's keypad, lamp, battery relay, display and serial LED board, against
// the emulated box port, printer-port display and validator line.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "batorvan.h"
#include "comlib.h"
#include "fake_screen.h"
#include "kbdorvan.h"
#include "lcdorvan.h"
#include "led_board.h"
#include "ledorvan.h"
#include "machine.h"
#include "orvan_box.h"
#include "pc.h"
#include "printer_lcd.h"
#include "uart8250.h"

using machine::Machine;
using machine::MachineScope;
using machine::OrvanBoxPort;
using machine::PrinterPortLcd;

namespace {

// Each test calls a driver and then reads back what the emulated box and display recorded on their
// ports. m_ is declared first because scope_, box_ and lcd_ are built from it, so it is also
// destroyed last. The fakescreen variables are globals that outlive a test, hence the reset in the
// constructor; a test that wants the screen mirror sets layout to 1 itself.
class OrvanDevicesTest : public ::testing::Test {
  protected:
    OrvanDevicesTest() : scope_(m_), box_(m_), lcd_(m_) {
        fakescreen::layout = 4;  // no mirror drawn
        fakescreen::writes.clear();
        box_.Record(true);
        lcd_.Record(true);
    }
    CKeyboardOrvan* keypad() { return static_cast<CKeyboardOrvan*>(&keypad_); }

    Machine m_;
    MachineScope scope_;
    OrvanBoxPort box_;
    PrinterPortLcd lcd_;
    CKeyboardOrvan keypad_;
    CBatteryOrvan battery_;
    CLcdOrvanUrne display_;
    CLedOrvan lamp_;
};

// The results show how keys share rows. "58" gives 'x' because two keys of one row are held, while
// "ON" gives 'O' because those keys lie in different rows and the scan stops at the first row with
// a key.
TEST_F(OrvanDevicesTest, KeypadScan) {
    struct Case {
        std::string held;
        int key;
    } cases[] = {
        {"", 0},     {"1", '1'},   {"4", '4'},  {"7", '7'}, {"O", 'O'}, {"2", '2'},
        {"5", '5'},  {"8", '8'},   {"0", '0'},  {"3", '3'}, {"6", '6'}, {"9", '9'},
        {"N", 'N'},  {"58", 'x'},  {"13", '1'},  // the first row with a key wins
        {"ON", 'O'}, {"147", 'x'},
    };
    for (const Case& c : cases) {
        for (char k : c.held)
            box_.KeyDown(k);
        EXPECT_EQ(keypad_.Kbhit(0x08, 10), c.key) << "held " << c.held;
        // The keys go up again so that they do not count as held in the next case.
        for (char k : c.held)
            box_.KeyUp(k);
    }
}

TEST_F(OrvanDevicesTest, KeypadScanKeepsLampAndRelay) {
    EXPECT_EQ(keypad_.Kbhit(0x28, 0), 0);
    // The row bits 1, 2 and 4 are added in turn to 0x28, giving 0x29, 0x2A and 0x2C. Bits 0x18
    // carry the lamp code, here 8, and bit 0x20 the relay, so both must pass through the scan
    // unchanged.
    EXPECT_EQ(box_.writes(), (std::vector<std::uint8_t>{0x29, 0x2A, 0x2C}));
    EXPECT_EQ(box_.lamp(), 8);
    EXPECT_TRUE(box_.relay());
    box_.ClearWrites();
    box_.KeyDown('5');
    EXPECT_EQ(keypad_.Kbhit(0x38, 0), '5');
    // 0x39 finds no key and 0x3A finds the '5', so the third row, 0x3C, is not driven.
    EXPECT_EQ(box_.writes(), (std::vector<std::uint8_t>{0x39, 0x3A, 0x38}))
        << "the key's row, then the lamp state without row bits";
    EXPECT_EQ(keypad_.TraitTc(3, 2, 0x10), 'x');
    EXPECT_EQ(box_.latch(), 0x10);
}

TEST_F(OrvanDevicesTest, GetchWaitsForTheHeldKeyToGo) {
    box_.KeyDown('5');
    // Both events are scheduled before the call because Getch blocks while machine time runs on.
    // The '5' already held must not be returned: it goes up at 1 s, and the answer is the '7'
    // pressed at 2 s.
    m_.After(1'000'000, [&] { box_.KeyUp('5'); });
    m_.After(2'000'000, [&] { box_.PressKey('7'); });
    machine::Micros t0 = m_.Now();
    EXPECT_EQ(keypad_.Getch(0x20), '7');
    EXPECT_GE(m_.Now() - t0, 2'000'000u);
}

TEST_F(OrvanDevicesTest, BatteryRelayAndPowerLine) {
    // 0x28 is neither of the two relay states, so it is refused before anything reaches the port.
    EXPECT_EQ(battery_.SetBattery(static_cast<e_State>(0x28)), -1);
    EXPECT_TRUE(box_.writes().empty());
    box_.Write(0, 0x18);  // lamp code 24 lit
    box_.ClearWrites();
    EXPECT_EQ(battery_.SetBattery(BATTERY_ON), 0);
    EXPECT_EQ(box_.writes(), std::vector<std::uint8_t>{0x20});
    EXPECT_EQ(box_.lamp(), 0) << "the relay byte turns the lamp off";
    EXPECT_TRUE(box_.relay());
    // In the state byte 0x10 means a battery is fitted and 0x20 means the mains are gone.
    EXPECT_EQ(battery_.GetStateBattery() & 0x30, 0x10) << "battery fitted, mains present";

    int lost = 0;
    box_.OnPowerLost([&] { ++lost; });
    box_.SetMains(false);
    EXPECT_EQ(battery_.GetStateBattery() & 0x20, 0x20);
    EXPECT_TRUE(box_.Powered()) << "on the battery";
    // With the mains gone the relay is what keeps the box on its battery, so opening it cuts the
    // power and the callback runs.
    EXPECT_EQ(battery_.SetBattery(BATTERY_OFF), 0);
    EXPECT_EQ(lost, 1);
    box_.SetMains(true);
    battery_.SetBattery(BATTERY_ON);
    box_.SetMains(false);
    // The relay is closed this time, so taking the battery out is what causes the second loss.
    box_.SetBatteryFitted(false);
    EXPECT_EQ(lost, 2);
    EXPECT_EQ(static_cast<unsigned char>(battery_.GetStateBattery()) & 0x30, 0x20);
}

TEST_F(OrvanDevicesTest, LampWritesTheStateByteAndMirrorsIt) {
    fakescreen::layout = 1;
    lamp_.SetLED(0x28);
    EXPECT_EQ(box_.writes(), std::vector<std::uint8_t>{0x28});
    ASSERT_EQ(fakescreen::writes.size(), 1u);
    EXPECT_EQ(fakescreen::writes[0].first, 6);
}

// Builds the transfers of one Display call: the cursor command, marked true, then each character
// as data, marked false.
std::vector<PrinterPortLcd::Transfer> Expected(std::uint8_t command, const std::string& text) {
    std::vector<PrinterPortLcd::Transfer> t{{true, command}};
    for (char c : text)
        t.push_back({false, static_cast<std::uint8_t>(c)});
    return t;
}

TEST_F(OrvanDevicesTest, DisplayTransfers) {
    EXPECT_EQ(display_.Initialise(), 0);
    std::vector<PrinterPortLcd::Transfer> init;
    for (std::uint8_t c : {0x38, 0x80, 0x10, 0x0F, 0x01, 0x06})
        init.push_back({true, c});
    EXPECT_EQ(lcd_.transfers(), init);
    EXPECT_TRUE(lcd_.displayOn());
    EXPECT_TRUE(lcd_.cursorOn());

    struct Case {
        int line, column;
        std::string text;
        std::uint8_t command;
        std::string sent;
        int result;
    } cases[] = {
        {1, 5, "AB", 0xC5, "AB" + std::string(13, ' '), 21},
        {0, 0, "", 0x80, std::string(20, ' '), 21},
        {0, 0, "BUREAU 12", 0x80, "BUREAU 12" + std::string(11, ' '), 21},
        {0, 3, std::string(22, 'L'), 0x83, std::string(22, 'L'), 26},  // not cut
    };
    for (const Case& c : cases) {
        lcd_.ClearTransfers();
        EXPECT_EQ(display_.Display(c.line, c.column, c.text.c_str()), c.result) << c.text;
        EXPECT_EQ(lcd_.transfers(), Expected(c.command, c.sent)) << c.text;
    }
    // The last case starts at column 3, so "BUR" stays from the case before it and 17 of the 22
    // letters fit.
    EXPECT_EQ(lcd_.Line(0), "BUR" + std::string(17, 'L')) << "the rest went past the 20th column";
    EXPECT_EQ(lcd_.Line(1), "     AB             ");
}

TEST_F(OrvanDevicesTest, DisplayMirrorsOnTheScreenFirst) {
    fakescreen::layout = 1;
    display_.Display(1, 0, "VOTE");
    ASSERT_EQ(fakescreen::writes.size(), 1u);
    // The mirror gets the bare text, without the blanks that pad the line on the display.
    EXPECT_EQ(fakescreen::writes[0], (std::pair<int, std::string>{9, "VOTE"}));
    EXPECT_EQ(std::string(display_.LineText(1)), "VOTE");
}

class SerialLedTest : public ::testing::Test {
  protected:
    SerialLedTest() : scope_(m_) {
        auto board = std::make_unique<machine::SerialLedBoard>();
        board_ = board.get();
        m_.Com(0)->Attach(std::move(board));
        std::memset(&port_, 0, sizeof port_);
    }
    // The body runs before the members are destroyed, so the port is closed and undefined while
    // the machine and the ring buffers still exist.
    ~SerialLedTest() override {
        com_close(-1, -1, -1, -1, &port_);
        com_undefine(&port_);
    }
    // A failed ASSERT here leaves Define but not the test that called it.
    void Define() { ASSERT_EQ(com_define(0, 0, 0, rx_, sizeof rx_, tx_, sizeof tx_, &port_), 1); }
    Machine m_;
    MachineScope scope_;
    machine::SerialLedBoard* board_;
    scom port_;
    char rx_[64];
    char tx_[64];
    CSerialLedOrvan leds_;
};

TEST_F(SerialLedTest, SendsTheValueAndWaitsForTheLine) {
    EXPECT_EQ(leds_.SetLed(1), -210) << "no port record";
    Define();
    ASSERT_EQ(com_open(10, 9, 1, 1, &port_), 1);
    leds_.SetPointerCom(&port_);
    EXPECT_EQ(leds_.GetPointerCom(), &port_);
    EXPECT_EQ(leds_.SetLed(12), 0);
    EXPECT_EQ(com_tx_busy(&port_), 0) << "returns once the UART has sent them";
    EXPECT_EQ(board_->values(), std::vector<int>{12});
    EXPECT_EQ(leds_.SetLed(INT_MIN), -180) << "does not fit the 12-byte text";
    // Any byte queued by mistake would have time to reach the board before the check.
    dos::delay(10);
    EXPECT_EQ(board_->values(), std::vector<int>{12}) << "and nothing was sent";
}

TEST_F(SerialLedTest, WaitIsBoundedOnAPortThatNeverDrains) {
    Define();  // defined, never opened: nothing drains the ring
    leds_.SetPointerCom(&port_);
    std::uint32_t t0 = m_.Ticks();
    EXPECT_EQ(leds_.SetLed(3), -180);
    std::uint32_t waited = m_.Ticks() - t0;
    // The wait is about 20 ticks; the margin of one either way allows for starting partway through
    // a tick.
    EXPECT_GE(waited, 19u);
    EXPECT_LE(waited, 21u);
    // com_tx gives a negative result once the ring is full, which ends the loop.
    while (com_tx('.', &port_) >= 0) {
    }
    t0 = m_.Ticks();
    EXPECT_EQ(leds_.SetLed(3), -180) << "the ring is full: nothing queued";
    EXPECT_LE(m_.Ticks() - t0, 1u) << "and no wait";
}

}  // namespace
