// The BGI calls over the process's screen state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "graphics.h"
#include "screenstate.h"
#include "strokefont.h"

using graphics::FillPattern;
using graphics::StrokeFont;
using graphics::detail::ScreenState;
using graphics::detail::State;

// These functions do nothing when called. Their addresses serve as identities, which
// registerbgidriver and registerbgifont compare with their argument.
void EGAVGA_driver() {}
void triplex_font() {}
void small_font() {}
void sansserif_font() {}
void gothic_font() {}

namespace {

// When the text list reaches this length, DrawText discards the oldest tenth.
constexpr int kMaxRecords = 10000;

// The 8x8 patterns of the BGI fill styles.
constexpr FillPattern kPatterns[12] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0},
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
};

// Indexed by the line style, from SOLID_LINE up to the last style before USERBIT_LINE, which
// brings its own pattern.
constexpr unsigned kLinePatterns[4] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

// Hershey font behind each BGI font number.
const char* const kFontNames[11] = {"futural",   "rowmant", "futural", "futuram",
                                    "gothiceng", "scripts", "futural", "scriptc",
                                    "rowmand",   "timesr",  "timesrb"};

// Magnification of the stroked fonts by character size, as multiplier / divisor.
constexpr int kSizeMul[11] = {1, 3, 2, 3, 1, 4, 5, 2, 5, 3, 4};
// Size 1 draws at 3/5, size 4 at 1/1 and size 10 at 4/1 of the base height. Entry 0 is a filler,
// since Style clamps the size to 1 to 10 before the lookup.
constexpr int kSizeDiv[11] = {1, 5, 3, 4, 1, 3, 3, 1, 2, 1, 1};

const StrokeFont* Font(int bgiFont) {
    return graphics::detail::FontOf(bgiFont);
}

// The gate for the drawing calls: outside graphics mode it stores grNoInitGraph for graphresult,
// and the caller returns without touching the frame.
bool Ready(ScreenState& s) {
    if (!s.graphicsMode) {
        s.error = grNoInitGraph;
        return false;
    }
    return true;
}

// The frame keeps a clip of its own, so this must run again after the viewport changes or after
// ResetClip. With clipping off, the viewport still shifts coordinates but drawing may leave it.
void ApplyClip(ScreenState& s) {
    if (s.viewClip != 0) {
        s.frame.SetClip(s.viewLeft, s.viewTop, s.viewRight, s.viewBottom);
    } else {
        s.frame.ResetClip();
    }
}

const FillPattern& CurrentPattern(const ScreenState& s) {
    // USER_FILL has no row in the table and is answered first; the clamp keeps other values inside
    // the 12 rows.
    return s.fillStyle == USER_FILL ? s.userPattern : kPatterns[std::clamp(s.fillStyle, 0, 11)];
}

// A line in screen coordinates with the current colour, style and width.
void StyledLine(ScreenState& s, int x1, int y1, int x2, int y2) {
    // The xor flag lives in the frame and is switched on for this one line. Left on, it would also
    // reach the fills, pixels and letters drawn later.
    s.frame.SetXor(s.writeMode == XOR_PUT);
    s.frame.Line(x1, y1, x2, y2, s.colour, s.linePattern, s.thickness);
    s.frame.SetXor(false);
}

// --- Text -------------------------------------------------------------------------------

struct TextStyle {
    // Null when the font could not be loaded. Width then gives 0, and DrawText records the text
    // without drawing it.
    const StrokeFont* font = nullptr;
    bool cells = false;  // the default font: fixed 8x8 cells times the size
    float sx = 1;        // pixels per font unit
    float sy = 1;
    float cellWidth = 8;
    float cap = 7;      // pixels from baseline to the top of the capitals
    float descent = 1;  // pixels below the baseline
};

