// The window as a person uses it with the machine: mouse = light pen, keys = PC keyboard,
// F11 = the alarm box's switch, the title = the alarm box's lines. Through SDL's headless
// video driver.
#include <graphics_host.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "host_window.h"
#include "machine.h"
#include "pc.h"
#include "pc_devices.h"
#include "pc_keyboard.h"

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
    EXPECT_EQ(graphics::WindowTitle(),
              "Station screen - alarm box: line 1 off, line 2 off, voting enabled");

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
    EXPECT_EQ(graphics::WindowTitle(),
              "Station screen - alarm box: line 1 off, line 2 off, voting disabled");
    dos::outportb(0x378, 0xFC);
    EXPECT_EQ(graphics::WindowTitle(),
              "Station screen - alarm box: line 1 on, line 2 on, voting disabled");
    Push(SDL_MOUSEBUTTONUP, SDL_SCANCODE_UNKNOWN, 0, 300, 200);
    graphics::Pump();
    EXPECT_FALSE(m.devices().pen().down());

    // The speaker sounds in the window (here SDL's silent audio driver), or nowhere.
    dos::sound(2000);
    EXPECT_EQ(graphics::ToneHz(), 1193182 / (1193182 / 2000));
    dos::nosound();
    EXPECT_EQ(graphics::ToneHz(), 0);

    Push(SDL_QUIT);
    graphics::Pump();
    graphics::SetPenHandler(nullptr);
    graphics::SetScanHandler(nullptr);
    m.board().SetSpeakerListener(nullptr);
    graphics::SetWindowTitle("");
    unsetenv("SCREEN_WINDOW");
    graphics::Reset();
}

#endif

}  // namespace
