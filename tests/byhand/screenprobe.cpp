// screenprobe: looks at the X screen as Xvfb keeps it in its frame-buffer file (Xvfb -fbdir,
// an XWD image it updates as it draws), for the walk-through's waits on what a window shows.
//
//   screenprobe FILE X Y            the colour of the pixel at X, Y, as RRGGBB
//   screenprobe FILE X Y W H        a checksum of the rectangle's pixels (whether it changed)
//
// Exit code 0, or 2 when the file is not such an image or the point lies outside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Image {
    std::uint32_t width = 0, height = 0, bytesPerLine = 0, bitsPerPixel = 0, byteOrder = 0;
    std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;
    std::vector<unsigned char> bytes;
    std::size_t pixels = 0;  // where the pixel rows start

    std::uint32_t Field(std::size_t index) const {  // the header's big-endian 32-bit words
        const unsigned char* p = bytes.data() + 4 * index;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
               p[3];
    }
    bool Load(const char* path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.size() < 100)
            return false;
        const std::uint32_t headerSize = Field(0);
        width = Field(4);
        height = Field(5);
        byteOrder = Field(7);
        bitsPerPixel = Field(11);
        bytesPerLine = Field(12);
        redMask = Field(14);
        greenMask = Field(15);
        blueMask = Field(16);
        const std::uint32_t colours = Field(19);
        pixels = std::size_t(headerSize) + std::size_t(colours) * 12;
        return Field(1) == 7 && bitsPerPixel == 32 &&
               bytes.size() >= pixels + std::size_t(bytesPerLine) * height;
    }
    std::uint32_t Rgb(std::uint32_t x, std::uint32_t y) const {
        const unsigned char* p = bytes.data() + pixels + std::size_t(y) * bytesPerLine + 4 * x;
        const std::uint32_t v = byteOrder == 0
                                    ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                          std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
                                    : std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 |
                                          std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
        auto channel = [v](std::uint32_t mask) {
            if (mask == 0)
                return 0u;
            std::uint32_t shifted = v & mask;
            while ((mask & 1) == 0) {
                mask >>= 1;
                shifted >>= 1;
            }
            return shifted & 0xFF;
        };
        return channel(redMask) << 16 | channel(greenMask) << 8 | channel(blueMask);
    }
};

bool Number(const char* text, std::uint32_t& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*text == 0 || *end != 0 || v < 0)
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::uint32_t x = 0, y = 0, w = 1, h = 1;
    if ((argc != 4 && argc != 6) || !Number(argv[2], x) || !Number(argv[3], y) ||
        (argc == 6 && (!Number(argv[4], w) || !Number(argv[5], h)))) {
        std::fputs("usage: screenprobe FILE X Y [W H]\n", stderr);
        return 2;
    }
    Image image;
    if (!image.Load(argv[1])) {
        std::fprintf(stderr, "screenprobe: %s is not a 32-bit XWD image\n", argv[1]);
        return 2;
    }
    if (w == 0 || h == 0 || x + w > image.width || y + h > image.height) {
        std::fputs("screenprobe: outside the screen\n", stderr);
        return 2;
    }
    if (argc == 4) {
        std::printf("%06X\n", image.Rgb(x, y));
        return 0;
    }
    std::uint64_t sum = 1469598103934665603ull;  // FNV-1a over the pixels' colours
    for (std::uint32_t j = y; j < y + h; ++j)
        for (std::uint32_t i = x; i < x + w; ++i) {
            sum ^= image.Rgb(i, j);
            sum *= 1099511628211ull;
        }
    std::printf("%016llX\n", static_cast<unsigned long long>(sum));
    return 0;
}