// Turns the font settings into pixel measures that drawing and measuring share, so textwidth
// agrees with what DrawText puts on the screen. A missing font is stored as grFontNotFound. The
// default font at size 2 gives cells 16 wide, capitals 14 high and a descent of 2.
TextStyle Style(ScreenState& s) {
    TextStyle t;
    t.font = Font(s.font);
    if (t.font == nullptr) {
        s.error = grFontNotFound;
        return t;
    }
    if (s.font == DEFAULT_FONT) {
        int n = std::clamp(s.charSize, 1, 10);
        t.cells = true;
        t.cellWidth = 8.0f * static_cast<float>(n);
        // Capitals take 7 of the 8 pixel rows of a cell, times the size; the remaining row is the
        // descent.
        t.sx = t.sy = 7.0f * static_cast<float>(n) / t.font->capHeight();
        t.cap = 7.0f * static_cast<float>(n);
        t.descent = static_cast<float>(n);
        return t;
    }
    // The small font is the only one drawn small; the others are about three times as tall.
    float base = (s.font == SMALL_FONT ? 7.0f : 21.0f) / t.font->capHeight();
    // Tested before the clamp below, which would turn a size of 0 into size 1. The user's factors
    // multiply the base height, separately for width and height.
    if (s.charSize == USER_CHAR_SIZE) {
        t.sx = base * s.userScaleX;
        t.sy = base * s.userScaleY;
    } else {
        int n = std::clamp(s.charSize, 1, 10);
        // A large font at size 1 has capitals 21 * 3 / 5 = 12.6 pixels high, at size 4 it has 21,
        // and at size 7 it has 42.
        t.sx = t.sy = base * static_cast<float>(kSizeMul[n]) / static_cast<float>(kSizeDiv[n]);
    }
    t.cap = t.font->capHeight() * t.sy;
    t.descent = t.font->descent() * t.sy;
    return t;
}

// The sum stays unrounded, so the small errors of the letters do not add up; callers round the
// total once.
float Width(const TextStyle& t, const char* text) {
    if (t.font == nullptr) {
        return 0;
    }
    std::size_t n = std::strlen(text);
    if (t.cells) {
        return t.cellWidth * static_cast<float>(n);
    }
    float w = 0;
    for (std::size_t i = 0; i < n; ++i) {
        w += t.font->Of(static_cast<unsigned char>(text[i])).advance * t.sx;
    }
    return w;
}

// Texts whose middle lies in a filled rectangle (screen coordinates) are no longer shown.
void CoverTexts(ScreenState& s, int left, int top, int right, int bottom) {
    // The fill is clipped to the viewport, so the area that hides texts is cut down the same way;
    // a text outside it was not painted over.
    if (s.viewClip != 0) {
        left = std::max(left, s.viewLeft);
        top = std::max(top, s.viewTop);
        right = std::min(right, s.viewRight);
        bottom = std::min(bottom, s.viewBottom);
    }
    // shownAt holds indexes into texts. A covered record stays in texts with shown cleared, and
    // its index leaves the list.
    std::erase_if(s.shownAt, [&](std::size_t i) {
        graphics::TextRecord& r = s.texts[i];
        if (r.midX >= left && r.midX <= right && r.midY >= top && r.midY <= bottom) {
            r.shown = false;
        }
        return !r.shown;
    });
}

// The whole frame back to colour 0: no text is shown any more.
void EraseScreen(ScreenState& s) {
    // The clip has to go first, or the fill would stop at the viewport's edges. It is not put back
    // here: cleardevice calls ApplyClip afterwards for that.
    s.frame.ResetClip();
    s.frame.FillSolid(0, 0, graphics::kWidth - 1, graphics::kHeight - 1, 0);
    for (std::size_t i : s.shownAt) {
        s.texts[i].shown = false;
    }
    s.shownAt.clear();
}

