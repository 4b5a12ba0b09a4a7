// The window's input, driven through SDL's headless video driver.
#include <graphics_host.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef SCREEN_HAS_WINDOW
#include <SDL.h>
#endif

namespace {

#ifdef SCREEN_HAS_WINDOW

// SDL events are built by hand, queued with SDL_PushEvent and picked up by the next
// graphics::Pump. The first test therefore pushes a batch, pumps once, and then compares what the
// key and scan handlers collected and what Pen() reports. It asks for the window through
// SCREEN_WINDOW and removes that setting at the end, while the second test checks that pumping
// without the setting opens nothing.
void PushKey(SDL_Scancode sc, SDL_Keycode sym, Uint32 type = SDL_KEYDOWN) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}

void PushText(const char* utf8) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    // The copy stops one byte short of the buffer, so the zero left by memset still ends a text
    // that is too long.
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
}

void PushButton(Uint32 type, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

TEST(Window, KeysAndPenComeBackFromTheWindow) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SCREEN_WINDOW", "1", 1);
    graphics::Reset();
    std::vector<int> keys;
    std::vector<int> scans;
    graphics::SetKeyHandler([&](int key) { keys.push_back(key); });
    graphics::SetScanHandler([&](int code) { scans.push_back(code); });
    graphics::Pump();
    ASSERT_TRUE(graphics::WindowOpen());

    PushKey(SDL_SCANCODE_A, SDLK_a);
    PushText("a");
    PushKey(SDL_SCANCODE_A, SDLK_a, SDL_KEYUP);
    PushKey(SDL_SCANCODE_E, SDLK_e);
    PushText("\xC3\xA9");  // é typed on a French keyboard
    PushKey(SDL_SCANCODE_F1, SDLK_F1);
    PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN);
    PushButton(SDL_MOUSEBUTTONDOWN, 30, 40);
    graphics::Pump();
    // The high byte is the scan code and the low byte the character, so 0x1E61 is scan code 0x1E
    // with 'a'. The é arrives as two UTF-8 bytes but is reported as 0x82, its PC code page value,
    // and F1 has no character, hence 0x3B00.
    EXPECT_EQ(keys, (std::vector<int>{0x1E61, 0x1282, 0x3B00, 0x1C0D}));
    // A release is the make code plus 0x80, so A gives 0x1E and then 0x9E. The other three keys
    // are pressed without a release.
    EXPECT_EQ(scans, (std::vector<int>{0x1E, 0x9E, 0x12, 0x3B, 0x1C}));
    graphics::PenState pen = graphics::Pen();
    EXPECT_TRUE(pen.down);
    EXPECT_EQ(pen.x, 30);
    EXPECT_EQ(pen.y, 40);
    EXPECT_EQ(pen.presses, 1u);
    PushButton(SDL_MOUSEBUTTONUP, 30, 40);
    graphics::Pump();
    EXPECT_FALSE(graphics::Pen().down);

    // Closing the window without a quit handler leaves the program running.
    SDL_Event quit;
    std::memset(&quit, 0, sizeof quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    graphics::Pump();
    EXPECT_FALSE(graphics::WindowOpen());

    // Both handlers hold references to the local vectors, so they must be removed before the test
    // returns.
    graphics::SetKeyHandler(nullptr);
    graphics::SetScanHandler(nullptr);
    unsetenv("SCREEN_WINDOW");
    graphics::Reset();
}

#endif

TEST(Window, NoWindowUnlessAsked) {
    unsetenv("SCREEN_WINDOW");
    graphics::Pump();
    EXPECT_FALSE(graphics::WindowOpen());
}

}  // namespace
