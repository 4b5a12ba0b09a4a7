// The machine core: interrupt delivery, the 8259s, the port bus, the clock and the keyboard.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine.h"
#include "pc.h"
#include "pc_keyboard.h"
#include "settings.h"
#include "terminal_keys.h"
#include "wait.h"

using machine::Machine;
using machine::MachineScope;
using machine::Micros;
using testsupport::WaitFor;

namespace {

// A key waits in the BIOS buffer: the bound before a getch, which would wait for ever.
bool KeyComes() {
    return WaitFor([] { return dos::kbhit() != 0; });
}

// A device with one interrupt line and a register that reads back how often it was read.
class LineDevice : public machine::IoDevice {
  public:
    LineDevice(Machine& m, int irq) : m_(m), irq_(irq) {}
    std::uint8_t Read(std::uint16_t) override { return value; }
    // A non-zero byte raises the interrupt line and zero drops it. The stored value stays as it
    // was, since a test changes it directly when a reader should notice something.
    void Write(std::uint16_t, std::uint8_t v) override { m_.SetIrq(irq_, v != 0); }
    void Raise(bool level) { m_.SetIrq(irq_, level); }
    std::uint8_t value = 0x5A;

  private:
    Machine& m_;
    int irq_;
};

struct Log {
    std::vector<int> handled;
    std::vector<bool> flagInHandler;
};
// Global because interrupt handlers are plain functions and cannot carry a reference to the
// fixture.
Log g_log;

// Records the interrupt flag as seen from inside the handler. The line is dropped before the end
// of interrupt, so the device no longer asks for service when the controller is released.
void Irq5Handler() {
    g_log.handled.push_back(5);
    g_log.flagInHandler.push_back(Machine::Get().InterruptsEnabled());
    dos::outportb(0x300, 0);  // drop the line
    dos::outportb(0x20, 0x20);
}
void Irq3Handler() {
    g_log.handled.push_back(3);
    dos::outportb(0x301, 0);
    dos::outportb(0x20, 0x20);
}
// IRQ 11 passes through both controllers, so each needs its own end of interrupt: port 0xA0 for
// the slave and 0x20 for the master.
void Irq11Handler() {
    g_log.handled.push_back(11);
    dos::outportb(0x302, 0);
    dos::outportb(0xA0, 0x20);
    dos::outportb(0x20, 0x20);
}
// Leaves its interrupt in service: no end of interrupt.
void Irq5NoEoi() {
    g_log.handled.push_back(5);
    dos::outportb(0x300, 0);
}

// Puts three devices on neighbouring ports with handlers for their lines. IRQ 0 to 7 use vectors
// from 0x08 and IRQ 8 to 15 from 0x70, so IRQ 5 is 0x0D, IRQ 3 is 0x0B and IRQ 11 is 0x73.
class MachineTest : public ::testing::Test {
  protected:
    MachineTest() : scope_(m_), dev5_(m_, 5), dev3_(m_, 3), dev11_(m_, 11) {
        g_log = {};
        m_.Map(0x300, 1, &dev5_);
        m_.Map(0x301, 1, &dev3_);
        m_.Map(0x302, 1, &dev11_);
        dos::setvect(0x0D, Irq5Handler);
        dos::setvect(0x0B, Irq3Handler);
        dos::setvect(0x73, Irq11Handler);
        // The handlers are installed before all lines are unmasked, since unmasking can deliver a
        // waiting interrupt at once.
        dos::outportb(0x21, 0x00);
        dos::outportb(0xA1, 0x00);
        // Cleared again so that nothing recorded during set-up counts in a test.
        g_log = {};
    }
    Machine m_;
    MachineScope scope_;
    LineDevice dev5_, dev3_, dev11_;
};

TEST_F(MachineTest, UnmappedPortsReadFF) {
    EXPECT_EQ(dos::inportb(0x3E0), 0xFF);
    EXPECT_EQ(dos::inportb(0x300), 0x5A);
}

TEST_F(MachineTest, InterruptWaitsForTheFlagAndArrivesAtTheNextSafePoint) {
    dos::disable();
    dev5_.Raise(true);
    // A port read is a point where interrupts can be delivered, so the empty log shows that the
    // flag held this one back.
    dos::inportb(0x300);
    EXPECT_TRUE(g_log.handled.empty()) << "delivered while interrupts were off";
    dos::enable();
    ASSERT_EQ(g_log.handled, std::vector<int>{5});
    EXPECT_FALSE(g_log.flagInHandler[0]) << "a handler runs with interrupts off";
    EXPECT_TRUE(m_.InterruptsEnabled());
}

TEST_F(MachineTest, MaskedLineWaitsUntilUnmasked) {
    // Bit 5 masks IRQ 5. The request stays recorded in the request register and is delivered by
    // the write that clears the mask.
    dos::outportb(0x21, 0x20);
    dev5_.Raise(true);
    dos::inportb(0x300);
    EXPECT_TRUE(g_log.handled.empty());
    EXPECT_EQ(m_.pic(0).irr() & 0x20, 0x20);
    dos::outportb(0x21, 0x00);
    EXPECT_EQ(g_log.handled, std::vector<int>{5});
}

TEST_F(MachineTest, PriorityAndEndOfInterrupt) {
    // Interrupts are off while the lines go up, so all three wait together and priority decides
    // the order instead of the order of raising.
    dos::disable();
    dev5_.Raise(true);
    dev3_.Raise(true);
    dev11_.Raise(true);
    dos::enable();
    // The slave comes in on line 2, so IRQ 11 goes before IRQ 3, and IRQ 3 before IRQ 5.
    EXPECT_EQ(g_log.handled, (std::vector<int>{11, 3, 5}));
    // Both in-service registers are empty only if the handlers ended their interrupts on the right
    // controllers.
    EXPECT_EQ(m_.pic(0).isr(), 0);
    EXPECT_EQ(m_.pic(1).isr(), 0);
}

TEST_F(MachineTest, InServiceLineBlocksLowerPriorityUntilEoi) {
    dos::setvect(0x0D, Irq5NoEoi);
    dev5_.Raise(true);
    dos::inportb(0x300);
    ASSERT_EQ(g_log.handled, std::vector<int>{5});
    dev5_.Raise(true);  // IRQ 5 again, and lower IRQ 7 cannot pass the one in service
    dos::inportb(0x300);
    EXPECT_EQ(g_log.handled.size(), 1u);
    dos::outportb(0x20, 0x0B);  // OCW3: read the in-service register
    EXPECT_EQ(dos::inportb(0x20), 0x20);
    // 0x0A switches port 0x20 back to the request register, where the second IRQ 5 is waiting.
    dos::outportb(0x20, 0x0A);
    EXPECT_EQ(dos::inportb(0x20) & 0x20, 0x20);
    dos::outportb(0x20, 0x20);  // non-specific EOI
    // The end of interrupt releases the waiting request straight away, so the handler has run
    // twice.
    EXPECT_EQ(g_log.handled.size(), 2u);
}

TEST_F(MachineTest, WithdrawnRequestIsNotDelivered) {
    dos::disable();
    dev5_.Raise(true);
    // The line drops before interrupts are enabled, and the pending request goes with it.
    dev5_.Raise(false);
    dos::enable();
    EXPECT_TRUE(g_log.handled.empty());
}

TEST_F(MachineTest, PollingWaitJumpsToTheNextEvent) {
    bool fired = false;
    m_.After(20'000'000, [&] {
        fired = true;
        dev5_.value = 0x01;
    });
    Micros start = m_.Now();
    // A tight loop on the port, as a program polls it.
    ASSERT_TRUE(WaitFor([] { return dos::inportb(0x300) == 0x01; }, 30'000, 0));
    EXPECT_TRUE(fired);
    EXPECT_GE(m_.Now() - start, 20'000'000u);
    EXPECT_LT(m_.Now() - start, 20'001'000u);
}

TEST_F(MachineTest, TickCounterRateAndMidnight) {
    // The machine starts at eight in the morning: 28,800 seconds at 1193182 / 65536 ticks a second
    // is 524,347 ticks.
    EXPECT_EQ(dos::biostime(0, 0), 8 * 3600L * 1193182 / 65536);
    dos::biostime(1, machine::kTicksPerDay - 16);
    dos::dosdate_t before;
    dos::getdate(&before);
    EXPECT_FALSE(m_.TakeMidnightFlag());
    // The division gives 4394 ms, and the added 1 makes up for the part it cuts off. Starting 16
    // ticks before midnight, 80 ticks end at 80 - 16 = 64.
    dos::delay(80LL * 1000 * 65536 / 1193182 + 1);  // 80 ticks
    EXPECT_EQ(dos::biostime(0, 0), 64);
    EXPECT_TRUE(m_.TakeMidnightFlag());
    // Taking the flag clears it, so the second call finds nothing.
    EXPECT_FALSE(m_.TakeMidnightFlag());
    dos::dosdate_t after;
    dos::getdate(&after);
    EXPECT_EQ(before.day + 1, after.day);
    // 0040:006C holds the same count.
    EXPECT_EQ(dos::peekl(0x40, 0x6C), 64u);
}

TEST_F(MachineTest, TickCountIsReadInOnePiece) {
    // Just before the count steps from 0x1FF to 0x200: a read byte by byte would mix the two.
    m_.SetTicks(0x1FF);
    // Stops 2 microseconds short of the next tick, so the step can fall in the middle of the read.
    m_.Delay(m_.NextTickAt() - m_.Now() - 2);
    std::uint32_t t = dos::peekl(0x40, 0x6C);
    EXPECT_TRUE(t == 0x1FF || t == 0x200) << std::hex << t;
}

TEST_F(MachineTest, OneSecondIsAboutEighteenTicks) {
    long t0 = dos::biostime(0, 0);
    dos::delay(1000);
    EXPECT_EQ(dos::biostime(0, 0) - t0, 18);
    dos::delay(10000);
    // Counted from t0, 11 seconds have passed: 11 * 18.2 is about 200.
    EXPECT_EQ(dos::biostime(0, 0) - t0, 200);
}

TEST_F(MachineTest, DosClockBelongsToTheProgram) {
    dos::dosdate_t d{9, 6, 2024, 0};
    ASSERT_EQ(dos::setdate(&d), 0);
    dos::dostime_t t{23, 59, 58, 0};
    ASSERT_EQ(dos::settime(&t), 0);
    // Three seconds from 23:59:58 lead to 00:00:01 on the next day, so the date has to roll over
    // too.
    dos::delay(3000);
    dos::dosdate_t now;
    dos::getdate(&now);
    dos::dostime_t tn;
    dos::gettime(&tn);
    EXPECT_EQ(now.day, 10);
    EXPECT_EQ(now.month, 6);
    EXPECT_EQ(now.year, 2024);
    EXPECT_EQ(now.dayofweek, 1);  // Monday
    EXPECT_EQ(tn.hour, 0);
    EXPECT_EQ(tn.minute, 0);
    EXPECT_EQ(tn.second, 1);
    // This is 10 June 2024, 00:00:01, counted as UTC: the clock set by the program is used without
    // a time zone shift.
    EXPECT_EQ(dos::time(nullptr), 1717977601L);
    dos::dosdate_t bad{31, 2, 2024, 0};
    EXPECT_EQ(dos::setdate(&bad), -1);
}

TEST_F(MachineTest, KeyboardThroughTheBios) {
    m_.keyboard().Type("aB1\r");
    std::vector<int> keys;
    while (keys.size() < 4 && KeyComes())
        keys.push_back(dos::bioskey(0));
    EXPECT_EQ(keys, (std::vector<int>{0x1E61, 0x3042, 0x0231, 0x1C0D}));
    EXPECT_EQ(dos::bioskey(1), 0);
    EXPECT_FALSE(dos::kbhit());
}

TEST_F(MachineTest, Int86ServesTheKeyboardAndTheTimeOfDay) {
    dos::REGS r{};
    r.h.ah = 0x01;
    dos::int86(0x16, &r, &r);
    EXPECT_NE(r.x.flags & 0x40, 0) << "no key: zero flag";
    m_.keyboard().Type("q");
    r = {};
    r.h.ah = 0x00;
    EXPECT_EQ(dos::int86(0x16, &r, &r), 0x1071);
    EXPECT_EQ(r.h.al, 'q');
    EXPECT_EQ(r.h.ah, 0x10);

    dos::REGS set{};
    set.h.ah = 0x01;
    set.x.cx = 0x0018;
    set.x.dx = 0x00A0;  // 16 ticks before midnight
    dos::int86(0x1A, &set, &set);
    dos::delay(2000);
    dos::REGS get{};
    get.h.ah = 0x00;
    dos::int86(0x1A, &get, &get);
    EXPECT_EQ(get.x.cx, 0);
    EXPECT_LT(get.x.dx, 40);
    EXPECT_EQ(get.h.al, 1) << "the midnight flag";
}

TEST_F(MachineTest, SpeakerChangesAreEventsWithTheirMachineTime) {
    using Event = machine::SystemBoard::SpeakerEvent;
    const Micros start = m_.Now();
    dos::sound(2000);
    dos::delay(3000);
    dos::nosound();
    dos::sound(1000);
    dos::sound(500);  // a new tone while sounding: no step through half a divisor
    dos::sound(500);
    dos::nosound();
    const std::vector<Event>& events = m_.board().speakerEvents();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].hz, 1193182 / (1193182 / 2000));
    EXPECT_NEAR(static_cast<double>(events[0].at), static_cast<double>(start), 100);
    EXPECT_EQ(events[1].hz, 0);
    EXPECT_NEAR(static_cast<double>(events[1].at - events[0].at), 3'000'000, 100);
    EXPECT_EQ(events[2].hz, 1193182 / (1193182 / 1000));
    EXPECT_EQ(events[3].hz, 1193182 / (1193182 / 500));
    EXPECT_EQ(events[4].hz, 0);
}

// Keys without a character go into the BIOS buffer as character 0 and their scan code (the
// PC/AT BIOS's table); those the 84-key keyboard's services do not know are dropped.
TEST_F(MachineTest, ExtendedKeysComeAsZeroAndTheirScanCode) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> codes;
        int word;  // -1: nothing in the buffer
    };
    const std::vector<Case> cases = {
        {"F1", {0x3B, 0xBB}, 0x3B00},
        {"F10", {0x44, 0xC4}, 0x4400},
        {"Shift+F1", {0x2A, 0x3B, 0xBB, 0xAA}, 0x5400},
        {"Ctrl+F10", {0x1D, 0x44, 0xC4, 0x9D}, 0x6700},
        {"Alt+F2", {0x38, 0x3C, 0xBC, 0xB8}, 0x6900},
        {"Alt+X", {0x38, 0x2D, 0xAD, 0xB8}, 0x2D00},
        {"grey Up", {0xE0, 0x48, 0xE0, 0xC8}, 0x4800},
        {"keypad Del", {0x53, 0xD3}, 0x5300},
        {"Ctrl+Home", {0x1D, 0x47, 0xC7, 0x9D}, -1},
        {"Alt+1", {0x38, 0x02, 0x82, 0xB8}, -1},
        {"F11", {0x57, 0xD7}, -1},
        {"F12", {0x58, 0xD8}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::uint8_t code : c.codes)
            m_.keyboard().SendScanCode(code);
        m_.keyboard().PressKey('7');
        if (c.word >= 0) {
            ASSERT_TRUE(KeyComes());
            EXPECT_EQ(dos::bioskey(0), c.word);
        }
        ASSERT_TRUE(KeyComes());
        EXPECT_EQ(dos::bioskey(0), 0x0837);
    }
}

