// The host side of the screen: what a test or a person sees of the BGI drawing and of the
// text-mode screen, and the input that comes back from the window.
//
// - Text recorder: every outtext/outtextxy is kept with its anchor, style and colour.
// - PNG export of the shown screen.
// - A window (SDL2, when the build has it) opened when SCREEN_WINDOW=1: it shows the screen
//   while the program runs; its key presses go to the key handler and its mouse button (or a
//   touch) is the pen. Nothing in the window runs on its own: the program's waits call Pump().
// - The 80x25 text-mode screen (cells of character and attribute), shown outside graphics.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace graphics {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
// The text screen is shown in cells of 8x19 pixels: 25 rows fill 475 of the 480 lines.
inline constexpr int kTextCellWidth = 8;
inline constexpr int kTextCellHeight = 19;

// One drawn text. x and y are the anchor in screen pixels (viewport origin added); size is
// the character size as the program set it (sizes above 10 draw as 10). left, top, right
// and bottom bound the text's room in screen pixels: its width, from the top of the capitals
// to the bottom of the descenders.
struct TextRecord {
    int x;
    int y;
    int font;
    int direction;
    int size;
    int hjustify;
    int vjustify;
    int colour;
    std::string text;  // code page 437 bytes, as passed
    int midX = 0;      // the middle of the drawn text, in screen pixels
    int midY = 0;
    // Still on the screen: not drawn over since by a text at the same anchor, nor by a bar,
    // a clear or an erased screen over its middle.
    bool shown = true;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The recorded texts, oldest first (the last 10000 are kept).
const std::vector<TextRecord>& Texts();
void ClearTexts();
// The texts still shown (graphics mode), oldest first; outside graphics mode, the text
// screen's 25 rows.
std::vector<std::string> ShownTexts();
// Whether one of them contains `part`.
bool ShowsText(const std::string& part);

// Colour index (0..15) of a screen pixel of the graphics frame; 0 outside the screen.
int Pixel(int x, int y);
// RGB (0xRRGGBB) in which a colour index is shown; index 0 shows the background colour.
std::uint32_t Rgb(int colour);

// Writes the shown screen (graphics frame, or the text screen outside graphics mode) as an
// indexed-colour PNG file. 0, or -1 when the file cannot be written.
int WritePng(const std::string& hostPath);
// Writes the shown screen to the next free "screen-NNNN.png" in SCREEN_SNAPSHOT_DIR (default
// the current directory); returns 0 or -1. The window's F12 key does the same.
int Snapshot();

// Text-mode screen: 2000 cells, character in the low byte and attribute in the high byte.
std::uint16_t* TextCells();
// Text mode, as the video BIOS sets it: graphics mode off and, with clear, every cell a blank
// in light grey on black.
void SetTextMode(bool clear);
// The text cursor's cell; a cell outside the 80x25 screen hides it.
void SetTextCursor(int row, int column);
// Shows the text screen on a terminal (ANSI colours, UTF-8 characters) while graphics mode is
// off: Pump redraws it when it changed. Null stops and gives the terminal its colours back.
void SetTextTerminal(std::FILE* out);
// True while graphics mode is on (between initgraph and closegraph).
bool GraphicsMode();

// Keys typed in the window. A key press calls the handler with the BIOS key word (PC scan
// code in the high byte, code page 437 character in the low byte, 0 for keys without one),
// as INT 16h returns it; typematic repeats call it again.
using KeyHandler = std::function<void(int key)>;
void SetKeyHandler(KeyHandler handler);
// Raw keyboard codes of the window: PC/AT make codes, break codes with bit 7 set.
using ScanHandler = std::function<void(int code)>;
void SetScanHandler(ScanHandler handler);
// Called when a person closes the window. Without a handler the window closes and the
// program runs on.
void SetQuitHandler(std::function<void()> handler);

// The pen: the window's mouse button or a touch, or a test's script.
struct PenState {
    int x = 0;  // last position while pressed, in screen pixels
    int y = 0;
    bool down = false;
    unsigned presses = 0;  // count of presses since the start
};
PenState Pen();
// Scripted pen, for tests and for the machine's pen model.
void SetPen(int x, int y, bool down);
// Called by SetPen, so whoever models the pen (the machine's light pen) hears the window's
// mouse and touches.
using PenHandler = std::function<void(int x, int y, bool down)>;
void SetPenHandler(PenHandler handler);
// The pen driver's cursor: drawn over the screen in the window only, never into the frame
// or a PNG. A position outside the screen shows nothing.
void SetPenCursor(bool shown, int x, int y);

// Processes the window's events and shows the latest screen. Cheap when there is no window.
void Pump();
// True when a window is open.
bool WindowOpen();
// True when SCREEN_WINDOW asks for a window (whether or not the build can open one).
bool WindowWanted();
// The PC speaker in the window: a square wave at hz, 0 for silence. Heard only where the
// build has SDL2, the host has sound and SCREEN_WINDOW asks for a window; else silent.
void Tone(int hz);
int ToneHz();  // what was last asked for
// What the window's title shows after the screen's name (a device's state); "" for nothing.
void SetWindowTitle(const std::string& detail);
// The screen's name at the head of the title: by default the program's own name.
void SetWindowName(const std::string& name);
std::string WindowTitle();

// Back to the state at program start: text mode, cleared frame and text screen, default
// settings, empty recorder, pen released. Handlers stay. For tests.
void Reset();

}  // namespace graphics