// Records the text with its anchor, style and box, then draws it stroke by stroke. The record is
// added before the font is checked, so a text without a font is still listed, with its middle and
// box collapsed onto the anchor.
void DrawText(ScreenState& s, int x, int y, const char* text) {
    TextStyle t = Style(s);
    // At 10000 records the first 1000 are erased and the remaining indexes move down to match:
    // 1500 becomes 500.
    if (s.texts.size() >= kMaxRecords) {
        constexpr std::size_t kDropped = kMaxRecords / 10;
        s.texts.erase(s.texts.begin(), s.texts.begin() + kDropped);
        // Indexes below the cut must leave before the subtraction, as they are unsigned and would
        // wrap round to huge values.
        std::erase_if(s.shownAt, [](std::size_t i) { return i < kDropped; });
        for (std::size_t& i : s.shownAt) {
            i -= kDropped;
        }
    }
    // Records are kept in screen coordinates, so they stay right when the viewport moves later.
    const int anchorX = x + s.viewLeft;
    const int anchorY = y + s.viewTop;
    // A text drawn at the anchor of an earlier one takes its place.
    std::erase_if(s.shownAt, [&](std::size_t i) {
        graphics::TextRecord& r = s.texts[i];
        if (r.x == anchorX && r.y == anchorY) {
            r.shown = false;
        }
        return !r.shown;
    });
    s.texts.push_back({anchorX, anchorY, s.font, s.direction, s.charSize, s.hjustify, s.vjustify,
                       s.colour, text, anchorX, anchorY, true});
    s.shownAt.push_back(s.texts.size() - 1);
    // This reference holds as long as nothing more is added to texts, which is the case until the
    // method returns.
    graphics::TextRecord& record = s.texts.back();
    record.left = record.right = anchorX;
    record.top = record.bottom = anchorY;
    if (t.font == nullptr) {
        return;
    }
    float w = Width(t, text);
    float ax = static_cast<float>(anchorX);
    float ay = static_cast<float>(anchorY);
    bool vertical = s.direction == VERT_DIR;
    // Origin: the left end of the baseline (the bottom end when the text runs upwards).
    float ox;
    float oy;
    // Justification says which part of the text sits on the anchor. For "AB" in the default font
    // at size 1, left and top justified at (100, 50), the width is 16 and the baseline starts at
    // (100, 57). The middle is (108, 54) and the box runs from (100, 50) to (116, 58).
    if (!vertical) {
        ox = ax - (s.hjustify == CENTER_TEXT ? w / 2 : s.hjustify == RIGHT_TEXT ? w : 0);
        oy = s.vjustify == TOP_TEXT      ? ay + t.cap
             : s.vjustify == CENTER_TEXT ? ay + t.cap / 2
                                         : ay - t.descent;
        s.texts.back().midX = static_cast<int>(std::lround(ox + w / 2));
        s.texts.back().midY = static_cast<int>(std::lround(oy - t.cap / 2));
    } else {
        // Vertical text runs upwards, towards smaller y. To end at the anchor, top justified text
        // must start its full width below it; the capitals then extend to the left of the
        // baseline.
        oy = ay + (s.vjustify == CENTER_TEXT ? w / 2 : s.vjustify == TOP_TEXT ? w : 0);
        ox = s.hjustify == LEFT_TEXT     ? ax + t.cap
             : s.hjustify == CENTER_TEXT ? ax + t.cap / 2
                                         : ax - t.descent;
        s.texts.back().midX = static_cast<int>(std::lround(ox - t.cap / 2));
        s.texts.back().midY = static_cast<int>(std::lround(oy - w / 2));
    }
    auto round = [](float v) { return static_cast<int>(std::lround(v)); };
    if (!vertical) {
        record.left = round(ox);
        record.right = round(ox + w);
        record.top = round(oy - t.cap);
        record.bottom = round(oy + t.descent);
    } else {
        record.left = round(ox - t.cap);
        record.right = round(ox + t.descent);
        record.top = round(oy - w);
        record.bottom = round(oy);
    }
    // Maps a point of the text, given as distance along the baseline and height above it, to the
    // screen. Screen y grows downwards, hence the minus signs.
    auto plot = [&](float along, float up, int& px, int& py) {
        px = static_cast<int>(std::lround(vertical ? ox - up : ox + along));
        py = static_cast<int>(std::lround(vertical ? oy - along : oy - up));
    };
    float pen = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const graphics::Glyph& g = t.font->Of(static_cast<unsigned char>(*p));
        float sx = t.sx;
        float start = pen;
        if (t.cells) {
            // Squeeze wide letters into their cell and centre them there.
            if (g.advance * sx > t.cellWidth) {
                sx = t.cellWidth / g.advance;
            }
            start = pen + (t.cellWidth - g.advance * sx) / 2;
        }
        for (const graphics::Stroke& stroke : g.strokes) {
            int px0 = 0;
            int py0 = 0;
            for (std::size_t i = 0; i < stroke.size(); ++i) {
                int px1;
                int py1;
                plot(start + stroke[i].x * sx, stroke[i].y * t.sy, px1, py1);
                if (i == 0) {
                    // The first point is set on its own, so a stroke of a single point, such as a
                    // dot, still shows. Letters go straight to the frame and not through
                    // StyledLine, so the program's line pattern and xor mode are not applied to
                    // them.
                    s.frame.Put(px1, py1, s.colour);
                } else {
                    s.frame.Line(px0, py0, px1, py1, s.colour);
                }
                px0 = px1;
                py0 = py1;
            }
        }
        // The default font advances by the full cell even for a squeezed letter, which keeps its
        // columns aligned.
        pen += t.cells ? t.cellWidth : g.advance * t.sx;
    }
    graphics::detail::Drew();
}

// --- Arcs -------------------------------------------------------------------------------

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Start and span of an angle range in degrees; a span of 360 or more is the whole turn.
void Range(int stangle, int endangle, double& start, double& span) {
    start = std::fmod(static_cast<double>(stangle), 360.0);
    // fmod keeps the sign of its first argument, so negative angles need one more turn added.
    if (start < 0) {
        start += 360;
    }
    span = static_cast<double>(endangle - stangle);
    if (endangle - stangle >= 360) {
        span = 360;
    } else {
        span = std::fmod(span, 360.0);
        if (span < 0) {
            span += 360;
        }
    }
}

