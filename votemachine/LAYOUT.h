// Where the voting machine's screens put their boxes, and which box a pen touch falls on.
//
// Pure geometry over the 640x480 screen (x to the right, y downwards): no drawing, no program
// state, so the screens, the tests and the off-line previewers compute the same rectangles.
// Rectangles keep the order the screens store them in: left, right, top, bottom.
#pragma once

#include <cstdint>
#include <vector>

namespace layout {

struct Rect {
    int16_t left;
    int16_t right;
    int16_t top;
    int16_t bottom;
};

inline bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}

// Strictly inside the rectangle shrunk by `inset` on every side: the touch rule of the list
// boxes and the keypad keys (inset 2).
bool Inside(const Rect& r, int x, int y, int inset);

// ---------------------------------------------------------------- list screen

// The list screen has three columns of at most 14 rows.
inline constexpr int kListColumns = 3;
inline constexpr int kListMaxRows = 14;
inline constexpr int kListMaxEntries = kListColumns * kListMaxRows;
inline constexpr int kListBoxWidth = 208;
inline constexpr int kListColumnGap = 3;
inline constexpr int kListFirstX = 4;

struct ListGrid {
    int columns;
    int width;
    int height;
    int columnGap;
    int rowGap;
    int top;
    int entries;  // n: the ballot's list entries, the blank-vote entry last
    int rows;     // r: n / 3 rounded up
};

// The grid of a ballot of `entries` list entries; false (grid unchanged) for fewer than 1 or
// more than kListMaxEntries.
bool ListGridFor(int entries, ListGrid& grid);

// The boxes of the entries in entry order, placed column by column, top to bottom. The last
// row of column 1 stays empty unless n is 3r or 3r - 1, so that with n = 3r - 2 columns 1 and
// 2 hold r - 1 boxes each. Empty for an entry count the grid refuses.
std::vector<Rect> ListBoxes(int entries);

// The entry a touch falls on (inside a box by more than 2 pixels): the blank-vote box (the
// last) is tested first, then the lists in order. -1 when the touch is on no box.
int ListTouched(const std::vector<Rect>& boxes, int x, int y);

// ---------------------------------------------------------------- candidate screen

inline constexpr int kCandidateTop = 34;
inline constexpr int kCandidateBoxWidth = 202;  // pitch of the columns; a box spans 0..201
inline constexpr int kCandidateRowGap = 2;
inline constexpr int kCandidateMarkArea = 30;
inline constexpr int kCandidateNumberArea = 20;
inline constexpr int kCandidateGreyFrom = 172;  // the mark area starts at box left + 172
inline constexpr int kCandidateName1Offset = 5;
inline constexpr int kCandidateHitInset = 7;
inline constexpr int kCandidateHitFrom = 101;  // only the right half of a box counts
inline constexpr int kCandidateMaxRowsCap = 23;
inline constexpr int kButtonBarTop = 447;  // boxes must end above the button bar
// The list head's box, position 0.
inline constexpr Rect kListHeadBox = {82, 132, 2, 27};

// The geometry the two-digit field N of a ballot's group chooses, from M = N - 1.
struct CandidateGeometry {
    int columns;
    int rows;  // rows per column
    int columnGap;
    int firstX;  // centres the planned columns on the screen
    int height;  // box height
    int name2Offset;
};

// False for M above 51: there is no geometry for it.
bool CandidateGeometryFor(int m, CandidateGeometry& geometry);

// How many effective candidates stand in each column, in column order. The candidates take
// `layoutColumns` columns, less one kept for the substitutes when there are any, and no more
// columns than they need at `rowsPerColumn` a column; R = E / K of them go to every column and
// the first columns take one more each while the remainder E mod K lasts (unless R already
// equals rowsPerColumn); R is capped at 23. Columns are added until all are placed. A list
// without effective candidates has no column, and one whose only column goes to the
// substitutes still gets one, so the plan never divides by zero.
std::vector<int> ColumnCounts(int layoutColumns, int rowsPerColumn, int effective, int substitutes);

// Where every position of a list goes: position 0 the list head, 1 to E the effective
// candidates, E + 1 to E + S the substitutes, and the substitutes' heading.
struct CandidatePlan {
    std::vector<Rect> boxes;          // positions 0 to E + S
    std::vector<int> columnCounts;    // effective candidates per column
    std::vector<int> columnX;         // x of each column of effective candidates
    bool substitutesHeading = false;  // S > 0: message 47 heads the substitutes
    int headingX = 0;                 // left of the heading's row
    int headingY = 0;                 // top of the heading's row
};

// The candidate screen's plan: the columns of ColumnCounts from the geometry's first column x,
// boxes from y 34 at the box height plus 2. The substitutes stand in one column, the mirror of
// the first column, under their heading; with 70 effective candidates or more they continue
// the last column below them. On the one-column screen a list with candidates and substitutes
// is placed as on the two-column screen: the candidates in its first column (x 55), the
// substitutes in the mirrored one (x 382).
CandidatePlan PlanCandidates(const CandidateGeometry& geometry, int effective, int substitutes);

// True when every box of the plan lies on the screen above the button bar and no two boxes
// (or a box and the heading's row) overlap: the candidate screen can draw the list.
bool PlanFits(const CandidatePlan& plan, const CandidateGeometry& geometry);

// The position a touch falls on: 0 for the list head (82 <= x < 132, 2 <= y <= 27), i for
// box i when left + 101 <= x < right - 7 and top + 7 <= y <= bottom - 7. -1 when none.
int CandidateTouched(const std::vector<Rect>& boxes, int x, int y);

// The area of a candidate box that Colore_Case greys or whitens: the box without its mark
// area, [left, left + 172) x [top, bottom + 1).
Rect ColourZone(const Rect& box);

// The candidate screen's button bar (y > 452): with marks, "validate" on 10 < x < 310 and
// "clear" on 330 < x < 630; without marks, "back" on 110 < x < 530.
enum class BarTouch { None, Validate, Clear, Back };
BarTouch ButtonBarTouched(bool marked, int x, int y);

// ---------------------------------------------------------------- buttons and keypad

// A rounded button from (x1, y1) to (x2, y2): radius r = (y2 - y1) / 2, centre line
// cy = y1 + r, half discs centred at (lx, cy) and (rx, cy) with lx = x1 + r and rx = x2 - r.
struct ButtonShape {
    int r;
    int cy;
    int lx;
    int rx;
};
ButtonShape ButtonShapeOf(int x1, int y1, int x2, int y2);

// The access-code keypad: keys 0 to 8 are "1" to "9", key 9 is "0", key 10 erases.
inline constexpr int kKeypadKeys = 11;
Rect KeypadKey(int key);
// The key a touch falls on (inside by more than 2 pixels), or -1.
int KeypadTouched(int x, int y);

}  // namespace layout
