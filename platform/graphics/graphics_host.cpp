// The host side of the screen: recorder, PNG export, text screen, pen, keys and the window
// loop.
#include "graphics_host.h"

#include <png.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "screenstate.h"

namespace graphics {

namespace detail {

namespace {

// The 16 colours of the VGA's default palette.
constexpr std::uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                        0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                        0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

constexpr int kCellWidth = kTextCellWidth;
constexpr int kCellHeight = kTextCellHeight;

void InitialCells(ScreenState& s) {
    s.cells.fill(0x0720);  // blank, light grey on black
}

// Draws the text screen's cells as pixels.
void RenderText(const ScreenState& s, Surface& out) {
    out.FillSolid(0, 0, kWidth - 1, kHeight - 1, 0);
    // Everything is scaled so that capitals come out 10 pixels high. Without a font the scale is a
    // mere placeholder: the loop still paints cell backgrounds and the cursor, but skips the
    // characters.
    const StrokeFont* font = FontOf(0);
    float scale = font != nullptr ? 10.0f / font->capHeight() : 1;
    for (int row = 0; row < kTextRows; ++row) {
        for (int col = 0; col < kTextColumns; ++col) {
            std::uint16_t cell = s.cells[static_cast<std::size_t>(row * kTextColumns + col)];
            int x0 = col * kCellWidth;
            int y0 = row * kCellHeight;
            int fg = (cell >> 8) & 0x0F;
            // Only three bits go to the background, so bit 15 of a cell has no effect here and
            // backgrounds stay within colours 0 to 7. For instance 0x1E41 is an "A" in colour 14
            // on colour 1, and 0x9E41 draws the same.
            int bg = (cell >> 12) & 0x07;
            out.FillSolid(x0, y0, x0 + kCellWidth - 1, y0 + kCellHeight - 1, bg);
            // A cursor position outside the 80x25 cells matches no pass of the loops, which is how
            // such a position hides it.
            if (row == s.cursorRow && col == s.cursorColumn) {
                out.FillSolid(x0, y0 + 15, x0 + kCellWidth - 1, y0 + 16, fg);
            }
            unsigned char c = static_cast<unsigned char>(cell & 0xFF);
            if (font == nullptr || c == 0 || c == ' ') {
                continue;
            }
            const Glyph& g = font->Of(c);
            // A glyph too wide for its cell is squeezed horizontally only, so its height still
            // matches its neighbours. With scale 0.5, an advance of 20 would take 10 pixels, so sx
            // becomes 0.4 and it fills the 8; an advance of 12 takes 6 and is centred with 1 pixel
            // on each side.
            float sx = g.advance * scale > kCellWidth ? kCellWidth / g.advance : scale;
            float left = static_cast<float>(x0) + (kCellWidth - g.advance * sx) / 2;
            float base = static_cast<float>(y0 + 14);
            for (const Stroke& stroke : g.strokes) {
                for (std::size_t i = 0; i < stroke.size(); ++i) {
                    // The first pass joins the first point to itself, so a stroke of a single
                    // point still draws a dot.
                    const StrokePoint& a = stroke[i == 0 ? 0 : i - 1];
                    const StrokePoint& b = stroke[i];
                    out.Line(static_cast<int>(std::lround(left + a.x * sx)),
                             static_cast<int>(std::lround(base - a.y * scale)),
                             static_cast<int>(std::lround(left + b.x * sx)),
                             static_cast<int>(std::lround(base - b.y * scale)), fg);
                }
            }
        }
    }
}

std::chrono::steady_clock::time_point lastShown;
// Set when the window could not be started, so that later calls to Pump and Drew do not try again;
// Reset clears it.
bool windowFailed = false;
int windowWanted = -1;  // SCREEN_WINDOW, read once

// The answer is kept after the first call, since Drew may ask on every drawing step; -1 means not
// asked yet, and Reset puts that back.
bool Wanted() {
    if (windowWanted < 0) {
        windowWanted = WindowWanted() ? 1 : 0;
    }
    return windowWanted == 1;
}

// The pen cursor: a small cross, white over dark pixels and black over white ones.
void DrawCursor(const ScreenState& s, std::vector<std::uint8_t>& pixels) {
    if (!s.cursorShown) {
        return;
    }
    for (int d = -5; d <= 5; ++d) {
        const int points[2][2] = {{s.cursorX + d, s.cursorY}, {s.cursorX, s.cursorY + d}};
        for (const auto& p : points) {
            if (d == 0 || p[0] < 0 || p[0] >= kWidth || p[1] < 0 || p[1] >= kHeight) {
                continue;
            }
            std::uint8_t& px = pixels[static_cast<std::size_t>(p[1] * kWidth + p[0])];
            px = px == 15 ? 0 : 15;
        }
    }
}

// The window shows at most about 60 frames a second.
bool FrameDue() {
    return std::chrono::steady_clock::now() - lastShown >= std::chrono::milliseconds(16);
}

}  // namespace

// Created on first use and never freed, so references to it stay valid until the process ends,
// even in destructors that run at exit.
ScreenState& State() {
    static ScreenState* state = [] {
        auto* s = new ScreenState;
        InitialCells(*s);
        return s;
    }();
    return *state;
}

// Resets settings only: the mode, the frame, its clip and the recorded texts are untouched, so
// Reset handles those itself. The numbers are BGI constants, for example vjustify 2 is TOP_TEXT
// and writeMode 0 is COPY_PUT.
void Defaults(ScreenState& s) {
    s.colour = 15;
    s.bkColour = 0;
    s.fillStyle = 1;
    s.fillColour = 15;
    s.lineStyle = 0;
    s.linePattern = 0xFFFF;
    s.thickness = 1;
    s.writeMode = 0;
    s.font = 0;
    s.direction = 0;
    s.charSize = 1;
    s.hjustify = 0;
    s.vjustify = 2;
    s.userScaleX = 1;
    s.userScaleY = 1;
    s.viewLeft = 0;
    s.viewTop = 0;
    s.viewRight = kWidth - 1;
    s.viewBottom = kHeight - 1;
    s.viewClip = 1;
    s.cpX = 0;
    s.cpY = 0;
}

// Gives colour indices plus the palette to show them with. A background colour changes only entry
// 0 of that palette: with bkColour 1, pixels of value 0 stay 0 but appear as 0x0000AA. The text
// screen keeps black there.
void RenderShown(std::vector<std::uint8_t>& pixels, std::array<std::uint32_t, 16>& rgb) {
    ScreenState& s = State();
    for (int i = 0; i < 16; ++i) {
        rgb[static_cast<std::size_t>(i)] = kPalette[i];
    }
    if (s.graphicsMode) {
        rgb[0] = kPalette[s.bkColour & 0x0F];
        pixels.assign(s.frame.pixels(), s.frame.pixels() + kWidth * kHeight);
    } else {
        static Surface text(kWidth, kHeight);
        RenderText(s, text);
        pixels.assign(text.pixels(), text.pixels() + kWidth * kHeight);
    }
}

// Marks the screen changed and, at most once per frame interval, pumps the window so that long
// drawing without waits still shows. The first test returns before the clock is read when no
// window can appear. Pump also processes events, so input handlers may run before the caller has
// returned.
void Drew() {
    ScreenState& s = State();
    s.dirty = true;
    if (!WindowIsOpen() && (windowFailed || s.windowClosed || !Wanted())) {
        return;
    }
    if (FrameDue()) {
        Pump();
    }
}

}  // namespace detail

using detail::ScreenState;
using detail::State;

const std::vector<TextRecord>& Texts() {
    return State().texts;
}

// shownAt holds indices into texts, so the two must be emptied together; a leftover index would
// point past the end.
void ClearTexts() {
    State().texts.clear();
    State().shownAt.clear();
}

std::vector<std::string> ShownTexts() {
    ScreenState& s = State();
    std::vector<std::string> shown;
    if (s.graphicsMode) {
        for (std::size_t i : s.shownAt) {
            shown.push_back(s.texts[i].text);
        }
        return shown;
    }
    for (int row = 0; row < kTextRows; ++row) {
        std::string line;
        for (int col = 0; col < kTextColumns; ++col) {
            const char c = static_cast<char>(
                s.cells[static_cast<std::size_t>(row * kTextColumns + col)] & 0xFF);
            // Zero bytes become spaces, so each row is exactly 80 characters and contains no
            // embedded terminator.
            line += c == 0 ? ' ' : c;
        }
        shown.push_back(line);
    }
    return shown;
}

// The match must lie within one recorded text or one row; words that continue on the next row are
// not joined.
bool ShowsText(const std::string& part) {
    ScreenState& s = State();
    if (s.graphicsMode) {
        for (std::size_t i : s.shownAt) {
            if (s.texts[i].text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    for (const std::string& row : ShownTexts()) {
        if (row.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

int Pixel(int x, int y) {
    return State().frame.Get(x, y);
}

// Only the low four bits count, so 16 is treated as 0 and then, in graphics mode, as the
// background colour.
std::uint32_t Rgb(int colour) {
    ScreenState& s = State();
    int c = colour & 0x0F;
    if (c == 0 && s.graphicsMode) {
        c = s.bkColour & 0x0F;
    }
    return detail::kPalette[c];
}

int WritePng(const std::string& hostPath) {
    std::vector<std::uint8_t> pixels;
    std::array<std::uint32_t, 16> rgb{};
    detail::RenderShown(pixels, rgb);
    std::FILE* f = std::fopen(hostPath.c_str(), "wb");
    if (f == nullptr) {
        return -1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero and drops
    // the partial file. The null test must come first: info is null whenever png is, so png_jmpbuf
    // is never applied to a null pointer.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(hostPath.c_str());
        return -1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, kWidth, kHeight, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        palette[i].red = static_cast<png_byte>(rgb[static_cast<std::size_t>(i)] >> 16);
        palette[i].green = static_cast<png_byte>(rgb[static_cast<std::size_t>(i)] >> 8);
        palette[i].blue = static_cast<png_byte>(rgb[static_cast<std::size_t>(i)]);
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    // Four bits per pixel put two pixels in a byte, the left one in the high half: colours 15 and
    // 1 give 0xF1. The width is even, so i + 1 stays in the same row.
    std::vector<png_byte> row(kWidth / 2);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; x += 2) {
            std::size_t i = static_cast<std::size_t>(y * kWidth + x);
            row[static_cast<std::size_t>(x / 2)] =
                static_cast<png_byte>((pixels[i] << 4) | (pixels[i + 1] & 0x0F));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a write that fails only now, such as on a full disk, is
    // still reported.
    return std::fclose(f) == 0 ? 0 : -1;
}

// Takes the lowest unused number, so gaps are filled: with 0001 and 0003 present it writes 0002.
// Once all 9999 names are taken it returns -1.
int Snapshot() {
    const char* dir = std::getenv("SCREEN_SNAPSHOT_DIR");
    std::filesystem::path base = dir != nullptr && *dir != '\0' ? dir : ".";
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "screen-%04d.png", n);
        std::filesystem::path path = base / name;
        std::error_code ec;
        // With an error code, exists returns false instead of throwing, so an unreadable directory
        // ends in WritePng's own result.
        if (!std::filesystem::exists(path, ec)) {
            return WritePng(path.string());
        }
    }
    return -1;
}

// The cell at row r, column c is at index r * 80 + c. The flag covers this call only; writes made
// later through a kept pointer set nothing.
std::uint16_t* TextCells() {
    State().dirty = true;
    return State().cells.data();
}

bool GraphicsMode() {
    return State().graphicsMode;
}

// The frame, the recorded texts and the text cursor's cell are left as they were, with or without
// clear.
void SetTextMode(bool clear) {
    ScreenState& s = State();
    s.graphicsMode = false;
    if (clear) {
        detail::InitialCells(s);
    }
    s.dirty = true;
    detail::Drew();
}

void SetTextCursor(int row, int column) {
    ScreenState& s = State();
    s.cursorRow = row;
    s.cursorColumn = column;
    s.dirty = true;
}

void SetTextTerminal(std::FILE* out) {
    ScreenState& s = State();
    if (out == nullptr) {
        // Runs while s.terminal still holds the old stream. The stream is not closed here and
        // stays the caller's.
        detail::TerminalStop(s);
    }
    s.terminal = out;
}

void SetKeyHandler(KeyHandler handler) {
    State().keyHandler = std::move(handler);
}

void SetScanHandler(ScanHandler handler) {
    State().scanHandler = std::move(handler);
}

void SetQuitHandler(std::function<void()> handler) {
    State().quitHandler = std::move(handler);
}

PenState Pen() {
    return State().pen;
}

// Only a change from up to down counts as a press; further calls with down set are moves. After
// (10,10,down), (12,10,down) and (50,50,up), presses has risen by 1 and the stored position is
// 12,10, while the handler was called three times, the last with 50,50. The state is updated
// first, so Pen() inside the handler gives the new values.
void SetPen(int x, int y, bool down) {
    PenState& pen = State().pen;
    if (down && !pen.down) {
        ++pen.presses;
    }
    if (down) {
        pen.x = x;
        pen.y = y;
    }
    pen.down = down;
    if (State().penHandler) {
        State().penHandler(x, y, down);
    }
}

void SetPenHandler(PenHandler handler) {
    State().penHandler = std::move(handler);
}

// Asks for a redraw only if the visible result may differ, so repeating a position or moving a
// hidden cursor costs no frame.
void SetPenCursor(bool shown, int x, int y) {
    ScreenState& s = State();
    if (s.cursorShown != shown || (shown && (s.cursorX != x || s.cursorY != y))) {
        s.dirty = true;
    }
    s.cursorShown = shown;
    s.cursorX = x;
    s.cursorY = y;
}

// The terminal is served first because it works without any window. A wanted window is opened here
// on demand, and a failed start or a closed window ends the attempts until Reset.
void Pump() {
    ScreenState& s = State();
    if (s.terminal != nullptr && !s.graphicsMode) {
        detail::TerminalShow(s);
    }
    if (!detail::WindowIsOpen()) {
        if (detail::windowFailed || s.windowClosed || !detail::Wanted()) {
            return;
        }
        if (!detail::WindowStart()) {
            detail::windowFailed = true;
            return;
        }
        // A new window has shown nothing yet, so the current screen counts as changed.
        s.dirty = true;
    }
    // Events may close the window, which is why the test below asks again whether it is open.
    detail::WindowEvents();
    // The text screen is written through its cell pointer, so it is shown again every frame.
    if ((s.dirty || !s.graphicsMode) && detail::WindowIsOpen() && detail::FrameDue()) {
        std::vector<std::uint8_t> pixels;
        std::array<std::uint32_t, 16> rgb{};
        detail::RenderShown(pixels, rgb);
        detail::DrawCursor(s, pixels);
        detail::WindowShow(pixels, rgb);
        // Cleared only after a frame was really shown; a change that arrives before the next frame
        // is due keeps its flag for a later call.
        s.dirty = false;
        detail::lastShown = std::chrono::steady_clock::now();
    }
}

bool WindowOpen() {
    return detail::WindowIsOpen();
}

bool WindowWanted() {
    return detail::Wanted();
}

void Tone(int hz) {
    ScreenState& s = State();
    // Stored even when no window is wanted, so ToneHz reports the request on a silent run too.
    s.toneHz = hz;
    if (detail::Wanted()) {
        detail::WindowTone(hz);
    }
}

int ToneHz() {
    return State().toneHz;
}

namespace {

// With name "urne" and detail "ready" the title is "urne - ready". It is kept in the state as
// well, so WindowTitle can answer from there.
void ShowTitle(ScreenState& s) {
    const std::string name = s.name.empty() ? program_invocation_short_name : s.name;
    s.title = s.detail.empty() ? name : name + " - " + s.detail;
    detail::WindowTitle(s.title);
}

}  // namespace

void SetWindowTitle(const std::string& detail) {
    ScreenState& s = State();
    s.detail = detail;
    ShowTitle(s);
}

void SetWindowName(const std::string& name) {
    ScreenState& s = State();
    s.name = name;
    ShowTitle(s);
}

std::string WindowTitle() {
    ScreenState& s = State();
    // Empty until a name or detail has been set, so the default title is built on the first
    // request.
    if (s.title.empty()) {
        ShowTitle(s);
    }
    return s.title;
}

// An open window, its title, the tone and the terminal stream are left alone.
void Reset() {
    ScreenState& s = State();
    s.graphicsMode = false;
    s.error = 0;
    detail::Defaults(s);
    // The clip comes off before the fill, so a viewport left from earlier drawing cannot limit the
    // clearing.
    s.frame.ResetClip();
    s.frame.FillSolid(0, 0, kWidth - 1, kHeight - 1, 0);
    s.texts.clear();
    s.shownAt.clear();
    detail::InitialCells(s);
    s.cursorRow = 0;
    s.cursorColumn = 0;
    s.pen = PenState{};
    s.cursorShown = false;
    s.windowClosed = false;
    s.dirty = true;
    // Makes the next Wanted() ask afresh, so a test can change SCREEN_WINDOW between runs.
    detail::windowWanted = -1;
    detail::windowFailed = false;
}

}  // namespace graphics
