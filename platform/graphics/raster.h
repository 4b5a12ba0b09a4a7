// Pixel operations on an indexed-colour surface: the drawing primitives the BGI calls are
// built from. Coordinates are absolute surface pixels; every write is clipped to the clip
// rectangle.
#pragma once

#include <cstdint>
#include <vector>

namespace graphics {

// An 8x8 fill pattern: bit 7 of row 0 is the top left pixel of each 8x8 tile.
using FillPattern = std::uint8_t[8];

class Surface {
  public:
    Surface(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint8_t* pixels() { return pixels_.data(); }
    const std::uint8_t* pixels() const { return pixels_.data(); }

    // Clip rectangle, inclusive; clamped to the surface.
    void SetClip(int left, int top, int right, int bottom);
    void ResetClip() { SetClip(0, 0, width_ - 1, height_ - 1); }
    // XOR writing (lines and points) instead of copying.
    void SetXor(bool on) { xor_ = on; }

    int Get(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) {
            return 0;
        }
        return pixels_[static_cast<std::size_t>(y * width_ + x)];
    }
    void Put(int x, int y, int colour) {
        if (!Inside(x, y)) {
            return;
        }
        std::uint8_t& p = pixels_[static_cast<std::size_t>(y * width_ + x)];
        p = static_cast<std::uint8_t>(xor_ ? (p ^ colour) & 0x0F : colour & 0x0F);
    }

    // A line with a 16-bit on/off pattern (bit 15 first) and a width of 1 or 3 pixels.
    void Line(int x1, int y1, int x2, int y2, int colour, unsigned pattern = 0xFFFF,
              int thickness = 1);
    // Fills the inclusive rectangle: pattern bits 1 in colour, bits 0 in colour 0.
    void Fill(int x1, int y1, int x2, int y2, int colour, const FillPattern& pattern);
    void FillSolid(int x1, int y1, int x2, int y2, int colour);
    // Colour of one pixel of a pattern fill.
    static int PatternColour(int x, int y, int colour, const FillPattern& pattern) {
        return (pattern[y & 7] & (0x80 >> (x & 7))) != 0 ? colour : 0;
    }
    // Fills the 4-connected region around (x, y) whose pixels are not of the border colour.
    void FloodFill(int x, int y, int border, int colour, const FillPattern& pattern);

    bool Inside(int x, int y) const {
        return x >= clipLeft_ && x <= clipRight_ && y >= clipTop_ && y <= clipBottom_;
    }

  private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
    int clipLeft_ = 0;
    int clipTop_ = 0;
    int clipRight_ = 0;
    int clipBottom_ = 0;
    bool xor_ = false;
    // Flood fills mark the pixels they reached with a number of their own, so that a fill
    // needs no map cleared for it.
    std::vector<std::uint32_t> reached_;
    std::uint32_t fill_ = 0;
};

}  // namespace graphics