// The points of an outline around its centre, with its start and end points; the same
// ellipse drawn again (the candidate screen's many equal circles) takes them from here.
struct Outline {
    // Offsets from the centre with y already turned downwards, so one outline serves circles at
    // different places.
    std::vector<std::pair<int, int>> points;
    int startX, startY, endX, endY;
};

// The result refers into the cache. It is good until a later call empties the map, so a caller
// must finish with one outline before asking for another.
const Outline& OutlineOf(int rx, int ry, double start, double span) {
    static std::map<std::tuple<int, int, double, double>, Outline> outlines;
    const auto key = std::make_tuple(rx, ry, start, span);
    auto found = outlines.find(key);
    if (found != outlines.end()) {
        return found->second;
    }
    // A full cache is emptied as a whole and filled again on demand, which bounds its memory
    // without tracking use.
    if (outlines.size() >= 256) {
        outlines.clear();
    }
    Outline o;
    o.startX = static_cast<int>(std::lround(rx * std::cos(Radians(start))));
    // Angles count counterclockwise while screen y grows downwards, so the sine is negated: 90
    // degrees at a radius of 10 gives (0, -10).
    o.startY = -static_cast<int>(std::lround(ry * std::sin(Radians(start))));
    o.endX = static_cast<int>(std::lround(rx * std::cos(Radians(start + span))));
    o.endY = -static_cast<int>(std::lround(ry * std::sin(Radians(start + span))));
    int r = std::max({rx, ry, 1});
    // The step is 20 / r degrees, about a third of a pixel along the larger radius. A full circle
    // of radius 50 takes 900 steps; short or tiny arcs take at least 8.
    int steps = std::max(8, static_cast<int>(std::ceil(span * r / 20.0)));
    for (int i = 0; i <= steps; ++i) {
        double a = Radians(start + span * i / steps);
        o.points.emplace_back(static_cast<int>(std::lround(rx * std::cos(a))),
                              -static_cast<int>(std::lround(ry * std::sin(a))));
    }
    return outlines.emplace(key, std::move(o)).first->second;
}

// Draws the arc around a centre given in screen coordinates and stores its centre and ends for
// getarccoords. The stored values are relative to the viewport, so its origin is taken off first.
void EllipseOutline(ScreenState& s, int cx, int cy, int stangle, int endangle, int rx, int ry) {
    double start;
    double span;
    Range(stangle, endangle, start, span);
    const Outline& o = OutlineOf(rx, ry, start, span);
    s.arcX = cx - s.viewLeft;
    s.arcY = cy - s.viewTop;
    s.arcStartX = s.arcX + o.startX;
    s.arcStartY = s.arcY + o.startY;
    s.arcEndX = s.arcX + o.endX;
    s.arcEndY = s.arcY + o.endY;
    unsigned pattern = s.linePattern;
    // StyledLine reads the pattern from the state, so a solid one is put there for the outline and
    // the program's own returns afterwards. Thickness and write mode still apply to arcs.
    s.linePattern = 0xFFFF;
    int px = 0;
    int py = 0;
    for (std::size_t i = 0; i < o.points.size(); ++i) {
        int x = cx + o.points[i].first;
        int y = cy + o.points[i].second;
        if (i == 0) {
            StyledLine(s, x, y, x, y);
        } else {
            StyledLine(s, px, py, x, y);
        }
        px = x;
        py = y;
    }
    s.linePattern = pattern;
}

// Visits the pixels of the bounding box, keeps those inside both the ellipse and the angle range,
// then draws the outline over the fill.
void SectorFill(ScreenState& s, int cx, int cy, int stangle, int endangle, int rx, int ry) {
    double start;
    double span;
    Range(stangle, endangle, start, span);
    const FillPattern& pattern = CurrentPattern(s);
    // The products need 64 bits: with both radii at 300, rx2 * ry2 is 8.1 billion.
    long long rx2 = static_cast<long long>(rx) * rx;
    long long ry2 = static_cast<long long>(ry) * ry;
    for (int dy = -ry; dy <= ry; ++dy) {
        for (int dx = -rx; dx <= rx; ++dx) {
            // This is the ellipse equation multiplied out, so no division is needed and a radius
            // of 0 is allowed.
            if (dx * dx * ry2 + dy * dy * rx2 > rx2 * ry2) {
                continue;
            }
            // The centre has no direction and belongs to any sector. A full turn skips the costly
            // angle test.
            if (span < 360 && (dx != 0 || dy != 0)) {
                double a = std::atan2(static_cast<double>(-dy), static_cast<double>(dx)) * 180.0 /
                           std::numbers::pi;
                if (a < 0) {
                    a += 360;
                }
                // The second half handles a range that passes 0 degrees. With start 350 and span
                // 20 the end is 370; a pixel at 5 degrees fails the first test but passes as 365.
                bool in = (a >= start && a <= start + span) || (a + 360 <= start + span);
                if (!in) {
                    continue;
                }
            }
            int x = cx + dx;
            int y = cy + dy;
            if (s.frame.Inside(x, y)) {
                // The pattern is looked up by screen position, not by distance from the centre, so
                // the fills of neighbouring sectors join without a seam.
                s.frame.Put(x, y, graphics::Surface::PatternColour(x, y, s.fillColour, pattern));
            }
        }
    }
    // Must run before the two radii are drawn, since it stores the arc ends they lead to. Those
    // ends are relative to the viewport, so the origin is added back below.
    EllipseOutline(s, cx, cy, stangle, endangle, rx, ry);
    if (span < 360) {
        StyledLine(s, cx, cy, s.arcStartX + s.viewLeft, s.arcStartY + s.viewTop);
        StyledLine(s, cx, cy, s.arcEndX + s.viewLeft, s.arcEndY + s.viewTop);
    }
}

}  // namespace

