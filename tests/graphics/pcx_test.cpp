// The PCX writer, checked by decoding its files here: header, palette, the four planes and
// run-length lines that never run on into the next line; and the kit's calls around it.
#include <graphics.h>
#include <graphics_host.h>
#include <gtest/gtest.h>
#include <pcx.h>

#include <string>
#include <vector>

#include "dosfile.h"
#include "scratch.h"

namespace {

int Word(const std::vector<std::uint8_t>& f, std::size_t at) {
    return f[at] | (f[at + 1] << 8);
}

struct Decoded {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int planes = 0;
    int bytesPerLine = 0;
    std::vector<std::uint32_t> palette;
    std::vector<int> pixels;  // colour index, row by row
    bool runCrossedALine = false;
    int runs = 0;  // count bytes met
};

// A decoder written from the format, not from the writer: each scan line is decoded on its
// own, and a run that would go past the line's end is noted.
Decoded Decode(const std::vector<std::uint8_t>& f) {
    Decoded d;
    EXPECT_GE(f.size(), 128u);
    EXPECT_EQ(f[0], 0x0A);
    EXPECT_EQ(f[1], 5);
    EXPECT_EQ(f[2], 1);
    EXPECT_EQ(f[3], 1);
    d.x1 = Word(f, 4);
    d.y1 = Word(f, 6);
    d.x2 = Word(f, 8);
    d.y2 = Word(f, 10);
    for (int c = 0; c < 16; ++c) {
        d.palette.push_back(
            static_cast<std::uint32_t>(f[16 + 3 * c] << 16 | f[17 + 3 * c] << 8 | f[18 + 3 * c]));
    }
    d.planes = f[65];
    d.bytesPerLine = Word(f, 66);
    EXPECT_EQ(Word(f, 68), 1);
    const int width = d.x2 - d.x1 + 1;
    const int height = d.y2 - d.y1 + 1;
    const std::size_t lineBytes = static_cast<std::size_t>(d.bytesPerLine * d.planes);
    std::size_t at = 128;
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint8_t> line;
        while (line.size() < lineBytes && at < f.size()) {
            std::uint8_t b = f[at++];
            std::size_t count = 1;
            if ((b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                ++d.runs;
                b = f[at++];
            }
            if (line.size() + count > lineBytes) {
                d.runCrossedALine = true;
            }
            line.insert(line.end(), count, b);
        }
        line.resize(lineBytes);
        for (int x = 0; x < width; ++x) {
            int colour = 0;
            for (int p = 0; p < d.planes; ++p) {
                if (line[static_cast<std::size_t>(p * d.bytesPerLine + x / 8)] &
                    (0x80 >> (x % 8))) {
                    colour |= 1 << p;
                }
            }
            d.pixels.push_back(colour);
        }
    }
    EXPECT_EQ(at, f.size()) << "nothing after the last line";
    return d;
}

class Pcx : public ::testing::Test {
  protected:
    void SetUp() override {
        graphics::Reset();
        int driver = VGA;
        int mode = VGAHI;
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), grOk);
        // All 16 colours in bands, a white stretch as wide as the screen (runs longer than
        // 63 bytes and rows alike), and single pixels that make bytes of 0xC0 and above.
        for (int c = 0; c < 16; ++c) {
            setfillstyle(SOLID_FILL, c);
            bar(c * 40, 0, c * 40 + 39, 99);
        }
        setfillstyle(SOLID_FILL, WHITE);
        bar(0, 200, 639, 260);
        for (int x = 0; x < 640; x += 8) {
            putpixel(x, 300, LIGHTRED);
            putpixel(x + 1, 300, LIGHTRED);  // plane bytes 0xC0
        }
        putpixel(0, 301, LIGHTRED);  // a lone byte 0xC0: written as a run of one
        putpixel(1, 301, LIGHTRED);
        putpixel(13, 301, YELLOW);
    }
    void TearDown() override { graphics::Reset(); }
};

TEST_F(Pcx, WholeScreenDecodesToTheFrame) {
    const std::vector<std::uint8_t> file = graphics::EncodePcx(0, 0, 639, 479);
    Decoded d = Decode(file);
    EXPECT_EQ(d.x1, 0);
    EXPECT_EQ(d.y1, 0);
    EXPECT_EQ(d.x2, 639);
    EXPECT_EQ(d.y2, 479);
    EXPECT_EQ(d.planes, 4);
    EXPECT_EQ(d.bytesPerLine, 80);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(d.palette[static_cast<std::size_t>(c)], graphics::Rgb(c)) << "colour " << c;
    }
    EXPECT_EQ(d.palette[14], 0xFFFF55u);
    EXPECT_FALSE(d.runCrossedALine);
    EXPECT_GT(d.runs, 0);
    ASSERT_EQ(d.pixels.size(), 640u * 480u);
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            wrong += d.pixels[static_cast<std::size_t>(y * 640 + x)] != graphics::Pixel(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(file.size(), 640u * 480u / 2 / 4) << "runs make the file small";
}

TEST_F(Pcx, OddRectangleHasAnEvenLineAndBlankPadding) {
    Decoded d = Decode(graphics::EncodePcx(3, 295, 15, 305));
    EXPECT_EQ(d.x1, 3);
    EXPECT_EQ(d.x2, 15);
    EXPECT_EQ(d.bytesPerLine, 2);
    ASSERT_EQ(d.pixels.size(), 13u * 11u);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 13; ++x) {
            EXPECT_EQ(d.pixels[static_cast<std::size_t>(y * 13 + x)],
                      graphics::Pixel(3 + x, 295 + y))
                << x << "," << y;
        }
    }
    EXPECT_TRUE(graphics::EncodePcx(0, 0, 640, 479).empty());
    EXPECT_TRUE(graphics::EncodePcx(10, 10, 5, 20).empty());
}

TEST_F(Pcx, KitCallsWriteTheFileThroughTheFileLayer) {
    testsupport::ScratchDrives drives;
    char buffer[5000];
    EXPECT_EQ(pcxSaveScreen("c:\\shot.pcx", 0, 0, 639, 479, 0, gxVGA_12), gxERR_BUFFER);
    ASSERT_EQ(gxSetBuffer(buffer, sizeof buffer), gxSUCCESS);
    EXPECT_EQ(gxSetDisplay(3), gxERR_DISPLAY);
    ASSERT_EQ(gxSetDisplay(gxVGA_12), gxSUCCESS);
    EXPECT_EQ(pcxSaveScreen("c:\\shot.pcx", 0, 0, 639, 479, 1, gxVGA_12), gxERR_RECT);
    EXPECT_EQ(pcxSaveScreen("c:\\nodir\\shot.pcx", 0, 0, 639, 479, 0, gxVGA_12), gxERR_FILE);
    ASSERT_EQ(pcxSaveScreen("c:\\shot.pcx", 0, 0, 639, 479, 0, gxVGA_12), gxSUCCESS);
    const std::string bytes = testsupport::ReadFile(drives.c("shot.pcx"));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
              graphics::EncodePcx(0, 0, 639, 479));
    // Saved again over itself: the same picture.
    ASSERT_EQ(pcxSaveScreen("c:\\shot.pcx", 0, 0, 639, 479, 0, gxVGA_12), gxSUCCESS);
    EXPECT_EQ(testsupport::ReadFile(drives.c("shot.pcx")), bytes);
}

}  // namespace
