/*
 * Draws through the BGI calls and checks the outcome through the graphics:: host functions: frame
 * pixels, recorded texts, a PNG file or the pen's state. Pixel checks often use Ink, which reduces
 * an area to a bounding box and a count, so no reference picture is needed. The library's state is
 * global, so the Bgi fixture resets it and opens VGA mode before a test and resets it afterwards,
 * while the plain TESTs call Reset themselves. Host functions take screen coordinates, BGI calls
 * viewport ones.
 */
#include <graphics.h>
#include <graphics_host.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pngread.h"
#include "scratch.h"

namespace {

// An empty box keeps its start values, left 10000 and right -1, so its edges mean nothing until
// count is above 0; the starts lie outside the 640 by 480 frame so that the first pixel found
// replaces all four.
struct Box {
    int left = 10000;
    int top = 10000;
    int right = -1;
    int bottom = -1;
    int count = 0;
};

// Pixels of one colour inside a rectangle (inclusive), with their bounding box.
Box Ink(int x1, int y1, int x2, int y2, int colour) {
    Box b;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (graphics::Pixel(x, y) == colour) {
                ++b.count;
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
        }
    }
    return b;
}

class Bgi : public ::testing::Test {
  protected:
    // Reset comes first so that nothing an earlier test left behind counts. A failed ASSERT here
    // makes GoogleTest skip the test body, so the tests may rely on an open 640 by 480 screen.
    void SetUp() override {
        graphics::Reset();
        int driver = VGA;
        int mode = VGAHI;
        registerbgidriver(EGAVGA_driver);
        ASSERT_EQ(registerbgifont(small_font), SMALL_FONT);
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), grOk);
    }
    void TearDown() override { graphics::Reset(); }
};

TEST(BgiSetUp, DrawingOutsideGraphicsModeDoesNothing) {
    graphics::Reset();
    setfillstyle(SOLID_FILL, WHITE);
    bar(0, 0, 10, 10);
    EXPECT_EQ(graphics::Pixel(5, 5), 0);
    EXPECT_EQ(graphresult(), grNoInitGraph);
    EXPECT_EQ(graphresult(), grOk);  // read once, then cleared

    int driver = EGA;
    // VGAHI is mode 2, and the EGA driver has modes 0 and 1 only, so the pair is refused; the
    // error comes back through the driver variable.
    int mode = VGAHI;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(driver, grInvalidDriver);
    EXPECT_FALSE(graphics::GraphicsMode());
    EXPECT_STREQ(grapherrormsg(grFontNotFound), "Font file not found");
}

TEST_F(Bgi, BarsRectanglesAndLinesCoverTheirInclusiveCorners) {
    EXPECT_EQ(getmaxx(), 639);
    EXPECT_EQ(getmaxy(), 479);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(10, 20, 30, 40);
    Box b = Ink(0, 0, 100, 100, DARKGRAY);
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.top, 20);
    EXPECT_EQ(b.right, 30);
    EXPECT_EQ(b.bottom, 40);
    EXPECT_EQ(b.count, 21 * 21);

    setcolor(WHITE);
    rectangle(50, 50, 60, 55);
    // Top and bottom are 11 pixels each (50 to 60); the sides add only rows 51 to 54, 4 each,
    // since the corners are already counted: 22 + 8 = 30.
    EXPECT_EQ(Ink(40, 40, 70, 70, WHITE).count, 2 * 11 + 2 * 4);
    EXPECT_EQ(graphics::Pixel(55, 52), 0);

    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    setcolor(LIGHTGRAY);
    line(100, 100, 200, 100);
    EXPECT_EQ(Ink(90, 90, 210, 110, LIGHTGRAY).count, 3 * 101);
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    // Sixteen pixels, 100 to 115, hold the 16-bit pattern exactly once, so half of them are lit.
    // This row lies outside the area of the thick line in the same colour, which would otherwise
    // be counted.
    line(100, 200, 115, 200);
    EXPECT_EQ(Ink(90, 195, 120, 205, LIGHTGRAY).count, 8);  // 0xCCCC: two on, two off
}

