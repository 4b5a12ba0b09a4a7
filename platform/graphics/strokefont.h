// Stroked fonts from the Hershey vector fonts, indexed by code page 437 bytes.
//
// The Hershey fonts cover printable ASCII. The letters of the upper half of the code page
// are composed from a base letter and accent strokes (é = e + acute, ç = c + cedilla, ...);
// a few signs are drawn as letter sequences (æ as "ae") or taken from the Greek font (ß, µ).
// In the box-drawing rows (176..223) the accented capitals of code page 850 are drawn, so
// that texts typed in either code page show their letters. Bytes with no drawing show "?".
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace graphics {

// A point of a glyph in font units: x to the right from the glyph's origin, y up from the
// baseline.
struct StrokePoint {
    float x;
    float y;
};
using Stroke = std::vector<StrokePoint>;

struct Glyph {
    float advance = 0;
    std::vector<Stroke> strokes;
};

class StrokeFont {
  public:
    // Loads a Hershey font by name ("futural", "rowmant", ...); null when its data is missing.
    static std::unique_ptr<StrokeFont> Load(const std::string& name);

    const Glyph& Of(unsigned char c) const { return glyphs_[c]; }
    float capHeight() const { return capHeight_; }
    float xHeight() const { return xHeight_; }
    float descent() const { return descent_; }

  private:
    Glyph glyphs_[256];
    float capHeight_ = 21;
    float xHeight_ = 14;
    float descent_ = 7;
};

}  // namespace graphics