// Loads a stroke font on first use and keeps it for the rest of the run, so the pointers stay
// valid. The cache is keyed by name, so numbers 0, 2 and 6 share one "futural". A null result is
// kept too, and that load is not tried again.
const StrokeFont* graphics::detail::FontOf(int bgiFont) {
    static std::map<std::string, std::unique_ptr<StrokeFont>> cache;
    const char* name = kFontNames[std::clamp(bgiFont, 0, 10)];
    auto it = cache.find(name);
    if (it == cache.end()) {
        it = cache.emplace(name, StrokeFont::Load(name)).first;
    }
    return it->second.get();
}

// --- Set-up -----------------------------------------------------------------------------

int registerbgidriver(void (*driver)()) {
    if (driver != EGAVGA_driver) {
        State().error = grInvalidDriver;
        return grInvalidDriver;
    }
    return VGA;
}

int registerbgifont(void (*font)()) {
    // Compares addresses to find the font number; an unknown function ends as -1 and is reported
    // as grInvalidFont.
    int number = font == triplex_font     ? TRIPLEX_FONT
                 : font == small_font     ? SMALL_FONT
                 : font == sansserif_font ? SANS_SERIF_FONT
                 : font == gothic_font    ? GOTHIC_FONT
                                          : -1;
    if (number < 0) {
        State().error = grInvalidFont;
        return grInvalidFont;
    }
    // Loads the font now, so a missing one is reported at registration and not at the first text.
    if (Font(number) == nullptr) {
        State().error = grFontNotFound;
        return grFontNotFound;
    }
    return number;
}

void detectgraph(int* graphdriver, int* graphmode) {
    *graphdriver = VGA;
    *graphmode = VGAHI;
}

// Checks driver, mode and default font in that order and changes the screen only after all three
// pass. A failure goes both to graphresult and into *graphdriver.
void initgraph(int* graphdriver, int* graphmode, const char* /*pathtodriver*/) {
    ScreenState& s = State();
    // DETECT overwrites both arguments, so the checks below then see VGA and VGAHI.
    if (*graphdriver == DETECT) {
        detectgraph(graphdriver, graphmode);
    }
    if (*graphdriver != VGA) {
        s.error = grInvalidDriver;
        *graphdriver = grInvalidDriver;
        return;
    }
    if (*graphmode != VGAHI) {
        s.error = grInvalidMode;
        *graphdriver = grInvalidMode;
        return;
    }
    if (Font(DEFAULT_FONT) == nullptr) {
        s.error = grFontNotFound;
        *graphdriver = grFontNotFound;
        return;
    }
    s.graphicsMode = true;
    graphics::detail::Defaults(s);
    EraseScreen(s);
    s.error = grOk;
    graphics::detail::Drew();
}

void closegraph() {
    restorecrtmode();
}

void restorecrtmode() {
    ScreenState& s = State();
    // The frame is not cleared, but drawing calls now fail in Ready until initgraph or
    // setgraphmode runs.
    s.graphicsMode = false;
    s.dirty = true;
}

void setgraphmode(int mode) {
    ScreenState& s = State();
    if (mode != VGAHI) {
        s.error = grInvalidMode;
        return;
    }
    s.graphicsMode = true;
    graphics::detail::Defaults(s);
    EraseScreen(s);
    graphics::detail::Drew();
}

int getgraphmode() {
    return VGAHI;
}

// Resets the settings and leaves the picture alone. The frame's clip must then be brought into
// line with the viewport.
void graphdefaults() {
    ScreenState& s = State();
    graphics::detail::Defaults(s);
    ApplyClip(s);
}

