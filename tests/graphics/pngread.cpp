/*
 * Decodes a PNG into packed RGB bytes with libpng's simplified reader and picks single pixels out
 * of them. ReadPng must have succeeded before At is used, and x and y must lie inside the decoded
 * size.
 */
#include "pngread.h"

#include <png.h>

#include <cstring>

namespace testsupport {

std::uint32_t RgbImage::At(int x, int y) const {
    // In a picture 640 wide, (2, 1) starts at byte (640 + 2) * 3 = 1926.
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                    3;
    return (static_cast<std::uint32_t>(rgb[i]) << 16) |
           (static_cast<std::uint32_t>(rgb[i + 1]) << 8) | rgb[i + 2];
}

bool ReadPng(const std::string& path, RgbImage& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return false;
    }
    // The format is set before PNG_IMAGE_SIZE, which works out the buffer size from it.
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace testsupport
