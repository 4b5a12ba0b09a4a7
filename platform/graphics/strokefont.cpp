/*
 * Builds a table of 256 stroke glyphs from a Hershey font, ready for lookup by byte. Load first
 * converts the printable ASCII range, then measures letter heights from those glyphs, because the
 * accents and raised signs are placed by them. Next it fills the other bytes with the question
 * mark, and last it overwrites those listed in kComposed with glyphs made from the ASCII ones or
 * from the Greek font. The library's fonts are needed only while loading, since the strokes are
 * copied out.
 */
#include "strokefont.h"

extern "C" {
#include <hersheyfont.h>
}

#include <algorithm>
#include <map>
#include <memory>

namespace graphics {

namespace {

enum class Mark { None, Acute, Grave, Circumflex, Diaeresis, Ring, Tilde, Cedilla, Slash, Bar };

// How one byte of the upper half of the code page is drawn.
struct Composed {
    // Index of the glyph this entry replaces. The bases are ASCII characters and the codes start
    // at 128, so no entry builds on another and their order doesn't matter.
    unsigned char code;
    // Letter is a base with an optional mark, Sequence sets several glyphs side by side, Greek
    // takes the base from the Greek font, Raised lifts the base and may shrink it, and Inverted
    // turns it by half a turn.
    enum Kind { Letter, Sequence, Greek, Raised, Inverted } kind;
    const char* base;  // base letter(s)
    // Read for Letter entries only.
    Mark mark;
};

// clang-format off
constexpr Composed kComposed[] = {
    {128, Composed::Letter, "C", Mark::Cedilla},    {129, Composed::Letter, "u", Mark::Diaeresis},
    {130, Composed::Letter, "e", Mark::Acute},      {131, Composed::Letter, "a", Mark::Circumflex},
    {132, Composed::Letter, "a", Mark::Diaeresis},  {133, Composed::Letter, "a", Mark::Grave},
    {134, Composed::Letter, "a", Mark::Ring},       {135, Composed::Letter, "c", Mark::Cedilla},
    {136, Composed::Letter, "e", Mark::Circumflex}, {137, Composed::Letter, "e", Mark::Diaeresis},
    {138, Composed::Letter, "e", Mark::Grave},      {139, Composed::Letter, "i", Mark::Diaeresis},
    {140, Composed::Letter, "i", Mark::Circumflex}, {141, Composed::Letter, "i", Mark::Grave},
    {142, Composed::Letter, "A", Mark::Diaeresis},  {143, Composed::Letter, "A", Mark::Ring},
    {144, Composed::Letter, "E", Mark::Acute},      {145, Composed::Sequence, "ae", Mark::None},
    {146, Composed::Sequence, "AE", Mark::None},    {147, Composed::Letter, "o", Mark::Circumflex},
    {148, Composed::Letter, "o", Mark::Diaeresis},  {149, Composed::Letter, "o", Mark::Grave},
    {150, Composed::Letter, "u", Mark::Circumflex}, {151, Composed::Letter, "u", Mark::Grave},
    {152, Composed::Letter, "y", Mark::Diaeresis},  {153, Composed::Letter, "O", Mark::Diaeresis},
    {154, Composed::Letter, "U", Mark::Diaeresis},  {155, Composed::Letter, "c", Mark::Bar},
    {156, Composed::Letter, "L", Mark::Bar},        {157, Composed::Letter, "Y", Mark::Bar},
    {158, Composed::Sequence, "Pt", Mark::None},    {159, Composed::Letter, "f", Mark::None},
    {160, Composed::Letter, "a", Mark::Acute},      {161, Composed::Letter, "i", Mark::Acute},
    {162, Composed::Letter, "o", Mark::Acute},      {163, Composed::Letter, "u", Mark::Acute},
    {164, Composed::Letter, "n", Mark::Tilde},      {165, Composed::Letter, "N", Mark::Tilde},
    {166, Composed::Raised, "a", Mark::None},       {167, Composed::Raised, "o", Mark::None},
    {168, Composed::Inverted, "?", Mark::None},     {171, Composed::Sequence, "1/2", Mark::None},
    {172, Composed::Sequence, "1/4", Mark::None},   {173, Composed::Inverted, "!", Mark::None},
    {174, Composed::Sequence, "<<", Mark::None},    {175, Composed::Sequence, ">>", Mark::None},
    // Code page 850 capitals in the box-drawing rows.
    {181, Composed::Letter, "A", Mark::Acute},      {182, Composed::Letter, "A", Mark::Circumflex},
    {183, Composed::Letter, "A", Mark::Grave},      {198, Composed::Letter, "a", Mark::Tilde},
    {199, Composed::Letter, "A", Mark::Tilde},      {210, Composed::Letter, "E", Mark::Circumflex},
    {211, Composed::Letter, "E", Mark::Diaeresis},  {212, Composed::Letter, "E", Mark::Grave},
    {213, Composed::Letter, "i", Mark::None},       {214, Composed::Letter, "I", Mark::Acute},
    {215, Composed::Letter, "I", Mark::Circumflex}, {216, Composed::Letter, "I", Mark::Diaeresis},
    {222, Composed::Letter, "I", Mark::Grave},
    // Greek letters and signs of code page 437.
    {224, Composed::Greek, "a", Mark::None},        {225, Composed::Greek, "b", Mark::None},
    {226, Composed::Greek, "G", Mark::None},        {227, Composed::Greek, "p", Mark::None},
    {228, Composed::Greek, "S", Mark::None},        {229, Composed::Greek, "s", Mark::None},
    {230, Composed::Greek, "m", Mark::None},        {231, Composed::Greek, "t", Mark::None},
    {232, Composed::Greek, "F", Mark::None},        {235, Composed::Greek, "d", Mark::None},
    {241, Composed::Letter, "+", Mark::None},       {248, Composed::Raised, "o", Mark::None},
    {250, Composed::Raised, ".", Mark::None},       {253, Composed::Raised, "2", Mark::None},
    {255, Composed::Letter, " ", Mark::None},
};
// clang-format on

Glyph FromHershey(hershey_font* font, unsigned char c) {
    Glyph g;
    const hershey_glyph* hg = hershey_font_glyph(font, c);
    // A character the font lacks, or one of zero width, becomes an empty glyph with no advance.
    if (hg == nullptr || hg->width == 0) {
        return g;
    }
    g.advance = hg->width;
    // The paths form a linked list, and each becomes one stroke drawn without lifting the pen.
    for (const hershey_path* p = hg->paths; p != nullptr; p = p->next) {
        Stroke s;
        for (unsigned i = 0; i < p->nverts; ++i) {
            s.push_back({static_cast<float>(p->verts[i].x), static_cast<float>(p->verts[i].y)});
        }
        g.strokes.push_back(std::move(s));
    }
    return g;
}

// Puts one glyph to the right of another by shifting its points by the advance reached so far.
// Three glyphs with advances 20, 22 and 20 start at 0, 20 and 42 and give a total advance of 62.
void Append(Glyph& to, const Glyph& from) {
    // Each stroke is taken by value, so the shift doesn't alter the source glyph, which stays in
    // use in the table.
    for (Stroke s : from.strokes) {
        for (StrokePoint& p : s) {
            p.x += to.advance;
        }
        to.strokes.push_back(std::move(s));
    }
    to.advance += from.advance;
}

// Scales about the origin on the baseline, then moves. The advance is left alone, so a caller that
// wants a narrower or wider cell must scale it too.
void Transform(Glyph& g, float scale, float dx, float dy) {
    for (Stroke& s : g.strokes) {
        for (StrokePoint& p : s) {
            p.x = p.x * scale + dx;
            p.y = p.y * scale + dy;
        }
    }
}

// Horizontal extent of the strokes.
void Extent(const Glyph& g, float& left, float& right) {
    // The limits start crossed over so that the first point sets them. If they are still crossed
    // at the end there were no strokes, and the whole advance is used instead.
    left = g.advance;
    right = 0;
    for (const Stroke& s : g.strokes) {
        for (const StrokePoint& p : s) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
        }
    }
    if (left > right) {
        left = 0;
        right = g.advance;
    }
}

// Small diamond, the shape of the Hershey dots.
Stroke Dot(float x, float y, float r) {
    // The first point is repeated at the end to close the outline.
    return {{x, y + r}, {x - r, y}, {x, y - r}, {x + r, y}, {x, y + r}};
}

}  // namespace