int graphresult() {
    ScreenState& s = State();
    // Reading the error clears it, so a second call in a row returns grOk. A program that needs
    // the code twice must keep it.
    int e = s.error;
    s.error = grOk;
    return e;
}

const char* grapherrormsg(int errorcode) {
    switch (errorcode) {
        case grOk:
            return "No error";
        case grNoInitGraph:
            return "(BGI) graphics not installed";
        case grNotDetected:
            return "Graphics hardware not detected";
        case grFileNotFound:
            return "Device driver file not found";
        case grInvalidDriver:
            return "Invalid device driver file";
        case grNoLoadMem:
            return "Not enough memory to load driver";
        case grNoScanMem:
            return "Out of memory in scan fill";
        case grNoFloodMem:
            return "Out of memory in flood fill";
        case grFontNotFound:
            return "Font file not found";
        case grNoFontMem:
            return "Not enough memory to load font";
        case grInvalidMode:
            return "Invalid graphics mode for selected driver";
        case grError:
            return "Graphics error";
        case grIOerror:
            return "Graphics I/O error";
        case grInvalidFont:
            return "Invalid font file";
        case grInvalidFontNum:
            return "Invalid font number";
        case grInvalidVersion:
            return "Invalid File Version Number";
        default:
            return "Graphics error";
    }
}

int getmaxx() {
    return graphics::kWidth - 1;
}

int getmaxy() {
    return graphics::kHeight - 1;
}

int getmaxcolor() {
    return 15;
}

// --- Settings ---------------------------------------------------------------------------

void setcolor(int color) {
    // Colours keep their low 4 bits: 17 becomes 1.
    State().colour = color & 0x0F;
}

int getcolor() {
    return State().colour;
}

void setbkcolor(int color) {
    ScreenState& s = State();
    // Pixels of colour 0 are not rewritten; the new value is only stored and the screen marked as
    // changed.
    s.bkColour = color & 0x0F;
    s.dirty = true;
    graphics::detail::Drew();
}

int getbkcolor() {
    return State().bkColour;
}

void setfillstyle(int pattern, int color) {
    ScreenState& s = State();
    // A pattern out of range changes neither pattern nor colour. USER_FILL is accepted and reuses
    // the pattern last stored by setfillpattern.
    if (pattern < EMPTY_FILL || pattern > USER_FILL) {
        s.error = grError;
        return;
    }
    s.fillStyle = pattern;
    s.fillColour = color & 0x0F;
}

void setfillpattern(const char* upattern, int color) {
    ScreenState& s = State();
    // Reads exactly 8 bytes, one per row of the pattern, so upattern must point to that many; no
    // NUL ends it.
    for (int i = 0; i < 8; ++i) {
        s.userPattern[i] = static_cast<std::uint8_t>(upattern[i]);
    }
    s.fillStyle = USER_FILL;
    s.fillColour = color & 0x0F;
}

void getfillsettings(fillsettingstype* info) {
    info->pattern = State().fillStyle;
    info->color = State().fillColour;
}

void setlinestyle(int linestyle, unsigned upattern, int thickness) {
    ScreenState& s = State();
    if (linestyle < SOLID_LINE || linestyle > USERBIT_LINE ||
        (thickness != NORM_WIDTH && thickness != THICK_WIDTH)) {
        s.error = grError;
        return;
    }
    s.lineStyle = linestyle;
    // upattern counts only for USERBIT_LINE and is cut to 16 bits; the other styles take their
    // pattern from the table.
    s.linePattern = linestyle == USERBIT_LINE ? (upattern & 0xFFFF) : kLinePatterns[linestyle];
    s.thickness = thickness;
}

void getlinesettings(linesettingstype* info) {
    ScreenState& s = State();
    info->linestyle = s.lineStyle;
    info->upattern = s.linePattern;
    info->thickness = s.thickness;
}

void setwritemode(int mode) {
    // Modes other than XOR_PUT are treated as COPY_PUT, without an error.
    State().writeMode = mode == XOR_PUT ? XOR_PUT : COPY_PUT;
}

void settextstyle(int font, int direction, int charsize) {
    ScreenState& s = State();
    if (font < DEFAULT_FONT || font > BOLD_FONT) {
        s.error = grInvalidFontNum;
        return;
    }
    // The font is loaded before anything is stored, so a failing call leaves the old font,
    // direction and size together.
    if (Font(font) == nullptr) {
        s.error = grFontNotFound;
        return;
    }
    s.font = font;
    s.direction = direction == VERT_DIR ? VERT_DIR : HORIZ_DIR;
    // Kept as asked (the recorder shows it); sizes above 10 draw as 10.
    s.charSize = std::max(charsize, 0);
}

