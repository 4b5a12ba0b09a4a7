// Reads a PCX picture back, for the tests: version 5, run-length encoded, 1 bit per pixel in
// 4 planes, with the 16-colour palette of its header. A run that would go on past the end of a
// scan line is an error, as is anything left over after the last line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PcxPicture {
    int width = 0;
    int height = 0;
    std::uint32_t palette[16] = {};   // 0xRRGGBB
    std::vector<std::uint8_t> index;  // colour index of each pixel, rows top to bottom
    std::uint32_t Rgb(int x, int y) const { return palette[index[y * width + x]]; }
};

// An empty string, or what is wrong with the file.
inline std::string ReadPcx(const std::string& bytes, PcxPicture& picture) {
    auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    auto u16 = [&](std::size_t i) { return u8(i) | (u8(i + 1) << 8); };
    if (bytes.size() < 128) {
        return "shorter than its header";
    }
    if (u8(0) != 0x0A || u8(1) != 5 || u8(2) != 1 || u8(3) != 1) {
        return "not a version 5, run-length encoded, 1-bit picture";
    }
    if (u8(65) != 4) {
        return "not 4 planes";
    }
    picture.width = u16(8) - u16(4) + 1;
    picture.height = u16(10) - u16(6) + 1;
    const int perPlane = u16(66);
    if (perPlane % 2 != 0 || perPlane * 8 < picture.width) {
        return "wrong bytes per plane line";
    }
    for (int c = 0; c < 16; ++c) {
        picture.palette[c] = (u8(16 + 3 * c) << 16) | (u8(17 + 3 * c) << 8) | u8(18 + 3 * c);
    }
    picture.index.assign(static_cast<std::size_t>(picture.width) * picture.height, 0);
    std::size_t at = 128;
    std::vector<std::uint8_t> line(static_cast<std::size_t>(perPlane) * 4);
    for (int y = 0; y < picture.height; ++y) {
        std::size_t filled = 0;
        while (filled < line.size()) {
            if (at >= bytes.size()) {
                return "the data end inside line " + std::to_string(y);
            }
            std::uint8_t b = u8(at++);
            std::size_t count = 1;
            if ((b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                if (at >= bytes.size()) {
                    return "a run without its value";
                }
                b = u8(at++);
            }
            if (filled + count > line.size()) {
                return "a run goes on past the end of line " + std::to_string(y);
            }
            for (std::size_t k = 0; k < count; ++k) {
                line[filled++] = b;
            }
        }
        for (int x = 0; x < picture.width; ++x) {
            int colour = 0;
            for (int plane = 0; plane < 4; ++plane) {
                const std::uint8_t byte = line[static_cast<std::size_t>(plane * perPlane + x / 8)];
                colour |= ((byte >> (7 - x % 8)) & 1) << plane;
            }
            picture.index[static_cast<std::size_t>(y) * picture.width + x] =
                static_cast<std::uint8_t>(colour);
        }
    }
    if (at != bytes.size()) {
        return "bytes after the last line";
    }
    return "";
}
