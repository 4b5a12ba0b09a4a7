/*
 * Computes where the boxes, buttons and keys of the screens lie and which of them a touch hits,
 * without drawing anything or keeping state. The list screen goes from ListGridFor through
 * ListBoxes to ListTouched; the candidate screen from CandidateGeometryFor through PlanCandidates,
 * with ColumnCounts inside it, to PlanFits and CandidateTouched. The order of a box vector is its
 * meaning: the index is the list entry or the candidate position, so boxes must not be reordered.
 */
#include "LAYOUT.h"

#include <algorithm>

namespace layout {

namespace {

constexpr int kScreenRight = 639;
constexpr int kTwoColumnScreen = 17;  // an M whose candidate screen has two columns

// Mind the order left, right, top, bottom, unlike the x1, y1, x2, y2 of the button functions.
Rect Box(int left, int right, int top, int bottom) {
    return {static_cast<int16_t>(left), static_cast<int16_t>(right), static_cast<int16_t>(top),
            static_cast<int16_t>(bottom)};
}

bool Overlap(const Rect& a, const Rect& b) {
    // Edges belong to the boxes, so two that share a single row or column of pixels overlap.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

bool Inside(const Rect& r, int x, int y, int inset) {
    // The comparisons are strict: with inset 2, an edge pair 10 and 74 accepts 13 to 71.
    return r.left + inset < x && x < r.right - inset && r.top + inset < y && y < r.bottom - inset;
}

// ---------------------------------------------------------------- list screen

bool ListGridFor(int entries, ListGrid& grid) {
    // A refusal leaves grid untouched. The table below is indexed by the row count, so
    // kListMaxEntries must never need more than kListMaxRows rows.
    if (entries < 1 || entries > kListMaxEntries) {
        return false;
    }
    struct Row {
        int top, height, gap;
    };
    // Top, box height and row gap by the number of rows.
    static const Row kRows[kListMaxRows + 1] = {
        {0, 0, 0},   {60, 60, 3}, {60, 60, 3}, {60, 60, 3}, {60, 60, 3},
        {60, 60, 3}, {60, 56, 3}, {55, 50, 3}, {55, 42, 3}, {55, 36, 3},
        {55, 32, 3}, {55, 30, 3}, {55, 25, 3}, {55, 25, 3}, {55, 25, 2},
    };
    // Rounds up: 10 entries in three columns need 4 rows.
    const int rows = (entries + kListColumns - 1) / kListColumns;
    grid.columns = kListColumns;
    grid.width = kListBoxWidth;
    grid.height = kRows[rows].height;
    grid.columnGap = kListColumnGap;
    grid.rowGap = kRows[rows].gap;
    grid.top = kRows[rows].top;
    grid.entries = entries;
    grid.rows = rows;
    return true;
}

std::vector<Rect> ListBoxes(int entries) {
    std::vector<Rect> boxes;
    ListGrid g{};
    if (!ListGridFor(entries, g)) {
        return boxes;
    }
    const int n = g.entries;
    const int r = g.rows;
    int x = kListFirstX;
    for (int column = 0; column < g.columns && static_cast<int>(boxes.size()) < n; ++column) {
        int rows = r;
        // Evens out the columns when two places of the grid stay empty: 10 entries in 4 rows stand
        // as 4, 3, 3 instead of 4, 4, 2. With 11 or 12 entries the middle column is full and only
        // the last can be short.
        if (column == 1 && n != 3 * r && n != 3 * r - 1) {
            rows = r - 1;
        }
        int y = g.top;
        for (int row = 0; row < rows && static_cast<int>(boxes.size()) < n; ++row) {
            boxes.push_back(Box(x, x + g.width, y, y + g.height));
            y += g.height + g.rowGap;
        }
        x += g.width + g.columnGap;
    }
    return boxes;
}

int ListTouched(const std::vector<Rect>& boxes, int x, int y) {
    if (boxes.empty()) {
        return -1;
    }
    const int blank = static_cast<int>(boxes.size()) - 1;
    if (Inside(boxes[blank], x, y, 2)) {
        return blank;
    }
    for (int j = 0; j < blank; ++j) {
        if (Inside(boxes[j], x, y, 2)) {
            return j;
        }
    }
    return -1;
}

// ---------------------------------------------------------------- candidate screen

bool CandidateGeometryFor(int m, CandidateGeometry& g) {
    if (m > 51) {
        return false;
    }
    // g stays untouched above 51. The steps follow the capacity of 16 rows per column; 49 to 51
    // need 17 rows in three columns, hence the different sizes there.
    if (m <= 16) {
        g = {1, 16, 216, 0, 23, 16};
    } else if (m <= 32) {
        g = {2, 16, 126, 0, 23, 16};
    } else if (m <= 48) {
        g = {3, 16, 10, 0, 23, 16};
    } else {
        g = {3, 17, 10, 0, 22, 14};
    }
    // Centres the columns: half of what the boxes and the gaps between them leave of 640 pixels.
    // This replaces the firstX set above.
    g.firstX = (640 - g.columns * kCandidateBoxWidth - (g.columns - 1) * g.columnGap) / 2;
    return true;
}

std::vector<int> ColumnCounts(int layoutColumns, int rowsPerColumn, int effective,
                              int substitutes) {
    std::vector<int> counts;
    const int e = std::max(effective, 0);
    // One column is kept for the substitutes, and no more columns are used than the candidates
    // need. With 3 columns of 16 rows, substitutes and 21 candidates, 2 columns remain and the
    // counts are 11 and 10.
    int columns = layoutColumns - (substitutes > 0 ? 1 : 0);
    const int perColumn = std::max(rowsPerColumn, 1);
    const int needed = (e + perColumn - 1) / perColumn;
    if (needed < columns) {
        columns = needed;
    }
    if (e == 0) {
        return counts;
    }
    if (columns < 1) {
        columns = 1;  // the layout's only column is the substitutes'
    }
    int rows = e / columns;
    int remainder = e % columns;
    if (rows > kCandidateMaxRowsCap) {
        rows = kCandidateMaxRowsCap;
        remainder = 0;
    }
    for (int placed = 0; placed < e;) {
        int count = rows;
        // A remainder goes one each to the first columns, unless the columns are exactly full: 33
        // candidates in 2 columns of 16 give 16, 16, 1. The extra column may meet the substitutes,
        // which PlanFits detects.
        if (remainder > 0 && rows != rowsPerColumn) {
            ++count;
            --remainder;
        }
        count = std::min(std::max(count, 1), e - placed);
        counts.push_back(count);
        placed += count;
    }
    return counts;
}

CandidatePlan PlanCandidates(const CandidateGeometry& geometry, int effective, int substitutes) {
    CandidatePlan plan;
    const int s = std::max(substitutes, 0);
    CandidateGeometry g = geometry;
    if (g.columns == 1 && s > 0 && effective > 0) {
        // The screen's one column cannot hold the candidates and the substitutes' column
        // both: they stand as on the two-column screen, the candidates in its first column
        // and the substitutes in the mirrored one.
        CandidateGeometryFor(kTwoColumnScreen, g);
    }
    const int pitch = g.height + kCandidateRowGap;
    // Position 0 comes first, then the candidates column by column, then the substitutes, so that
    // the index in boxes is the position of the vote.
    plan.boxes.push_back(kListHeadBox);
    int x = g.firstX;
    for (int count : ColumnCounts(g.columns, g.rows, effective, s)) {
        int y = kCandidateTop;
        for (int k = 0; k < count; ++k) {
            plan.boxes.push_back(Box(x, x + kCandidateBoxWidth - 1, y, y + g.height - 1));
            y += pitch;
        }
        plan.columnCounts.push_back(count);
        plan.columnX.push_back(x);
        x += kCandidateBoxWidth + g.columnGap;
    }

    if (s > 0) {
        // Mirrors the first column: the substitutes start about as far from the right edge as that
        // column ends from the left.
        int sx = kScreenRight - (g.firstX + kCandidateBoxWidth);
        int sy = kCandidateTop;
        // From 70 candidates on, the substitutes continue below the last candidate column. The
        // heading takes a row of its own: after 20 candidates it stands in row 21 and the first
        // substitute in row 22.
        if (effective >= 70 && !plan.columnX.empty()) {
            sx = plan.columnX.back();
            sy = kCandidateTop + plan.columnCounts.back() * pitch;
        }
        plan.substitutesHeading = true;
        plan.headingX = sx;
        plan.headingY = sy;
        sy += pitch;
        for (int k = 0; k < s; ++k) {
            plan.boxes.push_back(Box(sx, sx + kCandidateBoxWidth - 1, sy, sy + g.height - 1));
            sy += pitch;
        }
    }
    return plan;
}

bool PlanFits(const CandidatePlan& plan, const CandidateGeometry& g) {
    // The list head is left out, since it need not lie between kCandidateTop and the button bar;
    // the heading is added because it takes up room like a box.
    std::vector<Rect> all(plan.boxes.begin() + (plan.boxes.empty() ? 0 : 1), plan.boxes.end());
    if (plan.substitutesHeading) {
        all.push_back(Box(plan.headingX, plan.headingX + kCandidateBoxWidth - 1, plan.headingY,
                          plan.headingY + g.height - 1));
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Rect& a = all[i];
        if (a.left < 0 || a.right > kScreenRight || a.top < kCandidateTop ||
            a.bottom >= kButtonBarTop) {
            return false;
        }
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            if (Overlap(a, all[j])) {
                return false;
            }
        }
    }
    return true;
}

int CandidateTouched(const std::vector<Rect>& boxes, int x, int y) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Rect& b = boxes[i];
        const bool hit =
            i == 0 ? (b.left <= x && x < b.right && b.top <= y && y <= b.bottom)
                   : (b.left + kCandidateHitFrom <= x && x < b.right - kCandidateHitInset &&
                      b.top + kCandidateHitInset <= y && y <= b.bottom - kCandidateHitInset);
        if (hit) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Rect ColourZone(const Rect& box) {
    // The bottom is one past the last row of the box, as half-open ranges like those of
    // Remplace_Couleur need.
    return Box(box.left, box.left + kCandidateGreyFrom, box.top, box.bottom + 1);
}

BarTouch ButtonBarTouched(bool marked, int x, int y) {
    if (y <= 452) {
        return BarTouch::None;
    }
    // marked must agree with the bar on the screen: a touch at x = 200 is Validate when there are
    // marks and Back when there are none.
    if (marked) {
        if (10 < x && x < 310) {
            return BarTouch::Validate;
        }
        if (330 < x && x < 630) {
            return BarTouch::Clear;
        }
        return BarTouch::None;
    }
    return 110 < x && x < 530 ? BarTouch::Back : BarTouch::None;
}

// ---------------------------------------------------------------- buttons and keypad

ButtonShape ButtonShapeOf(int x1, int y1, int x2, int y2) {
    // For (100, 200, 300, 260) r is 30, the centre height 230, and the end circles sit at x = 130
    // and 270. An odd height rounds r down.
    const int r = (y2 - y1) / 2;
    return {r, y1 + r, x1 + r, x2 - r};
}

Rect KeypadKey(int key) {
    const int column = key % 3;
    const int row = key / 3;
    const int left = 210 + 75 * column;
    const int top = 120 + 75 * row;
    // Key 10 starts in the middle column of the fourth row and covers the right one too, 285 to
    // 425; key 4 is 285 to 350 by 195 to 260.
    const int width = key == 10 ? 140 : 65;
    return Box(left, left + width, top, top + 65);
}

int KeypadTouched(int x, int y) {
    for (int key = 0; key < kKeypadKeys; ++key) {
        // The gaps between keys and a rim inside each key hit nothing and give -1.
        if (Inside(KeypadKey(key), x, y, 2)) {
            return key;
        }
    }
    return -1;
}

}  // namespace layout
