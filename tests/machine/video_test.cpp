// Text mode as the light-pen test screen uses it: the video BIOS's mode and cursor, the cell
// buffer in video memory (colour or monochrome segment), the pen in text cells, and the screen
// shown as a PNG and on a terminal.
#include <graphics_host.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "machine.h"
#include "pc.h"
#include "pc_devices.h"
#include "pc_keyboard.h"
#include "pngread.h"
#include "scratch.h"

using machine::Machine;
using machine::MachineScope;

namespace {

// Drives an emulated PC's text mode through interrupt 10h and direct writes to video memory, then
// compares the outcome with the cells the graphics library holds. The dos:: calls name no machine:
// the MachineScope beside a Machine makes them reach it. The graphics state is not part of the
// Machine, so the fixture resets it before and after a test. A cell is a 16-bit word, character in
// the low byte and attribute in the high byte, at index row * 80 + column. The terminal test runs
// a second Machine inside a block, because its last output comes when that machine ends.
class VideoTest : public ::testing::Test {
  protected:
    VideoTest() : scope_(m_) { graphics::Reset(); }
    ~VideoTest() override { graphics::Reset(); }

    // Without `out` the returned registers go to the local copy and are lost; pass `out` to read
    // them back.
    static void Bios(unsigned ax, unsigned bx = 0, unsigned dx = 0, dos::REGS* out = nullptr) {
        dos::REGS r{};
        r.x.ax = static_cast<unsigned short>(ax);
        r.x.bx = static_cast<unsigned short>(bx);
        r.x.dx = static_cast<unsigned short>(dx);
        dos::int86(0x10, &r, out ? out : &r);
    }
    // Reads the library's own buffer rather than the PC's memory, so a write through a segment is
    // checked from the other side.
    static std::uint16_t Cell(int row, int col) {
        return graphics::TextCells()[row * graphics::kTextColumns + col];
    }

