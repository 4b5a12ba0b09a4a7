/*
 * Draws lines, pattern fills and flood fills into an array of one byte per pixel, with the colour
 * index in the low four bits. Lines plot through Put and so follow both the clip rectangle and XOR
 * mode. The fills write the array directly: they do their own clipping and copy even when XOR is
 * on. Flood fills also share a map of reached pixels that lives on between calls.
 */
#include "raster.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace graphics {

Surface::Surface(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), 0) {
    // The clip members start at 0, which would leave just the top left pixel writable.
    ResetClip();
}

// Keeping the edges on the surface is what lets Put and the fills index the array after a clip
// test alone. Edges are not swapped: with left beyond right, nothing is inside.
void Surface::SetClip(int left, int top, int right, int bottom) {
    clipLeft_ = std::clamp(left, 0, width_ - 1);
    clipTop_ = std::clamp(top, 0, height_ - 1);
    clipRight_ = std::clamp(right, 0, width_ - 1);
    clipBottom_ = std::clamp(bottom, 0, height_ - 1);
}

// Bresenham's method with dy held negative, so one loop serves every direction. From (0,0) to
// (4,2) it plots (0,0), (1,1), (2,1), (3,2), (4,2). Both ends are drawn, and equal ends give one
// point.
void Surface::Line(int x1, int y1, int x2, int y2, int colour, unsigned pattern, int thickness) {
    int dx = std::abs(x2 - x1);
    int dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1;
    int sy = y1 < y2 ? 1 : -1;
    bool xMajor = dx >= -dy;
    int err = dx + dy;
    int x = x1;
    int y = y1;
    int step = 0;
    for (;;) {
        // The pattern advances per step, not per unit of length, and repeats after 16: 0xFF00
        // draws eight pixels and skips eight. Skipped pixels keep their old colour.
        if ((pattern & (0x8000u >> (step & 15))) != 0) {
            if (thickness >= 3) {
                // A thick line is three parallel lines, side by side across its major axis.
                for (int o = -1; o <= 1; ++o) {
                    Put(xMajor ? x : x + o, xMajor ? y + o : y, colour);
                }
            } else {
                Put(x, y, colour);
            }
        }
        ++step;
        if (x == x2 && y == y2) {
            break;
        }
        // Both tests must see the error from before this step; when both hold, the move is
        // diagonal.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void Surface::Fill(int x1, int y1, int x2, int y2, int colour, const FillPattern& pattern) {
    if (x1 > x2) {
        std::swap(x1, x2);
    }
    if (y1 > y2) {
        std::swap(y1, y2);
    }
    x1 = std::max(x1, clipLeft_);
    y1 = std::max(y1, clipTop_);
    x2 = std::min(x2, clipRight_);
    y2 = std::min(y2, clipBottom_);
    // A negative width would turn into a huge count in the conversion to size_t. An empty range of
    // rows needs no test, as the loop then does not run.
    if (x1 > x2) {
        return;
    }
    const auto on = static_cast<std::uint8_t>(colour & 0x0F);
    const auto n = static_cast<std::size_t>(x2 - x1 + 1);
    for (int y = y1; y <= y2; ++y) {
        std::uint8_t* row = &pixels_[static_cast<std::size_t>(y * width_)] + x1;
        // The pattern is tied to surface coordinates, not to the rectangle's corner, so
        // neighbouring fills join without a seam. With x1 = 3, the first pixel takes mask 0x10.
        const std::uint8_t bits = pattern[y & 7];
        if (bits == 0xFF || bits == 0) {
            std::fill_n(row, n, bits != 0 ? on : std::uint8_t{0});
            continue;
        }
        // One period of the row's pattern from x1 on, then copied along the row.
        std::uint8_t period[8];
        for (int i = 0; i < 8; ++i) {
            period[i] = (bits & (0x80 >> ((x1 + i) & 7))) != 0 ? on : 0;
        }
        for (std::size_t i = 0; i < n; ++i) {
            row[i] = period[i & 7];
        }
    }
}

void Surface::FillSolid(int x1, int y1, int x2, int y2, int colour) {
    static const FillPattern kSolid = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Fill(x1, y1, x2, y2, colour, kSolid);
}

void Surface::FloodFill(int x, int y, int border, int colour, const FillPattern& pattern) {
    if (!Inside(x, y) || Get(x, y) == border) {
        return;
    }
    // Scan-line fill over a visited map, so that a fill colour equal to the region's own
    // colour, or a patterned fill, still ends.
    if (reached_.size() != pixels_.size() || ++fill_ == 0) {
        reached_.assign(pixels_.size(), 0);
        fill_ = 1;
    }
    auto seen = [this](std::size_t i) { return reached_[i] == fill_; };
    std::vector<std::pair<int, int>> todo{{x, y}};
    auto open = [&](int px, int py) {
        return Inside(px, py) && !seen(static_cast<std::size_t>(py * width_ + px)) &&
               Get(px, py) != border;
    };
    while (!todo.empty()) {
        auto [sx, sy] = todo.back();
        todo.pop_back();
        // A point can be queued more than once, or be reached by another span while it waits, so
        // it is tested again here.
        if (!open(sx, sy)) {
            continue;
        }
        int left = sx;
        while (open(left - 1, sy)) {
            --left;
        }
        int right = sx;
        while (open(right + 1, sy)) {
            ++right;
        }
        for (int px = left; px <= right; ++px) {
            reached_[static_cast<std::size_t>(sy * width_ + px)] = fill_;
        }
        for (int px = left; px <= right; ++px) {
            pixels_[static_cast<std::size_t>(sy * width_ + px)] =
                static_cast<std::uint8_t>(PatternColour(px, sy, colour, pattern) & 0x0F);
            // Rows above and below are queued pixel by pixel on a heap list, so a large region
            // does not deepen the call stack.
            if (open(px, sy - 1)) {
                todo.emplace_back(px, sy - 1);
            }
            if (open(px, sy + 1)) {
                todo.emplace_back(px, sy + 1);
            }
        }
    }
}

}  // namespace graphics