void setusercharsize(int multx, int divx, int multy, int divy) {
    ScreenState& s = State();
    // A zero divisor leaves both scales as they were. The scales take effect while the character
    // size is USER_CHAR_SIZE; 3 over 2 makes letters half as wide again.
    if (divx != 0 && divy != 0) {
        s.userScaleX = static_cast<float>(multx) / static_cast<float>(divx);
        s.userScaleY = static_cast<float>(multy) / static_cast<float>(divy);
    }
}

void settextjustify(int horiz, int vert) {
    ScreenState& s = State();
    if (horiz < LEFT_TEXT || horiz > RIGHT_TEXT || vert < BOTTOM_TEXT || vert > TOP_TEXT) {
        s.error = grError;
        return;
    }
    s.hjustify = horiz;
    s.vjustify = vert;
}

void gettextsettings(textsettingstype* info) {
    ScreenState& s = State();
    info->font = s.font;
    info->direction = s.direction;
    info->charsize = s.charSize;
    info->horiz = s.hjustify;
    info->vert = s.vjustify;
}

// The corners are screen coordinates, not relative to the viewport in force. With left at 100, a
// later x of 5 lands on column 105. The current position returns to the new origin.
void setviewport(int left, int top, int right, int bottom, int clip) {
    ScreenState& s = State();
    if (left < 0 || top < 0 || right > getmaxx() || bottom > getmaxy() || left > right ||
        top > bottom) {
        s.error = grError;
        return;
    }
    s.viewLeft = left;
    s.viewTop = top;
    s.viewRight = right;
    s.viewBottom = bottom;
    s.viewClip = clip;
    s.cpX = 0;
    s.cpY = 0;
    ApplyClip(s);
}

void getviewsettings(viewporttype* info) {
    ScreenState& s = State();
    *info = {s.viewLeft, s.viewTop, s.viewRight, s.viewBottom, s.viewClip};
}

// --- Drawing ----------------------------------------------------------------------------

void cleardevice() {
    ScreenState& s = State();
    if (!Ready(s)) {
        return;
    }
    EraseScreen(s);
    // EraseScreen has removed the clip, so the viewport's own is restored before anything else is
    // drawn.
    ApplyClip(s);
    s.cpX = 0;
    s.cpY = 0;
    graphics::detail::Drew();
}

void clearviewport() {
    ScreenState& s = State();
    if (!Ready(s)) {
        return;
    }
    s.frame.FillSolid(s.viewLeft, s.viewTop, s.viewRight, s.viewBottom, 0);
    // Texts outside the viewport keep their place in the list of shown texts.
    CoverTexts(s, s.viewLeft, s.viewTop, s.viewRight, s.viewBottom);
    s.cpX = 0;
    s.cpY = 0;
    graphics::detail::Drew();
}

void putpixel(int x, int y, int color) {
    ScreenState& s = State();
    if (!Ready(s)) {
        return;
    }
    s.frame.Put(x + s.viewLeft, y + s.viewTop, color);
    graphics::detail::Drew();
}

unsigned getpixel(int x, int y) {
    ScreenState& s = State();
    // There is no mode check here, so the last picture can still be read after closegraph.
    return static_cast<unsigned>(s.frame.Get(x + s.viewLeft, y + s.viewTop));
}

void moveto(int x, int y) {
    // The position is relative to the viewport and may lie outside it.
    State().cpX = x;
    State().cpY = y;
}

void moverel(int dx, int dy) {
    State().cpX += dx;
    State().cpY += dy;
}

int getx() {
    return State().cpX;
}

int gety() {
    return State().cpY;
}

void line(int x1, int y1, int x2, int y2) {
    ScreenState& s = State();
    if (!Ready(s)) {
        return;
    }
    StyledLine(s, x1 + s.viewLeft, y1 + s.viewTop, x2 + s.viewLeft, y2 + s.viewTop);
    graphics::detail::Drew();
}

void lineto(int x, int y) {
    ScreenState& s = State();
    // line adds the viewport origin itself, so the current position is passed as it stands.
    line(s.cpX, s.cpY, x, y);
    s.cpX = x;
    s.cpY = y;
}

void linerel(int dx, int dy) {
    ScreenState& s = State();
    lineto(s.cpX + dx, s.cpY + dy);
}

void rectangle(int left, int top, int right, int bottom) {
    ScreenState& s = State();
    if (!Ready(s)) {
        return;
    }
    int l = left + s.viewLeft;
    int t = top + s.viewTop;
    int r = right + s.viewLeft;
    int b = bottom + s.viewTop;
    StyledLine(s, l, t, r, t);
    StyledLine(s, r, t, r, b);
    StyledLine(s, r, b, l, b);
    StyledLine(s, l, b, l, t);
    graphics::detail::Drew();
}