    // Declared before scope_, which is built on it and has to be destroyed first.
    Machine m_;
    MachineScope scope_;
};

TEST_F(VideoTest, ModeThreeClearsTheScreenAndTheCursorCanHideBelowIt) {
    // A stale 'A', so that the blank 0x0720 found after the mode set proves the clearing.
    graphics::TextCells()[5] = 0x1F41;
    Bios(0x0003);
    EXPECT_FALSE(graphics::GraphicsMode());
    EXPECT_EQ(Cell(0, 5), 0x0720);
    Bios(0x0200, 0, 0x1900);  // row 25, column 0
    // The BIOS data area keeps the cursor with the row in the high byte: 0x1900 is row 25, one
    // below the last visible row, 24.
    EXPECT_EQ(dos::peek(0x40, 0x50), 0x1900u);
    dos::REGS r{};
    Bios(0x0300, 0, 0, &r);
    EXPECT_EQ(r.h.dh, 25);
    EXPECT_EQ(r.h.dl, 0);
    Bios(0x0F00, 0, 0, &r);
    EXPECT_EQ(r.h.al, 3);
    EXPECT_EQ(r.h.ah, 80);
    graphics::TextCells()[7] = 0x1F41;
    Bios(0x0083);  // bit 7: keep the screen
    EXPECT_EQ(Cell(0, 7), 0x1F41);
}

TEST_F(VideoTest, CellsAreInTheSegmentTheEquipmentByteNames) {
    struct Case {
        const char* name;
        bool mono;
        unsigned shown, other;
    };
    const Case cases[] = {{"colour", false, 0xB800, 0xB000}, {"monochrome", true, 0xB000, 0xB800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned equipment = dos::peekb(0x40, 0x10);
        // Bit 4 set means monochrome. It is changed before the mode set, which has to find the new
        // value.
        dos::pokeb(0x40, 0x10,
                   static_cast<unsigned char>(c.mono ? equipment | 0x10 : equipment & ~0x10));
        Bios(0x0003);
        auto screen = dos::MK_FP<std::uint16_t>(c.shown, 0);
        screen[80 * 3 + 4] = 0x7041;
        // Offsets count bytes, two to a cell: 2 * (80 * 24 + 79) = 3998, the last cell of the
        // page.
        dos::poke(c.shown, 2 * (80 * 24 + 79), 0x0700 | 'Z');
        EXPECT_EQ(Cell(3, 4), 0x7041);
        EXPECT_EQ(Cell(24, 79), 0x075A);
        EXPECT_EQ(static_cast<std::uint16_t>(screen[80 * 3 + 4]), 0x7041);
        EXPECT_EQ(dos::peekb(c.other, 2 * (80 * 3 + 4)), 0xFF);
        dos::pokeb(c.other, 0, 'X');
        EXPECT_EQ(Cell(0, 0), 0x0720) << "the other segment is not the screen";
        dos::pokeb(c.shown, 4000, 0x55);  // a further page
        EXPECT_EQ(dos::peekb(c.shown, 4000), 0x55);
        // Both cases run on one machine, so the next starts from the original byte.
        dos::pokeb(0x40, 0x10, static_cast<unsigned char>(equipment));
    }
}

// The light-pen test screen's loop: light cells, the pen blackens those it touches (in the
// text screen's cells of 8x19 pixels), a key ends it; then the screen as a PNG.
TEST_F(VideoTest, PenBlackensTheCellsItTouchesUntilAKey) {
    testsupport::ScratchDir dir;
    Bios(0x0003);
    Bios(0x0200, 0, 0x1900);
    auto screen = dos::MK_FP<std::uint16_t>(0xB800, 0);
    for (int i = 0; i < 2000; ++i) {
        screen[i] = 0x7020;
    }
    // Pixel (83, 97) lies in column 83 / 8 = 10 and row 97 / 19 = 5; the second touch is on the
    // last pixel row of cell (24, 79).
    m_.After(1'000'000, [this] { m_.devices().pen().Touch(8 * 10 + 3, 19 * 5 + 2); });
    m_.After(2'000'000, [this] { m_.devices().pen().Touch(8 * 79, 19 * 24 + 18); });
    m_.After(3'000'000, [this] { m_.keyboard().PressKey('q'); });
    long polls = 0;
    // The cap turns a key that never arrives into a failure instead of an endless loop.
    while (!dos::kbhit() && polls < 1'000'000) {
        dos::REGS r{};
        r.h.ah = 0x04;
        dos::int86(0x10, &r, &r);
        // AH = 1 reports a pen position; the bounds keep the write inside the 2000 cells.
        if (r.h.ah == 1 && r.h.dh < 25 && r.h.dl < 80) {
            screen[80 * r.h.dh + r.h.dl] = 0x0720;
        }
        ++polls;
    }
    ASSERT_LT(polls, 1'000'000);
    EXPECT_EQ(dos::getch(), 'q');
    EXPECT_EQ(Cell(5, 10), 0x0720);
    EXPECT_EQ(Cell(24, 79), 0x0720);
    EXPECT_EQ(Cell(5, 11), 0x7020);

    ASSERT_EQ(graphics::WritePng(dir / "pentest.png"), 0);
    testsupport::RgbImage png;
    ASSERT_TRUE(testsupport::ReadPng(dir / "pentest.png", png));
    EXPECT_EQ(png.At(8 * 11 + 4, 19 * 5 + 9), 0xAAAAAAu) << "a light cell";
    EXPECT_EQ(png.At(8 * 10 + 4, 19 * 5 + 9), 0x000000u) << "a touched cell";
}

TEST_F(VideoTest, TerminalShowsTheTextScreenOnceAProgramSetsTextMode) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        Machine m;
        MachineScope scope(m);
        m.devices().ShowTextOn(out);
        graphics::Pump();
        EXPECT_EQ(std::ftell(out), 0) << "nothing before a text mode";
        Bios(0x0003);
        const char* message = "PRESS ANY KEY";
        for (int i = 0; message[i] != '\0'; ++i) {
            // 3898 = 2 * (80 * 24 + 29), so the message starts in row 24, column 29.
            dos::poke(0xB800, 3898 + 2 * i, 0x7000 | static_cast<unsigned char>(message[i]));
        }
        dos::poke(0xB800, 0, 0x0700 | 0x82);  // é in code page 437
        Bios(0x0200, 0, 0x1900);
    }  // the machine ends: the last screen is drawn, the terminal's colours given back
    std::rewind(out);
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) {
        text.append(buf, n);
    }
    std::fclose(out);
    // Attribute 70h, black on light grey, becomes the terminal's colours 30 and 47.
    EXPECT_NE(text.find("\x1b[30;47mPRESS ANY KEY"), std::string::npos);
    EXPECT_NE(text.find("\xC3\xA9"), std::string::npos) << "UTF-8";
    EXPECT_NE(text.find("\x1b[?25l"), std::string::npos) << "the cursor hidden below row 25";
    // The last 12 characters reset the colours (4), show the cursor again (6) and end the line
    // (2).
    EXPECT_EQ(text.substr(text.size() - 12), "\x1b[0m\x1b[?25h\r\n");
}

}  // namespace
