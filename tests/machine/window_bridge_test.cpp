// The window as a person uses it with the machine: mouse = light pen, keys = PC keyboard,
// F11 = the alarm box's switch, the title = the alarm box's lines. Through SDL's headless
// video driver.
#include <gmock/gmock.h>
#include <graphics_host.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "host_window.h"
#include "machine.h"
#include "pc.h"
#include "pc_devices.h"
#include "pc_keyboard.h"
#include "wait.h"

#ifdef SCREEN_HAS_WINDOW
#include <SDL.h>
#endif

using machine::AlarmBox;
using machine::Machine;
using machine::MachineScope;

namespace {

#ifdef SCREEN_HAS_WINDOW

void Push(Uint32 type, SDL_Scancode sc = SDL_SCANCODE_UNKNOWN, SDL_Keycode sym = 0, int x = 0,
          int y = 0) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    if (type == SDL_KEYDOWN || type == SDL_KEYUP) {
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// The window's handlers back to none, as before ConnectWindow.
void Disconnect(Machine& m) {
    graphics::SetQuitHandler(nullptr);
    graphics::SetPenHandler(nullptr);
    graphics::SetScanHandler(nullptr);
    m.board().SetSpeakerListener(nullptr);
}

TEST(WindowBridge, MouseIsThePenKeysAreTheKeyboardF11IsTheAlarmSwitch) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SCREEN_WINDOW", "1", 1);
    graphics::Reset();
    Machine m;
    MachineScope scope(m);
    AlarmBox& box =
        m.devices().Fit(std::make_unique<AlarmBox>(m, AlarmBox::Kind::PrinterPort, 0x378));
    machine::ConnectWindow(m);
    graphics::Pump();
    ASSERT_TRUE(graphics::WindowOpen());
    // The program and the PC it runs as, then the alarm box's lines.
    EXPECT_THAT(graphics::WindowTitle(), testing::StartsWith(program_invocation_short_name));
    EXPECT_THAT(graphics::WindowTitle(),
                testing::EndsWith(") - alarm box: line 1 off, line 2 off, voting enabled"));

    Push(SDL_MOUSEBUTTONDOWN, SDL_SCANCODE_UNKNOWN, 0, 300, 200);
    Push(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a);
    Push(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a);
    Push(SDL_KEYDOWN, SDL_SCANCODE_F11, SDLK_F11);
    Push(SDL_KEYUP, SDL_SCANCODE_F11, SDLK_F11);
    graphics::Pump();
    EXPECT_TRUE(m.devices().pen().down());
    EXPECT_EQ(m.devices().pen().x(), 300);
    EXPECT_EQ(dos::getch(), 'a');
    EXPECT_FALSE(box.input());
    EXPECT_THAT(graphics::WindowTitle(),
                testing::EndsWith(") - alarm box: line 1 off, line 2 off, voting disabled"));
    dos::outportb(0x378, 0xFC);
    EXPECT_THAT(graphics::WindowTitle(),
                testing::EndsWith(") - alarm box: line 1 on, line 2 on, voting disabled"));
    Push(SDL_MOUSEBUTTONUP, SDL_SCANCODE_UNKNOWN, 0, 300, 200);
    graphics::Pump();
    EXPECT_FALSE(m.devices().pen().down());

    // The speaker sounds in the window (here SDL's silent audio driver), or nowhere.
    dos::sound(2000);
    EXPECT_EQ(graphics::ToneHz(), 1193182 / (1193182 / 2000));
    dos::nosound();
    EXPECT_EQ(graphics::ToneHz(), 0);

    Disconnect(m);  // so that closing the window does not switch the test's PC off
    Push(SDL_QUIT);
    graphics::Pump();
    graphics::SetWindowTitle("");
    unsetenv("SCREEN_WINDOW");
    graphics::Reset();
}

// A person holds the window's mouse button 300 ms on a machine in real time while the
// program polls the pen: in whatever way it polls, the window's events reach the machine and
// the release arrives.
TEST(WindowBridge, APressHeldInTheWindowIsReleasedWhateverTheProgramPolls) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SCREEN_WINDOW", "1", 1);
    auto mouse = [](unsigned function) {
        dos::REGS r{};
        r.x.ax = static_cast<unsigned short>(function);
        dos::int86(0x33, &r, &r);
        return r;
    };
    struct Case {
        const char* loop;
        std::function<bool()> pressed;  // one pass of the program's loop: the switch closed?
    };
    const Case cases[] = {
        // The voting machine's: the switch, then the count of presses.
        {"functions 3 and 5 in turn",
         [&] {
             const bool down = (mouse(3).x.bx & 1) != 0;
             mouse(5);
             return down;
         }},
        // Timed on the refresh bit, which toggles at every read: never a wait.
        {"function 3 and the refresh bit of port 0x61",
         [&] {
             dos::inportb(0x61);
             return (mouse(3).x.bx & 1) != 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        graphics::Reset();
        machine::MachineConfig config;
        config.clock = machine::ClockMode::Real;
        Machine m(config);
        MachineScope scope(m);
        machine::ConnectWindow(m);
        graphics::Pump();
        ASSERT_TRUE(graphics::WindowOpen());
        std::thread hand([] {
            Push(SDL_MOUSEBUTTONDOWN, SDL_SCANCODE_UNKNOWN, 0, 300, 200);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Push(SDL_MOUSEBUTTONUP, SDL_SCANCODE_UNKNOWN, 0, 300, 200);
        });
        // The program's loop, for at most 5 s of the host's time: the hand is a person's.
        auto within5s = [](const std::function<bool()>& done) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < end) {
                if (done())
                    return true;
            }
            return false;
        };
        long heldPolls = 0;
        const bool pressed = within5s(c.pressed);
        const bool released = pressed && within5s([&] {
                                  ++heldPolls;
                                  return !c.pressed();
                              });
        hand.join();
        EXPECT_TRUE(pressed) << "the press never reached the machine";
        EXPECT_TRUE(released) << "the release never reached the machine";
        EXPECT_GT(heldPolls, 1) << "the pen was not seen held";
        Disconnect(m);
    }
    graphics::SetWindowTitle("");
    unsetenv("SCREEN_WINDOW");
    graphics::Reset();
}

#endif

}  // namespace