TEST_F(Bgi, ViewportMovesTheOriginAndClips) {
    setviewport(100, 100, 199, 149, 1);
    setfillstyle(SOLID_FILL, WHITE);
    // Relative to the viewport this is screen 50 to 600 in both directions, well past each edge,
    // so what remains is the clip rectangle itself, 100 to 199 by 100 to 149.
    bar(-50, -50, 500, 500);
    Box b = Ink(0, 0, 639, 479, WHITE);
    EXPECT_EQ(b.left, 100);
    EXPECT_EQ(b.top, 100);
    EXPECT_EQ(b.right, 199);
    EXPECT_EQ(b.bottom, 149);
    putpixel(0, 0, RED);
    EXPECT_EQ(graphics::Pixel(100, 100), RED);
    EXPECT_EQ(getpixel(0, 0), static_cast<unsigned>(RED));
    clearviewport();
    EXPECT_EQ(Ink(0, 0, 639, 479, WHITE).count, 0);
}

TEST_F(Bgi, PiesliceFillsOnlyItsAnglesAndFloodFillStopsAtTheBorder) {
    // pieslice outlines in the drawing colour; black keeps that outline out of the white fill, so
    // the probes see the fill alone.
    setcolor(BLACK);
    setfillstyle(SOLID_FILL, WHITE);
    pieslice(100, 100, 90, 270, 20);  // the left half disc
    EXPECT_EQ(graphics::Pixel(90, 100), WHITE);
    EXPECT_EQ(graphics::Pixel(110, 100), 0);
    EXPECT_EQ(graphics::Pixel(100, 79), 0);

    setcolor(WHITE);
    rectangle(200, 200, 240, 220);
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    floodfill(220, 210, WHITE);
    // Inside the border lie x 201 to 239 and y 201 to 219, 39 by 19 = 741 pixels. The same count
    // over the wider area next shows that no fill leaked through the border.
    EXPECT_EQ(Ink(201, 201, 239, 219, LIGHTGRAY).count, 39 * 19);
    EXPECT_EQ(Ink(190, 190, 250, 230, LIGHTGRAY).count, 39 * 19);

    setcolor(LIGHTGRAY);
    circle(400, 300, 10);
    EXPECT_EQ(graphics::Pixel(410, 300), LIGHTGRAY);
    EXPECT_EQ(graphics::Pixel(400, 290), LIGHTGRAY);
    EXPECT_EQ(graphics::Pixel(400, 300), 0);
}

TEST_F(Bgi, TextIsRecordedAndJustifiedAroundItsAnchor) {
    // The origin (10, 20) is added to each anchor: outtextxy(300, 50) must land at screen (310,
    // 70), and the record of the second case, drawn at y 110, must say (310, 130).
    setviewport(10, 20, 639, 479, 1);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    setcolor(WHITE);
    graphics::ClearTexts();
    struct Case {
        int h;
        int v;
    };
    const Case cases[] = {
        {LEFT_TEXT, TOP_TEXT}, {CENTER_TEXT, CENTER_TEXT}, {RIGHT_TEXT, BOTTOM_TEXT}};
    int y = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE("justify " + std::to_string(c.h) + " " + std::to_string(c.v));
        settextjustify(c.h, c.v);
        outtextxy(300, y, "HHHH");
        // The band reaches 25 rows either side of the anchor. Anchors are 60 rows apart, so the
        // bands (45 to 95, 105 to 155, 165 to 215) never overlap and each sees one text only.
        Box b = Ink(0, y + 20 - 25, 639, y + 20 + 25, WHITE);
        int w = textwidth("HHHH");
        int cap = b.bottom - b.top;
        ASSERT_GT(b.count, 0);
        if (c.h == LEFT_TEXT) {
            EXPECT_NEAR(b.left, 310, 2);
            EXPECT_NEAR(b.top, y + 20, 1);  // capitals hang from the anchor
        } else if (c.h == CENTER_TEXT) {
            EXPECT_NEAR((b.left + b.right) / 2.0, 310, 1.5);
            EXPECT_NEAR((b.top + b.bottom) / 2.0, y + 20, 1);
        } else {
            EXPECT_NEAR(b.right, 310, 2);
            EXPECT_LT(b.bottom, y + 20);  // the descenders' room stays below
        }
        EXPECT_GE(w, b.right - b.left);
        EXPECT_GE(cap, 5);
        EXPECT_LE(cap, 8);
        y += 60;
    }
    ASSERT_EQ(graphics::Texts().size(), 3u);
    const graphics::TextRecord& r = graphics::Texts()[1];
    EXPECT_EQ(r.x, 310);
    EXPECT_EQ(r.y, 130);
    EXPECT_EQ(r.font, SMALL_FONT);
    EXPECT_EQ(r.size, 4);
    EXPECT_EQ(r.hjustify, CENTER_TEXT);
    EXPECT_EQ(r.vjustify, CENTER_TEXT);
    EXPECT_EQ(r.colour, WHITE);
    EXPECT_EQ(r.text, "HHHH");
}

