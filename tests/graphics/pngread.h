// Reads a PNG file back through libpng's own decoder, as RGB, for pixel probes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom

    // 0xRRGGBB of a pixel.
    std::uint32_t At(int x, int y) const;
};

// False when the file is not a readable PNG.
bool ReadPng(const std::string& path, RgbImage& image);

}  // namespace testsupport
