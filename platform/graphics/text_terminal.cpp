// The text screen on a terminal: each cell's character in UTF-8 with its attribute's colours
// as ANSI codes, redrawn when the cells or the cursor changed, at most about 20 times a second.
#include <array>
#include <chrono>
#include <string>

#include "cp437.h"
#include "screenstate.h"

namespace graphics::detail {

namespace {

// What the terminal showed last, compared with the state to decide whether a redraw is needed.
// Until `started` is set, the next drawing clears the terminal first.
struct Shown {
    std::array<std::uint16_t, kTextColumns * kTextRows> cells{};
    int cursorRow = -1;
    int cursorColumn = -1;
    bool started = false;
    std::chrono::steady_clock::time_point at;
};

Shown& Last() {
    static Shown shown;
    return shown;
}

// ANSI colour number (0..7) of a VGA colour's red, green and blue bits.
int Ansi(int vga) {
    // VGA has blue in bit 0 and red in bit 2, ANSI the other way round: 1 becomes 4, 4 becomes 1,
    // and green stays 2.
    return ((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2);
}

// Handles code points below 0x10000, in up to three bytes: 0x2588 becomes E2 96 88.
void Utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// A drawing that comes too soon is dropped, not scheduled; `last` stays as it was, so a later call
// still sees the difference. `now` lifts the time limit but not the test for changes. The terminal
// must be set, as it is not checked here.
void TerminalShow(ScreenState& s, bool now) {
    Shown& last = Last();
    const auto time = std::chrono::steady_clock::now();
    if (!now && last.started && time - last.at < std::chrono::milliseconds(50)) {
        return;
    }
    if (last.started && last.cells == s.cells && last.cursorRow == s.cursorRow &&
        last.cursorColumn == s.cursorColumn) {
        return;
    }
    // Later drawings overwrite from the top left corner without clearing, which avoids flicker.
    std::string out = last.started ? "\x1b[H" : "\x1b[2J\x1b[H";
    int attribute = -1;
    for (int row = 0; row < kTextRows; ++row) {
        for (int col = 0; col < kTextColumns; ++col) {
            const std::uint16_t cell = s.cells[static_cast<std::size_t>(row * kTextColumns + col)];
            const int a = cell >> 8;
            if (a != attribute) {
                attribute = a;
                const int fg = a & 0x0F;
                // Attribute 0x1F gives 97;44, bright white on blue. Bit 7 of the attribute is not
                // shown.
                out += "\x1b[" + std::to_string((fg & 8 ? 90 : 30) + Ansi(fg)) + ";" +
                       std::to_string(40 + Ansi((a >> 4) & 7)) + "m";
            }
            const unsigned char c = static_cast<unsigned char>(cell & 0xFF);
            // Control codes would move the cursor or start a sequence on the terminal, so they
            // show as blanks.
            Utf8(out, c < 32 || c == 127 ? ' ' : Cp437Unicode(c));
        }
        // Colours are reset before the line break so that a background does not spill beyond the
        // row; -1 makes the next row send its colours again.
        out += "\x1b[0m";
        attribute = -1;
        // A line break after the last row could scroll the picture up.
        out += row + 1 < kTextRows ? "\r\n" : "";
    }
    // ANSI positions count from 1. A cursor outside the text screen is hidden.
    if (s.cursorRow >= 0 && s.cursorRow < kTextRows && s.cursorColumn >= 0 &&
        s.cursorColumn < kTextColumns) {
        out += "\x1b[" + std::to_string(s.cursorRow + 1) + ";" +
               std::to_string(s.cursorColumn + 1) + "H\x1b[?25h";
    } else {
        out += "\x1b[?25l";
    }
    std::fputs(out.c_str(), s.terminal);
    std::fflush(s.terminal);
    last.cells = s.cells;
    last.cursorRow = s.cursorRow;
    last.cursorColumn = s.cursorColumn;
    last.started = true;
    last.at = time;
}

// Leaves the terminal with plain colours and a visible cursor. In graphics mode the cells are not
// drawn a last time. Forgetting `last` makes a later start clear the terminal again.
void TerminalStop(ScreenState& s) {
    Shown& last = Last();
    if (s.terminal != nullptr && last.started) {
        if (!s.graphicsMode) {
            TerminalShow(s, true);  // the last state, however soon it came
        }
        std::fputs("\x1b[0m\x1b[?25h\r\n", s.terminal);
        std::fflush(s.terminal);
    }
    last = Shown{};
}

}  // namespace graphics::detail