void bar(int left, int top, int right, int bottom) {
    ScreenState& s = State();
    if (!Ready(s)) {
        return;
    }
    s.frame.Fill(left + s.viewLeft, top + s.viewTop, right + s.viewLeft, bottom + s.viewTop,
                 s.fillColour, CurrentPattern(s));
    // CoverTexts expects left <= right and top <= bottom, so corners given the other way round are
    // sorted first.
    CoverTexts(s, std::min(left, right) + s.viewLeft, std::min(top, bottom) + s.viewTop,
               std::max(left, right) + s.viewLeft, std::max(top, bottom) + s.viewTop);
    graphics::detail::Drew();
}

void bar3d(int left, int top, int right, int bottom, int depth, int topflag) {
    ScreenState& s = State();
    if (!Ready(s)) {
        return;
    }
    // The parts are drawn by the public calls, which add the viewport origin, so coordinates here
    // must stay relative. For (10, 20, 50, 80) with depth 8, the top runs from (10, 20) to (18,
    // 12) and on to (58, 12), and the side goes down to (58, 72).
    bar(left, top, right, bottom);
    rectangle(left, top, right, bottom);
    if (depth != 0) {
        // Without the top flag the two upper edges are left out, so another bar can stand on this
        // one.
        if (topflag != 0) {
            line(left, top, left + depth, top - depth);
            line(left + depth, top - depth, right + depth, top - depth);
        }
        line(right, top, right + depth, top - depth);
        line(right + depth, top - depth, right + depth, bottom - depth);
        line(right, bottom, right + depth, bottom - depth);
    }
}

void circle(int x, int y, int radius) {
    ellipse(x, y, 0, 360, radius, radius);
}

void arc(int x, int y, int stangle, int endangle, int radius) {
    ellipse(x, y, stangle, endangle, radius, radius);
}

void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius) {
    ScreenState& s = State();
    if (!Ready(s)) {
        return;
    }
    EllipseOutline(s, x + s.viewLeft, y + s.viewTop, stangle, endangle, xradius, yradius);
    graphics::detail::Drew();
}

void fillellipse(int x, int y, int xradius, int yradius) {
    // A full turn through sector, which then draws no radii.
    sector(x, y, 0, 360, xradius, yradius);
}

void pieslice(int x, int y, int stangle, int endangle, int radius) {
    sector(x, y, stangle, endangle, radius, radius);
}

void sector(int x, int y, int stangle, int endangle, int xradius, int yradius) {
    ScreenState& s = State();
    if (!Ready(s)) {
        return;
    }
    SectorFill(s, x + s.viewLeft, y + s.viewTop, stangle, endangle, xradius, yradius);
    graphics::detail::Drew();
}

void getarccoords(arccoordstype* arccoords) {
    // Reports the last outline drawn, which may come from arc, circle, ellipse or one of the
    // filled shapes.
    ScreenState& s = State();
    *arccoords = {s.arcX, s.arcY, s.arcStartX, s.arcStartY, s.arcEndX, s.arcEndY};
}

void floodfill(int x, int y, int border) {
    ScreenState& s = State();
    if (!Ready(s)) {
        return;
    }
    s.frame.FloodFill(x + s.viewLeft, y + s.viewTop, border & 0x0F, s.fillColour,
                      CurrentPattern(s));
    graphics::detail::Drew();
}

// --- Text -------------------------------------------------------------------------------

void outtext(const char* textstring) {
    ScreenState& s = State();
    if (!Ready(s)) {
        return;
    }
    DrawText(s, s.cpX, s.cpY, textstring);
    // The position advances for horizontal, left justified text, so successive calls continue the
    // line. With other settings the next text starts from the same point.
    if (s.direction == HORIZ_DIR && s.hjustify == LEFT_TEXT) {
        s.cpX += textwidth(textstring);
    }
}

void outtextxy(int x, int y, const char* textstring) {
    ScreenState& s = State();
    if (!Ready(s)) {
        return;
    }
    DrawText(s, x, y, textstring);
}

int textwidth(const char* textstring) {
    ScreenState& s = State();
    // Works outside graphics mode as well. With a missing font the result is 0, and Style has
    // stored the error.
    return static_cast<int>(std::lround(Width(Style(s), textstring)));
}

int textheight(const char* /*textstring*/) {
    ScreenState& s = State();
    TextStyle t = Style(s);
    if (t.font == nullptr) {
        return 0;
    }
    // The height depends on the style and not on the string: the default font gives 8 at size 1
    // and 24 at size 3.
    return static_cast<int>(std::lround(t.cap + t.descent));
}