// getch gives an extended key as 0 and then its scan code; kbhit sees the second byte.
TEST_F(MachineTest, GetchGivesAnExtendedKeyInTwoBytes) {
    m_.keyboard().SendScanCode(0x3B);  // F1
    m_.keyboard().SendScanCode(0xBB);
    m_.keyboard().PressKey('q');
    ASSERT_TRUE(KeyComes());
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_TRUE(dos::kbhit());
    EXPECT_EQ(dos::getch(), 0x3B);
    ASSERT_TRUE(KeyComes());
    EXPECT_EQ(dos::getch(), 'q');
    EXPECT_FALSE(dos::kbhit());
}

// What a terminal sends for the function and cursor keys (xterm, the Linux console) are
// those keys; other escape sequences are no key.
TEST_F(MachineTest, TerminalEscapeSequencesAreTheirKeys) {
    struct Case {
        const char* name;
        std::string bytes;
        int word;  // -1: no key
    };
    const std::vector<Case> cases = {
        {"F1, xterm", "\x1bOP", 0x3B00},
        {"F5, Linux console", "\x1b[[E", 0x3F00},
        {"F10", "\x1b[21~", 0x4400},
        {"Up", "\x1b[A", 0x4800},
        {"Del", "\x1b[3~", 0x5300},
        {"F12", "\x1b[24~", -1},
        {"Shift+F1 with its modifier", "\x1b[1;2P", -1},
    };
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        machine::TerminalKeys terminal(m_, fds[0]);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string typed = c.bytes + "a";
            ASSERT_EQ(::write(fds[1], typed.data(), typed.size()),
                      static_cast<ssize_t>(typed.size()));
            terminal.Readable();
            if (c.word >= 0) {
                ASSERT_TRUE(KeyComes());
                EXPECT_EQ(dos::bioskey(0), c.word);
            }
            ASSERT_TRUE(KeyComes());
            EXPECT_EQ(dos::bioskey(0), 0x1E61);
        }
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(MachineTest, KeyboardAnswersTheEchoCommandOnlyWhenPresent) {
    dos::outportb(0x21, 0x02);  // keep the BIOS from taking the answer
    dos::outportb(0x60, 0xEE);
    dos::delay(50);
    EXPECT_EQ(dos::inportb(0x60), 0xEE);

    machine::MachineConfig c;
    c.keyboard = false;
    Machine none(c);
    // The inner scope makes the second machine the target of the dos calls, so the same steps now
    // run without a keyboard.
    MachineScope scope(none);
    dos::outportb(0x21, 0x02);
    dos::outportb(0x60, 0xEE);
    dos::delay(50);
    EXPECT_NE(dos::inportb(0x60), 0xEE);
}

