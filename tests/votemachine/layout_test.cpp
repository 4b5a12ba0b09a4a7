/*
 * Checks the screen geometry of the voting machine without drawing: list boxes, candidate columns,
 * the button bar, a rounded button and the keypad. The tests ask layout for rectangles, compare
 * them with worked pixel values, then send touch points through the matching hit-test to see which
 * index or button comes back. Candidate screens take two steps: CandidateGeometryFor fills a
 * geometry from M, PlanCandidates places the lists on it, and PlanFits judges the result. The
 * tests share no state. Rect values are written left, right, top, bottom.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LAYOUT.h"

namespace {

using layout::Rect;

// Boxes per column, keyed by their left edge.
std::map<int, int> PerColumn(const std::vector<Rect>& boxes) {
    // Relies on the boxes of one column having exactly the same left edge; a box one pixel off
    // would open a column of its own. The map sorts by that edge, so iteration runs from the
    // leftmost column to the right.
    std::map<int, int> columns;
    for (const Rect& b : boxes) {
        ++columns[b.left];
    }
    return columns;
}

// Keeps the map's ascending order, so the first count belongs to the leftmost column. A column
// without boxes has no entry: one list entry gives {1}, not {1, 0, 0}.
std::vector<int> Counts(const std::map<int, int>& columns) {
    std::vector<int> out;
    for (const auto& [x, n] : columns) {
        out.push_back(n);
    }
    return out;
}

bool Overlap(const Rect& a, const Rect& b) {
    // Edges are inclusive, so boxes sharing a single pixel line overlap: a right edge of 212
    // collides with a left edge of 212 but not with one of 213.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

TEST(ListScreen, EveryEntryCountFrom1To42) {
    for (int n = 1; n <= 42; ++n) {
        SCOPED_TRACE(std::to_string(n) + " entries");
        const std::vector<Rect> boxes = layout::ListBoxes(n);
        // A wrong size ends the test here. Past this point there is at least one box, so
        // columns[0] below exists.
        ASSERT_EQ(static_cast<int>(boxes.size()), n);
        // Rows needed in three columns, rounded up: 7 entries give (7 + 2) / 3 = 3, and 6 give 8 /
        // 3 = 2.
        const int r = (n + 2) / 3;
        const std::vector<int> columns = Counts(PerColumn(boxes));
        ASSERT_LE(columns.size(), 3u);
        EXPECT_EQ(columns[0], r);
        // Column 1 leaves its last row empty unless n is 3r or 3r - 1.
        if (columns.size() > 1) {
            // With r = 3, lists of 9 and 8 entries put three boxes in column 1, while 7 entries
            // put two there.
            EXPECT_EQ(columns[1], n == 3 * r || n == 3 * r - 1 ? r : r - 1);
        }
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Rect& b = boxes[i];
            // The width is the same for every n; only the height depends on the rows. Columns 211
            // apart start at 4, 215 and 426, so the last one ends at 634, inside the limit of 639.
            EXPECT_EQ(b.right - b.left, 208);
            EXPECT_GE(b.top, 55);
            EXPECT_LE(b.bottom, 479);
            EXPECT_GE(b.left, 4);
            EXPECT_LE(b.right, 639);
            // Starting at i + 1 tests each pair once, which is enough because Overlap gives the
            // same answer in either order.
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                EXPECT_FALSE(Overlap(b, boxes[j])) << i << " and " << j;
            }
            // The middle of each box falls on it; its 2-pixel border does not.
            const int mx = (b.left + b.right) / 2;
            const int my = (b.top + b.bottom) / 2;
            EXPECT_EQ(layout::ListTouched(boxes, mx, my), static_cast<int>(i));
            EXPECT_EQ(layout::ListTouched(boxes, b.left + 2, my), -1);
            EXPECT_EQ(layout::ListTouched(boxes, mx, b.bottom - 2), -1);
        }
        // The title rows are not a box.
        EXPECT_EQ(layout::ListTouched(boxes, 320, 35), -1);
    }
    // Just outside 1 to 42 the result is an empty list, not a clamped one; 42 is three columns of
    // 14 rows.
    EXPECT_TRUE(layout::ListBoxes(0).empty());
    EXPECT_TRUE(layout::ListBoxes(43).empty());
}

TEST(ListScreen, ColumnsAndRowsOfTheExamples) {
    struct Case {
        int entries;
        std::vector<int> columns;
    };
    // Each case pairs a number of entries with its boxes per column, left to right. Lists of 4, 5
    // and 6 all have two rows and show columns 1 and 2 filling up in turn; the 7th entry starts a
    // third row.
    const std::vector<Case> cases = {
        {1, {1}},       {4, {2, 1, 1}}, {5, {2, 2, 1}},
        {6, {2, 2, 2}}, {7, {3, 2, 2}}, {42, {14, 14, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries");
        const std::vector<Rect> boxes = layout::ListBoxes(c.entries);
        EXPECT_EQ(Counts(PerColumn(boxes)), c.columns);
        EXPECT_EQ(boxes.front().left, 4);
    }
    // 14 rows: height 25, gap 2, the last row ends at 55 + 13 * 27 + 25.
    const std::vector<Rect> full = layout::ListBoxes(42);
    EXPECT_EQ(full[13].bottom, 431);
    // Boxes run down a column before moving right: index 13 ends column 0 and index 14 opens
    // column 1.
    EXPECT_EQ(full[14].left, 4 + 211);
    // 6 rows: box height 56.
    layout::ListGrid g{};
    ASSERT_TRUE(layout::ListGridFor(18, g));
    EXPECT_EQ(g.rows, 6);
    EXPECT_EQ(g.height, 56);
    EXPECT_EQ(g.top, 60);
    // With 4 entries the blank box stands alone in column 2 and is tested first.
    const std::vector<Rect> four = layout::ListBoxes(4);
    EXPECT_EQ(four[3].left, 4 + 2 * 211);
    EXPECT_EQ(layout::ListTouched(four, four[3].left + 50, four[3].top + 30), 3);
    // Between two boxes of a column: nothing.
    EXPECT_EQ(layout::ListTouched(four, 100, (four[0].bottom + four[1].top) / 2), -1);
}

TEST(CandidateScreen, GeometryByM) {
    struct Case {
        int m;
        int columns, rows, gap, firstX, height, name2;
    };
    // The cases sit at the ends of each range of M: up to 16 one column, 17 to 32 two, 33 to 48
    // three, and 49 to 51 three with a 17th row, paid for by a box height of 22 instead of 23. An
    // M of -1 still gets the one-column screen.
    const std::vector<Case> cases = {
        {-1, 1, 16, 216, 219, 23, 16}, {16, 1, 16, 216, 219, 23, 16}, {17, 2, 16, 126, 55, 23, 16},
        {32, 2, 16, 126, 55, 23, 16},  {33, 3, 16, 10, 7, 23, 16},    {48, 3, 16, 10, 7, 23, 16},
        {49, 3, 17, 10, 7, 22, 14},    {51, 3, 17, 10, 7, 22, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("M = " + std::to_string(c.m));
        layout::CandidateGeometry g{};
        ASSERT_TRUE(layout::CandidateGeometryFor(c.m, g));
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.columnGap, c.gap);
        EXPECT_EQ(g.firstX, c.firstX);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.name2Offset, c.name2);
    }
    layout::CandidateGeometry g{};
    // Three columns of 17 rows hold 51, so 52 has no geometry and the call returns false.
    EXPECT_FALSE(layout::CandidateGeometryFor(52, g));
}

TEST(CandidateScreen, PlansOfTheExamples) {
    layout::CandidateGeometry g{};

    // M = 12, E = 10, S = 0: one column of 10 at x 219 down to y 281.
    ASSERT_TRUE(layout::CandidateGeometryFor(12, g));
    // boxes[0] is the list head, so candidate i has index i and 10 candidates make 11 boxes. Rows
    // are 25 pixels apart: the tenth starts at 34 + 9 * 25 = 259 and ends 22 lower, at 281.
    layout::CandidatePlan p = layout::PlanCandidates(g, 10, 0);
    EXPECT_EQ(p.columnCounts, std::vector<int>({10}));
    ASSERT_EQ(p.boxes.size(), 11u);
    EXPECT_EQ(p.boxes[0], (Rect{82, 132, 2, 27}));
    EXPECT_EQ(p.boxes[1], (Rect{219, 420, 34, 56}));
    EXPECT_EQ(p.boxes[10].bottom, 281);
    EXPECT_FALSE(p.substitutesHeading);
    EXPECT_TRUE(layout::PlanFits(p, g));

    // M = 30, E = 14, S = 6: one column at 55, the substitutes at 382 below their heading.
    ASSERT_TRUE(layout::CandidateGeometryFor(30, g));
    p = layout::PlanCandidates(g, 14, 6);
    EXPECT_EQ(p.columnCounts, std::vector<int>({14}));
    EXPECT_EQ(p.columnX, std::vector<int>({55}));
    EXPECT_TRUE(p.substitutesHeading);
    EXPECT_EQ(p.headingX, 382);
    EXPECT_EQ(p.headingY, 34);
    // Substitutes follow the effective candidates in the same vector: after 14 of those, index 15
    // is the first substitute and index 20 the sixth. The heading occupies the row at 34, which
    // pushes the first substitute to 59.
    EXPECT_EQ(p.boxes[15], (Rect{382, 583, 59, 81}));  // the second row
    EXPECT_EQ(p.boxes[20].top, 34 + 6 * 25);
    EXPECT_TRUE(layout::PlanFits(p, g));

    // M = 51, E = 50, S = 0: columns of 17, 17 and 16.
    ASSERT_TRUE(layout::CandidateGeometryFor(51, g));
    // 50 / 3 is 16 with 2 left over, so the first two columns take one more each.
    p = layout::PlanCandidates(g, 50, 0);
    EXPECT_EQ(p.columnCounts, std::vector<int>({17, 17, 16}));
    EXPECT_EQ(p.columnX, std::vector<int>({7, 219, 431}));
    EXPECT_TRUE(layout::PlanFits(p, g));
}

TEST(CandidateScreen, ColumnPlansNeverDivideByZero) {
    struct Case {
        const char* what;
        int columns, rows, e, s;
        std::vector<int> counts;
    };
    // The counts cover the effective candidates only. Two columns of 8 rows hold 16, so the 17th
    // opens a third column. Zero rows set no limit: 4 candidates over 3 columns still give 2, 1,
    // 1. A column stops at 23, so 30 splits into 23 and 7.
    const std::vector<Case> cases = {
        {"no effective candidate", 2, 16, 0, 3, {}},
        {"nothing at all", 1, 16, 0, 0, {}},
        {"the only column kept for the substitutes", 1, 16, 5, 2, {5}},
        {"a column plan of zero rows per column", 3, 0, 4, 0, {2, 1, 1}},
        {"candidate 17 opens a third column", 2, 8, 17, 0, {8, 8, 1}},
        {"the remainder goes to the first columns", 3, 17, 50, 0, {17, 17, 16}},
        {"fewer candidates than columns", 3, 16, 2, 0, {2}},
        {"more than 23 rows in a column", 1, 40, 30, 0, {23, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layout::ColumnCounts(c.columns, c.rows, c.e, c.s), c.counts);
    }
    // Such lists are drawn without dividing by zero.
    layout::CandidateGeometry g{};
    ASSERT_TRUE(layout::CandidateGeometryFor(20, g));
    const layout::CandidatePlan noEffective = layout::PlanCandidates(g, 0, 3);
    EXPECT_EQ(noEffective.boxes.size(), 4u);
    // With no effective candidate, the substitutes start at index 1, right after the list head,
    // yet keep their place in the right-hand column.
    EXPECT_EQ(noEffective.boxes[1].left, 382);
    EXPECT_TRUE(layout::PlanFits(noEffective, g));
}

// The one-column screen (N - 1 up to 16) gives its column to the substitutes' heading when a
// list has any; the list then stands as on the two-column screen.
TEST(CandidateScreen, OneColumnScreenHoldsListsWithSubstitutes) {
    struct Case {
        const char* what;
        int m, e, s;
        // A list that is too long still gets a plan with all its boxes; only PlanFits turns false.
        // The box count is therefore checked for those cases too.
        bool fits;
        std::vector<int> columnX;  // of the effective candidates
        int substitutesX;          // -1: no heading
    };
    // The heading positions equal 638 minus the right edge of the first column: 638 - 256 = 382
    // beside a column at 55, and 638 - 420 = 218 for one at 219. Of the 16 rows the heading uses
    // one, which leaves 15 for substitutes.
    const std::vector<Case> cases = {
        {"N 13, 5 and 2", 12, 5, 2, true, {55}, 382},
        {"N 13, 4 and 3", 12, 4, 3, true, {55}, 382},
        {"N 13, 6 and none", 12, 6, 0, true, {219}, -1},
        {"one candidate, one substitute", 0, 1, 1, true, {55}, 382},
        {"16 and 15: every row taken", 16, 16, 15, true, {55}, 382},
        {"substitutes alone keep the mirror of the one column", 12, 0, 3, true, {}, 218},
        {"17 candidates: one row more than the screen has", 16, 17, 1, false, {55}, 382},
        {"16 substitutes under their heading: one row too many", 16, 1, 16, false, {55}, 382},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layout::CandidateGeometry g{};
        ASSERT_TRUE(layout::CandidateGeometryFor(c.m, g));
        ASSERT_EQ(g.columns, 1);
        const layout::CandidatePlan p = layout::PlanCandidates(g, c.e, c.s);
        EXPECT_EQ(layout::PlanFits(p, g), c.fits);
        EXPECT_EQ(p.columnX, c.columnX);
        ASSERT_EQ(p.boxes.size(), static_cast<std::size_t>(1 + c.e + c.s));
        EXPECT_EQ(p.substitutesHeading, c.substitutesX >= 0);
        // Without a heading the effective column stays at 219, so the loops below, written for a
        // column at 55, do not apply.
        if (c.substitutesX < 0) {
            continue;
        }
        EXPECT_EQ(p.headingX, c.substitutesX);
        EXPECT_EQ(p.headingY, 34);
        for (int i = 1; i <= c.e; ++i) {
            EXPECT_EQ(p.boxes[i], (Rect{55, 256, static_cast<int16_t>(34 + (i - 1) * 25),
                                        static_cast<int16_t>(56 + (i - 1) * 25)}));
        }
        for (int k = 0; k < c.s; ++k) {  // from the row below the heading
            EXPECT_EQ(p.boxes[1 + c.e + k],
                      (Rect{static_cast<int16_t>(c.substitutesX),
                            static_cast<int16_t>(c.substitutesX + 201),
                            static_cast<int16_t>(59 + k * 25), static_cast<int16_t>(81 + k * 25)}));
        }
    }
}

TEST(CandidateScreen, TouchesFallOnTheRightHalfOfABox) {
    layout::CandidateGeometry g{};
    ASSERT_TRUE(layout::CandidateGeometryFor(12, g));
    const std::vector<Rect> boxes = layout::PlanCandidates(g, 3, 0).boxes;
    // Only part of a candidate's box answers. The right half of this one begins at 219 + 101 =
    // 320, and the inset already excludes x = 413 and y = 75. The list head has no such inset: it
    // answers from its left edge, 82, and on its bottom row, 27.
    const Rect& b = boxes[2];  // (219, 420, 59, 81)
    struct Case {
        const char* what;
        int x, y, position;
    };
    const std::vector<Case> cases = {
        {"list head", 100, 15, 0},
        {"list head, right edge excluded", 132, 15, -1},
        {"list head, bottom edge included", 82, 27, 0},
        {"right half", b.left + 150, b.top + 11, 2},
        {"first pixel of the right half", b.left + 101, b.top + 7, 2},
        {"left half (number and name)", b.left + 100, b.top + 11, -1},
        {"inset at the right", b.right - 7, b.top + 11, -1},
        {"inset at the bottom", b.left + 150, b.bottom - 6, -1},
        {"last pixel inside the inset", b.left + 150, b.bottom - 7, 2},
        {"header line", 300, 30, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layout::CandidateTouched(boxes, c.x, c.y), c.position);
    }
    // The colour zone stops 29 pixels short of the box's right edge (420 - 29 = 391) and reaches
    // one row past its bottom, 82 against 81.
    EXPECT_EQ(layout::ColourZone(b), (Rect{219, 391, 59, 82}));
}

TEST(CandidateScreen, ButtonBar) {
    using layout::BarTouch;
    struct Case {
        const char* what;
        bool marked;
        int x, y;
        BarTouch touch;
    };
    // The marked flag selects which buttons exist, so the same point (320, 460) is None between
    // Validate and Clear but hits Back when nothing is marked.
    const std::vector<Case> cases = {
        {"validate", true, 100, 460, BarTouch::Validate},
        {"clear", true, 500, 460, BarTouch::Clear},
        {"between the two buttons", true, 320, 460, BarTouch::None},
        {"back", false, 320, 460, BarTouch::Back},
        {"left of the back button", false, 110, 460, BarTouch::None},
        {"above the bar", true, 100, 452, BarTouch::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layout::ButtonBarTouched(c.marked, c.x, c.y), c.touch);
    }
}

TEST(Buttons, RoundedButtonOfTheExample) {
    // Arguments run left, top, right, bottom, unlike Rect. Halves are rounded down: r = 27 / 2 =
    // 13 and cy = 931 / 2 = 465. The centres lie r inside the sides, at 110 + 13 and 530 - 13.
    const layout::ButtonShape b = layout::ButtonShapeOf(110, 452, 530, 479);
    EXPECT_EQ(b.r, 13);
    EXPECT_EQ(b.cy, 465);
    EXPECT_EQ(b.lx, 123);
    EXPECT_EQ(b.rx, 517);
}

TEST(Keypad, KeysAndTouches) {
    // Keys are 65 pixels square on a step of 75, so key 8, in the third column and third row,
    // starts at 210 + 150 and 120 + 150. Key 10 covers two places and the gap between them.
    EXPECT_EQ(layout::KeypadKey(0), (Rect{210, 275, 120, 185}));
    EXPECT_EQ(layout::KeypadKey(8), (Rect{360, 425, 270, 335}));
    EXPECT_EQ(layout::KeypadKey(9), (Rect{210, 275, 345, 410}));
    EXPECT_EQ(layout::KeypadKey(10), (Rect{285, 425, 345, 410}));
    EXPECT_EQ(layout::KeypadTouched(240, 150), 0);
    EXPECT_EQ(layout::KeypadTouched(400, 380), 10);
    EXPECT_EQ(layout::KeypadTouched(212, 150), -1);  // within 2 pixels of the edge
    EXPECT_EQ(layout::KeypadTouched(280, 150), -1);  // the gap between keys
}

}  // namespace