TEST_F(Bgi, ShownTextsAreThoseNotDrawnOver) {
    settextjustify(CENTER_TEXT, CENTER_TEXT);
    outtextxy(100, 50, "zone A");
    outtextxy(300, 50, "zone B");
    outtextxy(500, 50, "zone C");
    settextjustify(LEFT_TEXT, TOP_TEXT);
    outtextxy(10, 400, "footer");
    EXPECT_EQ(graphics::ShownTexts(),
              (std::vector<std::string>{"zone A", "zone B", "zone C", "footer"}));
    setfillstyle(SOLID_FILL, BLUE);
    bar(80, 40, 120, 60);  // over zone A's middle
    settextjustify(CENTER_TEXT, CENTER_TEXT);
    outtextxy(300, 50, "zone B again");  // at zone B's anchor
    // Limits the next bar to rows 0 to 100, where it hides zone C and the rewritten zone B; the
    // footer at row 400 is out of its reach.
    setviewport(0, 0, 639, 100, 1);
    bar(0, 0, 639, 479);  // clipped to the viewport: the footer stays
    EXPECT_EQ(graphics::ShownTexts(), std::vector<std::string>{"footer"});
    setviewport(0, 0, 639, 479, 1);
    outtextxy(300, 50, "new");
    cleardevice();
    EXPECT_TRUE(graphics::ShownTexts().empty());
    // The four first texts, "zone B again" and "new" make six: covering or clearing a text drops
    // it from ShownTexts but not from Texts, which ClearTexts empties.
    EXPECT_EQ(graphics::Texts().size(), 6u) << "the recorder keeps them all";
}

TEST_F(Bgi, TextSizesScaleAsTheBgiTable) {
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    int w4 = textwidth("Total");
    int h4 = textheight("Total");
    settextstyle(SMALL_FONT, HORIZ_DIR, 6);
    // Multiplying before dividing keeps the ratio in integer arithmetic: a bare 5 / 3 would be 1.
    // The tolerance of 1 takes up the rounding.
    EXPECT_NEAR(textwidth("Total"), w4 * 5 / 3, 1);
    EXPECT_NEAR(textheight("Total"), h4 * 5 / 3, 1);
    settextstyle(SMALL_FONT, HORIZ_DIR, 13);  // above 10 draws as 10
    int w13 = textwidth("Total");
    settextstyle(SMALL_FONT, HORIZ_DIR, 10);
    EXPECT_EQ(textwidth("Total"), w13);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
    // The default font is an 8 by 8 bitmap, so at size 2 three letters take 3 * 8 * 2 = 48 columns
    // and 16 rows.
    EXPECT_EQ(textwidth("abc"), 48);
    EXPECT_EQ(textheight("abc"), 16);
}

