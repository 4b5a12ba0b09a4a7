// The light pen and its driver through int86, as the programs call them: INT 33h, the BIOS
// light-pen call and the driver's readiness query; fed by a script and by the window.
#include <graphics.h>
#include <graphics_host.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "host_window.h"
#include "machine.h"
#include "pc.h"
#include "pc_devices.h"

using machine::LightPen;
using machine::Machine;
using machine::MachineScope;

namespace {

// Drives one machine's light pen from both ends: a test presses, moves or releases it through
// pen(), then reads it back with int86 as a DOS program would. Mouse() goes through INT 33h and
// BiosPen() through INT 10h, and both see the same pen. Reading has effects of its own: a touch
// already lifted is reported once, and function 5 restarts its count, so the order of calls within
// a test matters. The graphics mode lives outside the machine, hence the reset before and after
// each test.
class PenTest : public ::testing::Test {
  protected:
    PenTest() : scope_(m_) { graphics::Reset(); }
    ~PenTest() override { graphics::Reset(); }

    LightPen& pen() { return m_.devices().pen(); }

    // One register block serves as input and output, so a register the driver leaves alone comes
    // back as it was sent, mostly zero.
    dos::REGS Mouse(unsigned function, unsigned bx = 0) {
        dos::REGS r{};
        r.x.ax = static_cast<unsigned short>(function);
        r.x.bx = static_cast<unsigned short>(bx);
        dos::int86(0x33, &r, &r);
        return r;
    }
    dos::REGS BiosPen() {
        dos::REGS r{};
        r.h.ah = 0x04;
        dos::int86(0x10, &r, &r);
        return r;
    }