TEST_F(MachineTest, HeldKeyRepeatsAndPortShowsItsMakeCode) {
    m_.keyboard().KeyDown('5');
    m_.After(600'000, [&] { m_.keyboard().KeyRepeat('5'); });
    m_.After(700'000, [&] { m_.keyboard().KeyUp('5'); });
    ASSERT_TRUE(KeyComes());
    EXPECT_EQ(dos::getch(), '5');
    EXPECT_EQ(dos::inportb(0x60), 0x06);
    ASSERT_TRUE(KeyComes()) << "the typematic repeat";
    EXPECT_EQ(dos::getch(), '5');
    dos::delay(200);
    EXPECT_EQ(dos::inportb(0x60), 0x86);
}

}  // namespace

namespace {

// In real time a machine with emulated devices only may run ahead of the host by its lead, so
// that a waiting program sleeps in stretches; with a device on a host port it never does.
TEST(RealClock, MachineTimeRunsAheadOfTheHostByItsLeadAtMost) {
    for (Micros lead : {Micros{0}, Micros{20'000}}) {
        SCOPED_TRACE("lead " + std::to_string(lead));
        const auto start = std::chrono::steady_clock::now();
        machine::MachineConfig config;
        config.clock = machine::ClockMode::Real;
        config.keyboard = false;
        config.realLead = lead;
        Machine m(config);
        MachineScope scope(m);
        Micros most = 0;  // how far ahead of the host an event ran
        for (int i = 1; i <= 60; ++i) {
            m.After(static_cast<Micros>(i) * 1000, [&] {
                const Micros now = m.Now();  // first: the host's clock read after it
                const auto host = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start);
                const auto hostMicros = static_cast<Micros>(host.count());
                most = std::max(most, now > hostMicros ? now - hostMicros : 0);
            });
        }
        m.Delay(60'000);
        // Both clocks count whole microseconds from different starts: a microsecond of rounding.
        EXPECT_LE(most, lead + 1);
    }
}

TEST(RealClock, AReaderOnAHostPortKeepsTheClockExact) {
    struct Case {
        const char* com1;
        const char* com2;
        Micros lead;
    } cases[] = {
        {"tessario:urn", "tessario:validator", 20'000},
        {"", "orvan:validator", 20'000},
        {"", "tty:/dev/ttyUSB0", 0},
        {"tty:/dev/ttyS0,lines", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.com1) + " " + c.com2);
        ::setenv("MACHINE_COM1", c.com1, 1);
        ::setenv("MACHINE_COM2", c.com2, 1);
        EXPECT_EQ(machine::ConfigFromEnvironment().realLead, c.lead);
    }
    ::unsetenv("MACHINE_COM1");
    ::unsetenv("MACHINE_COM2");
}

}  // namespace