std::unique_ptr<StrokeFont> StrokeFont::Load(const std::string& name) {
    struct Free {
        void operator()(hershey_font* f) const { hershey_font_free(f); }
    };
    // The deleter frees the library's font on every way out of this function.
    std::unique_ptr<hershey_font, Free> hf(hershey_font_load(name.c_str()));
    if (!hf) {
        return nullptr;
    }
    // The Greek font may be missing without making the load fail; its entries then keep the
    // question mark.
    std::unique_ptr<hershey_font, Free> greek(hershey_font_load("greek"));
    auto font = std::make_unique<StrokeFont>();
    for (int c = 32; c < 128; ++c) {
        font->glyphs_[c] = FromHershey(hf.get(), static_cast<unsigned char>(c));
    }
    // Highest point of a glyph above the baseline, or 0 when it has no strokes.
    auto top = [&](unsigned char c) {
        float t = 0;
        for (const Stroke& s : font->glyphs_[c].strokes) {
            for (const StrokePoint& p : s) {
                t = std::max(t, p.y);
            }
        }
        return t;
    };
    // Depth of a glyph below the baseline, as a positive number; 0 when nothing goes below it.
    auto bottom = [&](unsigned char c) {
        float b = 0;
        for (const Stroke& s : font->glyphs_[c].strokes) {
            for (const StrokePoint& p : s) {
                b = std::min(b, p.y);
            }
        }
        return -b;
    };
    // A font without a usable H counts as 21 units high, and without a usable x the x-height is
    // two thirds of the capital height, so 21 gives 14. This also keeps u below from being zero.
    font->capHeight_ = top('H') > 0 ? top('H') : 21;
    font->xHeight_ = top('x') > 0 ? top('x') : font->capHeight_ * 2 / 3;
    font->descent_ = std::max(bottom('g'), bottom('p'));
    // Marks are sized in this unit so that they grow with the font: a capital height of 21 gives
    // 1, and 42 gives 2.
    const float u = font->capHeight_ / 21;  // one unit of the Hershey design grid

    const Glyph unknown = font->glyphs_[static_cast<unsigned char>('?')];
    // Runs before the composed glyphs are stored, so that a byte absent from the table, or skipped
    // in it, still draws something.
    for (int c = 0; c < 256; ++c) {
        if (c < 32 || c >= 128) {
            font->glyphs_[c] = unknown;
        }
    }
    for (const Composed& k : kComposed) {
        Glyph g;
        switch (k.kind) {
            case Composed::Sequence:
                for (const char* p = k.base; *p != '\0'; ++p) {
                    Append(g, font->glyphs_[static_cast<unsigned char>(*p)]);
                }
                break;
            case Composed::Greek:
                if (!greek) {
                    // Goes on to the next table entry, past the store at the end of the loop.
                    continue;
                }
                g = FromHershey(greek.get(), static_cast<unsigned char>(k.base[0]));
                Transform(g, font->capHeight_ / 21, 0, 0);
                // Transform doesn't touch the advance, so it gets the same scale here to keep the
                // spacing in proportion.
                g.advance *= font->capHeight_ / 21;
                break;
            case Composed::Raised: {
                const Glyph& b = font->glyphs_[static_cast<unsigned char>(k.base[0])];
                g = b;
                bool point = k.base[0] == '.';
                // The dot keeps its size and is only lifted; other raised signs shrink to 60
                // percent. The cell keeps its full advance, so with an advance of 20 the shrunken
                // sign moves right by 20 * 0.4 / 2 = 4 to stay centred.
                float scale = point ? 1.0f : 0.6f;
                float lift = point ? font->xHeight_ * 0.4f : font->capHeight_ * 0.45f;
                Transform(g, scale, b.advance * (1 - scale) / 2, lift);
                break;
            }
            case Composed::Inverted: {
                g = font->glyphs_[static_cast<unsigned char>(k.base[0])];
                // Mirroring both axes about the cell's middle is a half turn. With a capital
                // height of 21 and a descent of 7 the centre is 7, so a point at 21 goes to -7 and
                // one on the baseline goes to 14: the sign hangs below the line.
                float cy = (font->capHeight_ - font->descent_) / 2;
                for (Stroke& s : g.strokes) {
                    for (StrokePoint& p : s) {
                        p.x = g.advance - p.x;
                        p.y = 2 * cy - p.y;
                    }
                }
                break;
            }
            case Composed::Letter: {
                unsigned char base = static_cast<unsigned char>(k.base[0]);
                g = font->glyphs_[base];
                bool lower = base >= 'a' && base <= 'z';
                // Code 213 is the dotless i itself. It has no mark, so it must be named here to
                // lose its dot.
                if (base == 'i' && (k.mark != Mark::None || k.code == 213)) {
                    // Dotless i: drop the strokes above the x-height.
                    std::erase_if(g.strokes, [&](const Stroke& s) {
                        // A stroke goes only if all its points lie above the limit, so the stem,
                        // which reaches lower, stays. The extra unit allows for a stem that
                        // slightly overshoots the x-height.
                        return std::all_of(s.begin(), s.end(), [&](const StrokePoint& p) {
                            return p.y > font->xHeight_ + u;
                        });
                    });
                }
                float left;
                float right;
                // Measured on the strokes rather than the advance, so that marks sit over the
                // visible letter even when its side margins differ.
                Extent(g, left, right);
                float cx = (left + right) / 2;
                float t = lower ? font->xHeight_ : font->capHeight_;
                // Marks lie between lo and hi, clear of the letter. With u = 1, an x-height of 14
                // gives 17 to 21, and a capital height of 21 gives 23 to 26.5; capitals get a
                // smaller gap and a flatter mark.
                float lo = t + (lower ? 3 : 2) * u;
                float hi = t + (lower ? 7 : 5.5f) * u;
                float mid = (lo + hi) / 2;
                switch (k.mark) {
                    case Mark::None:
                        break;
                    case Mark::Acute:
                        g.strokes.push_back({{cx - 2 * u, lo}, {cx + 2 * u, hi}});
                        break;
                    case Mark::Grave:
                        g.strokes.push_back({{cx - 2 * u, hi}, {cx + 2 * u, lo}});
                        break;
                    case Mark::Circumflex:
                        g.strokes.push_back({{cx - 3 * u, lo}, {cx, hi}, {cx + 3 * u, lo}});
                        break;
                    case Mark::Diaeresis:
                        g.strokes.push_back(Dot(cx - 3 * u, mid, u));
                        g.strokes.push_back(Dot(cx + 3 * u, mid, u));
                        break;
                    case Mark::Ring:
                        g.strokes.push_back({{cx, hi},
                                             {cx - 1.5f * u, mid},
                                             {cx, lo},
                                             {cx + 1.5f * u, mid},
                                             {cx, hi}});
                        break;
                    case Mark::Tilde:
                        g.strokes.push_back({{cx - 3.5f * u, mid - u},
                                             {cx - 1.5f * u, hi},
                                             {cx + 1.5f * u, lo},
                                             {cx + 3.5f * u, mid + u}});
                        break;
                    case Mark::Cedilla:
                        // Hangs from the baseline, so unlike the accents it doesn't depend on the
                        // letter's height.
                        g.strokes.push_back({{cx, 0},
                                             {cx, -2 * u},
                                             {cx + 2 * u, -3.5f * u},
                                             {cx, -5.5f * u},
                                             {cx - 1.5f * u, -5 * u}});
                        break;
                    case Mark::Slash:
                        g.strokes.push_back({{left, -u}, {right, t + u}});
                        break;
                    case Mark::Bar:
                        // A small letter gets an upright bar that sticks out 3 units at both ends,
                        // as in the cent sign; a capital gets a level bar at 45 percent of its
                        // height, as in the pound and yen signs.
                        if (lower) {
                            g.strokes.push_back({{cx, -3 * u}, {cx, t + 3 * u}});
                        } else {
                            g.strokes.push_back({{left, t * 0.45f}, {right, t * 0.45f}});
                        }
                        break;
                }
                if (k.code == 241) {  // plus-minus: the plus over a rule
                    // The rule lies on the baseline and is as wide as the strokes of the plus.
                    g.strokes.push_back({{left, 0}, {right, 0}});
                }
                break;
            }
        }
        font->glyphs_[k.code] = std::move(g);
    }
    return font;
}

}  // namespace graphics
