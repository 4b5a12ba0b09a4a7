// The one screen of the process: frame buffer, BGI settings, recorder and the text screen.
// Internal to the graphics library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics_host.h"
#include "raster.h"
#include "strokefont.h"

namespace graphics::detail {

struct ScreenState {
    Surface frame{kWidth, kHeight};
    bool graphicsMode = false;
    int error = 0;

    int colour = 15;
    int bkColour = 0;
    int fillStyle = 1;
    int fillColour = 15;
    FillPattern userPattern = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int lineStyle = 0;
    unsigned linePattern = 0xFFFF;
    int thickness = 1;
    int writeMode = 0;
    int font = 0;
    int direction = 0;
    int charSize = 1;
    int hjustify = 0;
    int vjustify = 2;
    float userScaleX = 1;
    float userScaleY = 1;
    int viewLeft = 0;
    int viewTop = 0;
    int viewRight = kWidth - 1;
    int viewBottom = kHeight - 1;
    int viewClip = 1;
    int cpX = 0;
    int cpY = 0;
    int arcX = 0, arcY = 0, arcStartX = 0, arcStartY = 0, arcEndX = 0, arcEndY = 0;

    std::vector<TextRecord> texts;
    // Where the records still shown are in `texts`, in order: what covering and drawing over
    // look at, while the recorder keeps thousands.
    std::vector<std::size_t> shownAt;
    std::array<std::uint16_t, kTextColumns * kTextRows> cells{};
    int cursorRow = 0;  // the text cursor
    int cursorColumn = 0;
    std::FILE* terminal = nullptr;  // where the text screen is shown, if anywhere

    PenState pen;
    PenHandler penHandler;
    bool cursorShown = false;
    int cursorX = 0;
    int cursorY = 0;
    KeyHandler keyHandler;
    ScanHandler scanHandler;
    std::function<void()> quitHandler;

    std::string name;    // the window's name: the program's, and the PC it runs as
    std::string detail;  // a device's state, shown after the name
    std::string title;
    int toneHz = 0;
    bool windowClosed = false;  // a person closed the window: it stays closed
    bool dirty = true;          // the shown screen changed since the window last showed it
};

ScreenState& State();

// The stroked font behind a BGI font number, loaded once; null when its data is missing.
const StrokeFont* FontOf(int bgiFont);

// Resets the BGI settings to their defaults (graphdefaults).
void Defaults(ScreenState& s);
// The shown screen as colour indices and the RGB of each index.
void RenderShown(std::vector<std::uint8_t>& pixels, std::array<std::uint32_t, 16>& rgb);
// Called after drawing: lets an open window show the new frame now and then.
void Drew();

// The window back end (window_sdl.cpp, or window_none.cpp when the build has no SDL2).
bool WindowWanted();  // SCREEN_WINDOW=1
bool WindowStart();   // opens it; false when it cannot
void WindowShow(const std::vector<std::uint8_t>& pixels, const std::array<std::uint32_t, 16>& rgb);
void WindowEvents();
void WindowTitle(const std::string& title);
void WindowTone(int hz);

// The text screen on a terminal (text_terminal.cpp): redrawn when it changed (now: even
// when the last drawing was a moment ago).
void TerminalShow(ScreenState& s, bool now = false);
void TerminalStop(ScreenState& s);
bool WindowIsOpen();
void WindowStop();

}  // namespace graphics::detail