// The voting machine's texts: the small font at sizes 4 to 13, each justification; the
// recorder keeps the size asked for and the room the text took, which holds the ink of
// capitals and digits (accents and dots may rise above it).
TEST_F(Bgi, SmallFontSizes4To13AreRecordedWithTheirRoom) {
    struct Just {
        int h, v;
    };
    const Just justs[] = {{LEFT_TEXT, TOP_TEXT},
                          {CENTER_TEXT, CENTER_TEXT},
                          {RIGHT_TEXT, BOTTOM_TEXT},
                          {CENTER_TEXT, TOP_TEXT},
                          {CENTER_TEXT, BOTTOM_TEXT}};
    setcolor(WHITE);
    // Width at the size before, taken from the centred case only, so that each size is compared
    // once. It must grow up to size 10 and stay put for 11, 12 and 13.
    int lastWidth = 0;
    for (int size = 4; size <= 13; ++size) {
        for (const Just& j : justs) {
            SCOPED_TRACE("size " + std::to_string(size) + " h " + std::to_string(j.h) + " v " +
                         std::to_string(j.v));
            cleardevice();
            graphics::ClearTexts();
            settextstyle(SMALL_FONT, HORIZ_DIR, size);
            settextjustify(j.h, j.v);
            outtextxy(320, 240, "BONJOUR 42");
            ASSERT_EQ(graphics::Texts().size(), 1u);
            const graphics::TextRecord& r = graphics::Texts()[0];
            EXPECT_EQ(r.size, size);
            EXPECT_NEAR(r.right - r.left, textwidth("BONJOUR 42"), 1);
            EXPECT_NEAR(r.bottom - r.top, textheight("BONJOUR 42"), 1);
            Box ink = Ink(0, 0, 639, 479, WHITE);
            ASSERT_GT(ink.count, 0);
            EXPECT_GE(ink.left, r.left - 1);
            EXPECT_LE(ink.right, r.right + 1);
            EXPECT_GE(ink.top, r.top - 1);
            EXPECT_LE(ink.bottom, r.bottom + 1);
            if (j.h == CENTER_TEXT && j.v == CENTER_TEXT) {
                EXPECT_NEAR((r.left + r.right) / 2.0, 320, 1);
                if (size <= 10) {
                    EXPECT_GT(r.right - r.left, lastWidth);
                } else {
                    EXPECT_EQ(r.right - r.left, lastWidth) << "above 10 draws as 10";
                }
                lastWidth = r.right - r.left;
            }
        }
    }
    textsettingstype t;
    gettextsettings(&t);
    EXPECT_EQ(t.charsize, 13);
}

// Each accented letter of code page 437 draws its base letter and, beside it, a mark: the
// accent above (or the cedilla below) where the base letter has no ink.
TEST_F(Bgi, CodePage437LettersComposeBaseAndAccent) {
    struct Case {
        unsigned char code;
        char base;
        bool below;  // cedilla
    };
    const Case cases[] = {
        {0x82, 'e', false}, {0x8A, 'e', false}, {0x88, 'e', false}, {0x89, 'e', false},
        {0x85, 'a', false}, {0x83, 'a', false}, {0x84, 'a', false}, {0x86, 'a', false},
        {0x81, 'u', false}, {0x96, 'u', false}, {0x97, 'u', false}, {0x93, 'o', false},
        {0x94, 'o', false}, {0x8B, 'i', false}, {0x8C, 'i', false}, {0xA4, 'n', false},
        {0x8E, 'A', false}, {0x99, 'O', false}, {0x9A, 'U', false}, {0x90, 'E', false},
        {0x87, 'c', true},  {0x80, 'C', true},
    };
    settextstyle(SMALL_FONT, HORIZ_DIR, 6);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    setcolor(WHITE);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        cleardevice();
        char base[2] = {c.base, '\0'};
        char accented[2] = {static_cast<char>(c.code), '\0'};
        outtextxy(100, 100, base);
        Box plain = Ink(80, 50, 140, 120, WHITE);
        cleardevice();
        outtextxy(100, 100, accented);
        Box composed = Ink(80, 50, 140, 120, WHITE);
        ASSERT_GT(plain.count, 0);
        EXPECT_GT(composed.count, plain.count / 2);
        if (c.below) {
            EXPECT_GT(composed.bottom, plain.bottom);
        } else if (c.base == 'i') {
            // The accent takes the place of the dot, and is wider.
            EXPECT_LE(composed.top, plain.top + 1);
            EXPECT_GT(composed.right - composed.left, plain.right - plain.left);
        } else {
            EXPECT_LT(composed.top, plain.top - 1);
        }
        // The mark adds no width, so accented and plain captions are spaced alike.
        EXPECT_EQ(textwidth(accented), textwidth(base));
    }
    // Bytes without a drawing show a question mark rather than nothing.
    cleardevice();
    outtextxy(100, 100, "\xB3");
    EXPECT_GT(Ink(80, 50, 140, 120, WHITE).count, 0);
}