    Machine m_;
    MachineScope scope_;
};

TEST_F(PenTest, StatusShowsTheHeldPenAndOnceATouchNoCallSawHeld) {
    EXPECT_EQ(Mouse(3).x.bx, 0);
    pen().Press(100, 200);
    // Asking three times shows that reading the status does not use up a pen still held.
    for (int i = 0; i < 3; ++i) {
        dos::REGS r = Mouse(3);
        EXPECT_EQ(r.x.bx & 7, 1) << "held, call " << i;
        EXPECT_EQ(r.x.cx, 100);
        EXPECT_EQ(r.x.dx, 200);
    }
    pen().Move(120, 210);
    EXPECT_EQ(Mouse(3).x.cx, 120);
    pen().Release();
    EXPECT_EQ(Mouse(3).x.bx, 0);
    // Pressed and lifted between two calls: the switch shows closed once.
    pen().Press(5, 6);
    pen().Release();
    EXPECT_EQ(Mouse(3).x.bx, 1);
    EXPECT_EQ(Mouse(3).x.bx, 0);
}

TEST_F(PenTest, PressDataCountsPressesSinceTheLastCall) {
    pen().Press(10, 20);
    pen().Release();
    pen().Press(30, 40);
    // BX carries the switch number in and the press count out; CX and DX give the place of the
    // latest press, here the second.
    dos::REGS r = Mouse(5, 0);
    EXPECT_EQ(r.x.ax, 1) << "the switch is closed now";
    EXPECT_EQ(r.x.bx, 2);
    EXPECT_EQ(r.x.cx, 30);
    EXPECT_EQ(r.x.dx, 40);
    EXPECT_EQ(Mouse(5, 0).x.bx, 0) << "the count starts again";
    EXPECT_EQ(Mouse(5, 1).x.bx, 0) << "the pen has one switch";
}

TEST_F(PenTest, BiosCallReportsPixelAndCellOfTheMode) {
    struct Case {
        const char* name;
        bool graphicsMode;
        int x, y;
        int row, col;
    };
    const Case cases[] = {
        {"graphics 8x16 cells", true, 639, 479, 29, 79},
        {"graphics origin", true, 0, 0, 0, 0},
        {"text 8x19 cells", false, 100, 200, 10, 12},
        {"text below the 25 rows", false, 3, 477, 25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to text mode, or the text cases would run in the mode the graphics cases set.
        graphics::Reset();
        if (c.graphicsMode) {
            int driver = VGA;
            int mode = VGAHI;
            initgraph(&driver, &mode, "");
            ASSERT_EQ(graphresult(), grOk);
        }
        pen().Press(c.x, c.y);
        dos::REGS r = BiosPen();
        EXPECT_EQ(r.h.ah, 1);
        EXPECT_EQ(r.x.bx, c.x);
        EXPECT_EQ(r.x.cx, c.y);
        EXPECT_EQ(r.h.dh, c.row);
        EXPECT_EQ(r.h.dl, c.col);
        pen().Release();
        // The held pen was already reported, so its release leaves no touch pending.
        EXPECT_EQ(BiosPen().h.ah, 0);
    }
    // A touch between two calls is reported once, where it was.
    pen().Press(50, 60);
    pen().Release();
    dos::REGS r = BiosPen();
    EXPECT_EQ(r.h.ah, 1);
    EXPECT_EQ(r.x.bx, 50);
    EXPECT_EQ(BiosPen().h.ah, 0);
}

TEST_F(PenTest, ReadinessQueryAndALostPen) {
    auto query = [] {
        dos::REGS in{};
        in.h.ah = 0x04;
        in.h.bl = 0x54;  // BX = 0x4654 through its halves
        in.h.bh = 0x46;
        in.x.cx = 0x4744;
        in.x.dx = 0x504E;
        // A separate, zeroed block for the answer: BX = 0 alone could mean that nothing came back,
        // so the CX and DX checks matter too.
        dos::REGS out{};
        dos::int86(0x10, &in, &out);
        return out;
    };
    dos::REGS r = query();
    EXPECT_EQ(r.x.bx, 0) << "ready";
    EXPECT_EQ(r.x.cx, 0x4744);
    EXPECT_EQ(r.x.dx, 0x504E);

    // Pressed before the loss, so the zeros below show that even a held pen disappears.
    pen().Press(10, 10);
    pen().SetLost(true);
    EXPECT_EQ(query().x.bx, 0x4654) << "a lost driver does not answer";
    EXPECT_EQ(Mouse(3).x.bx, 0);
    EXPECT_EQ(BiosPen().h.ah, 0);
    pen().Press(20, 20);
    EXPECT_EQ(Mouse(5, 0).x.bx, 0) << "touches while lost are not seen";
    pen().SetLost(false);
    EXPECT_EQ(query().x.bx, 0);
    pen().Press(30, 30);
    EXPECT_EQ(Mouse(3).x.bx, 1);
}

// Visibility follows a counter that shows cannot raise past visible. Counting visible as 0: reset
// -1, two shows 0, two hides -2, one show -1 and still hidden, the next show 0.
TEST_F(PenTest, CursorIsCountedPlacedAndFollowsThePen) {
    dos::REGS reset = Mouse(0);
    EXPECT_EQ(reset.x.ax, 0xFFFF);
    EXPECT_FALSE(pen().cursorShown());
    Mouse(1);
    EXPECT_TRUE(pen().cursorShown());
    Mouse(1);  // shows do not pile up
    Mouse(2);
    EXPECT_FALSE(pen().cursorShown());
    Mouse(2);
    Mouse(1);
    EXPECT_FALSE(pen().cursorShown()) << "two hides need two shows";
    Mouse(1);
    EXPECT_TRUE(pen().cursorShown());
    dos::REGS place{};
    place.x.ax = 4;
    place.x.cx = 640;
    place.x.dx = 480;
    dos::int86(0x33, &place, &place);
    EXPECT_EQ(pen().cursorX(), 640) << "parked outside the screen";
    EXPECT_EQ(pen().cursorY(), 480);
    // Unlike function 4, a press is clamped to 0..639 by 0..479, so (700, -5) lands on (639, 0).
    pen().Press(700, -5);  // the pen sees only the screen
    EXPECT_EQ(pen().cursorX(), 639);
    EXPECT_EQ(pen().cursorY(), 0);
}

TEST_F(PenTest, AProgramPollingThePenWaitsInMachineTimeForTheTouch) {
    // Seven seconds in microseconds. Staying under 100,000 polls means each poll must advance the
    // clock by more than 70 microseconds on average; the cap of 2,000,000 only ends the loop if
    // the touch never comes.
    m_.After(7'000'000, [this] { pen().Touch(320, 240); });
    long polls = 0;
    while ((Mouse(3).x.bx & 1) == 0 && polls < 2'000'000) {
        ++polls;
    }
    ASSERT_LT(polls, 2'000'000) << "the touch never came";
    EXPECT_GE(m_.Now(), 7'000'000u);
    EXPECT_LT(m_.Now(), 7'100'000u);
    EXPECT_LT(polls, 100'000) << "the polling loop was not taken for a wait";
}

// The voting machine's loop while the pen is held: the switch (function 3), then the press
// count (function 5). Each call keeps its own answer, so the loop is a wait.
TEST_F(PenTest, ALoopOnTwoPenCallsInTurnWaitsInMachineTimeForTheRelease) {
    pen().Press(320, 240);
    m_.After(7'000'000, [this] { pen().Release(); });
    long polls = 0;
    // Function 5 is called only while function 3 reports the switch closed, so the two calls
    // alternate until the release.
    while ((Mouse(3).x.bx & 1) == 1 && Mouse(5, 0).x.ax == 1 && polls < 2'000'000) {
        ++polls;
    }
    ASSERT_LT(polls, 2'000'000) << "the release never came";
    EXPECT_GE(m_.Now(), 7'000'000u);
    EXPECT_LT(polls, 100'000) << "the polling loop was not taken for a wait";
}

TEST_F(PenTest, TheWindowsMouseIsThePen) {
    setenv("SCREEN_WINDOW", "1", 1);
    // SDL's dummy driver lets the window code run without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    graphics::Reset();
    machine::ConnectWindow(m_);
    graphics::SetPen(200, 100, true);  // what the window does on a button press
    EXPECT_TRUE(pen().down());
    EXPECT_EQ(Mouse(3).x.cx, 200);
    graphics::SetPen(210, 105, true);
    EXPECT_EQ(pen().x(), 210);
    graphics::SetPen(210, 105, false);
    EXPECT_FALSE(pen().down());
    // The handlers outlast the test but the machine does not; left in place, a later pen event
    // would reach a destroyed machine.
    graphics::SetPenHandler(nullptr);
    graphics::SetScanHandler(nullptr);
    graphics::SetQuitHandler(nullptr);
    unsetenv("SCREEN_WINDOW");
    graphics::Reset();
}

}  // namespace
