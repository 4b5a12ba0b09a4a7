/*
 * Encodes a rectangle of the graphics frame as a PCX picture in memory, then writes it to a DOS
 * path. The two setup calls leave their outcome in file-wide variables, and saving is refused
 * until both have succeeded. The picture is complete before the file is opened, so a bad rectangle
 * leaves an existing file at that path untouched.
 */
#include "pcx.h"

#include <array>

#include "dosfile.h"
#include "graphics_host.h"

namespace graphics {

namespace {

constexpr int kPlanes = 4;
constexpr int kMaxRun = 63;

// Stores the low byte first: 640 (0x0280) becomes 80 02. The vector must already reach past `at +
// 1`, since nothing is appended here.
void Word(std::vector<std::uint8_t>& out, std::size_t at, int value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// One scan line's planes, run-length encoded on their own.
void EncodeLine(const std::vector<std::uint8_t>& line, std::vector<std::uint8_t>& out) {
    for (std::size_t i = 0; i < line.size();) {
        const std::uint8_t value = line[i];
        std::size_t run = 1;
        // The count has six bits, so longer runs are split: 100 equal bytes become FF v, E5 v (63
        // + 37).
        while (i + run < line.size() && line[i + run] == value && run < kMaxRun) {
            ++run;
        }
        // A lone value from 0xC0 up would read as a count, so it gets a count of 1: FF is written
        // as C1 FF.
        if (run > 1 || value >= 0xC0) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        }
        out.push_back(value);
        i += run;
    }
}

}  // namespace

std::vector<std::uint8_t> EncodePcx(int x1, int y1, int x2, int y2) {
    if (x1 < 0 || y1 < 0 || x2 >= kWidth || y2 >= kHeight || x1 > x2 || y1 > y2) {
        return {};
    }
    const int width = x2 - x1 + 1;
    // Whole bytes, rounded up to an even number: width 16 gives 2, width 17 gives 3 and then 4,
    // width 1 gives 2.
    const int bytesPerLine = ((width + 7) / 8 + 1) & ~1;
    std::vector<std::uint8_t> out(128, 0);
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 1;
    Word(out, 4, x1);
    Word(out, 6, y1);
    Word(out, 8, x2);
    Word(out, 10, y2);
    Word(out, 12, kWidth);
    Word(out, 14, kHeight);
    for (int c = 0; c < 16; ++c) {
        const std::uint32_t rgb = Rgb(c);
        out[16 + 3 * c] = static_cast<std::uint8_t>(rgb >> 16);
        out[17 + 3 * c] = static_cast<std::uint8_t>(rgb >> 8);
        out[18 + 3 * c] = static_cast<std::uint8_t>(rgb);
    }
    out[65] = kPlanes;
    Word(out, 66, bytesPerLine);
    Word(out, 68, 1);  // colour
    Word(out, 70, kWidth);
    Word(out, 72, kHeight);

    // The four planes lie one after another in this buffer, so a run may cross from one plane into
    // the next within a line.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(bytesPerLine * kPlanes));
    for (int y = y1; y <= y2; ++y) {
        // Bits are only ORed in below, so the previous line's bits must go first.
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < width; ++x) {
            const int colour = Pixel(x1 + x, y);
            for (int p = 0; p < kPlanes; ++p) {
                // Colour 5 at x = 10 sets mask 0x20 in byte 1 of planes 0 and 2.
                if ((colour >> p) & 1) {
                    line[static_cast<std::size_t>(p * bytesPerLine + x / 8)] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        EncodeLine(line, out);
    }
    return out;
}

}  // namespace graphics

namespace {

bool g_buffer = false;
int g_display = 0;

}  // namespace

int gxSetBuffer(char* buffer, unsigned size) {
    // The pointer is only tested, not kept. A later call with null or size 0 takes the permission
    // to save away again.
    g_buffer = buffer != nullptr && size > 0;
    return g_buffer ? gxSUCCESS : gxERR_BUFFER;
}

int gxSetDisplay(int displayType) {
    if (displayType != gxVGA_12) {
        return gxERR_DISPLAY;
    }
    g_display = displayType;
    return gxSUCCESS;
}

int pcxSaveScreen(const char* path, int x1, int y1, int x2, int y2, int page, int displayType) {
    if (!g_buffer) {
        return gxERR_BUFFER;
    }
    if (displayType != gxVGA_12 || g_display != gxVGA_12) {
        return gxERR_DISPLAY;
    }
    if (page != 0) {
        return gxERR_RECT;
    }
    const std::vector<std::uint8_t> pcx = graphics::EncodePcx(x1, y1, x2, y2);
    // The header alone is 128 bytes, so an empty result can only mean a refused rectangle.
    if (pcx.empty()) {
        return gxERR_RECT;
    }
    const int handle = dos::open(path, dos::WRONLY | dos::CREAT | dos::TRUNC | dos::BINARY);
    if (handle < 0) {
        return gxERR_FILE;
    }
    const int written = dos::write(handle, pcx.data(), static_cast<unsigned>(pcx.size()));
    // Closing comes before the check, so the handle is released after a short write too. A failed
    // close also counts as a failed save, and the partial file is removed.
    const bool closed = dos::close(handle) == 0;
    if (written != static_cast<int>(pcx.size()) || !closed) {
        dos::unlink(path);
        return gxERR_FILE;
    }
    return gxSUCCESS;
}