TEST_F(Bgi, PngHoldsTheFrameInThePaletteColours) {
    testsupport::ScratchDir dir;
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(0, 0, 319, 479);
    setfillstyle(SOLID_FILL, WHITE);
    bar(320, 0, 639, 239);
    putpixel(639, 479, LIGHTGRAY);
    setbkcolor(BLUE);  // pixel value 0 now shows blue
    ASSERT_EQ(graphics::WritePng(dir / "frame.png"), 0);
    testsupport::RgbImage img;
    ASSERT_TRUE(testsupport::ReadPng(dir / "frame.png", img));
    EXPECT_EQ(img.width, 640);
    EXPECT_EQ(img.height, 480);
    EXPECT_EQ(img.At(0, 0), 0x555555u);
    EXPECT_EQ(img.At(319, 479), 0x555555u);
    EXPECT_EQ(img.At(320, 0), 0xFFFFFFu);
    EXPECT_EQ(img.At(400, 300), 0x0000AAu);
    EXPECT_EQ(img.At(639, 479), 0xAAAAAAu);
    EXPECT_EQ(graphics::WritePng(dir / "missing/frame.png"), -1);
}

TEST(TextScreen, CellsShowOutsideGraphicsMode) {
    graphics::Reset();
    testsupport::ScratchDir dir;
    std::uint16_t* cells = graphics::TextCells();
    cells[0] = 0x7020;         // a light-grey blank at the top left
    // Index 81 is 80 columns times row 1, plus column 1. The high byte is the attribute (0F, white
    // on black), the low byte the character.
    cells[81] = 0x0F00 | 'A';  // a white A at row 1, column 1
    ASSERT_EQ(graphics::WritePng(dir / "text.png"), 0);
    testsupport::RgbImage img;
    ASSERT_TRUE(testsupport::ReadPng(dir / "text.png", img));
    EXPECT_EQ(img.At(3, 9), 0xAAAAAAu);
    EXPECT_EQ(img.At(12, 9), 0x000000u);
    int white = 0;
    // Looks at the cell's own pixels, x 8 to 15 and y 19 to 37. More than 5 is enough to prove a
    // glyph without fixing its shape.
    for (int y = 19; y < 38; ++y) {
        for (int x = 8; x < 16; ++x) {
            white += img.At(x, y) == 0xFFFFFFu ? 1 : 0;
        }
    }
    EXPECT_GT(white, 5);
    EXPECT_EQ(graphics::ShownTexts()[1].substr(0, 2), " A") << "rows of the text screen";
    graphics::Reset();
}

TEST(Pen, ScriptedPressesCountAndKeepThePosition) {
    graphics::Reset();
    // A press is counted when the pen goes from up to down: this call and the one at (5, 6) count,
    // the drag between them does not, giving 2.
    graphics::SetPen(100, 200, true);
    graphics::SetPen(110, 210, true);  // dragged while down
    graphics::SetPen(0, 0, false);
    graphics::SetPen(5, 6, true);
    graphics::PenState pen = graphics::Pen();
    EXPECT_EQ(pen.presses, 2u);
    EXPECT_TRUE(pen.down);
    EXPECT_EQ(pen.x, 5);
    EXPECT_EQ(pen.y, 6);
    graphics::SetPen(9, 9, false);
    EXPECT_EQ(graphics::Pen().x, 5);  // release keeps the last pressed position
    graphics::Reset();
}

}  // namespace
