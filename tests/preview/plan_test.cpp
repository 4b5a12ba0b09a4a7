// The previewers' layouts as functions of their file fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CANDVIEW.h"
#include "LISTVIEW.h"

namespace {

using candidats::Calcul_Disposition;
using candidats::Plan_Candidats;
using candidats::s_Disposition;

// M picks the number of columns, the box height and the range bas to haut that it falls in, while
// the type sets the box width. With three columns the type also moves x0.
TEST(CandidateLayout, FollowsMAndTheDisplayType) {
    struct Case {
        int M, type;
        int colonnes, x0, y0, hauteur, ecart, ecartColonne, bas, haut, largeur;
    };
    // The rows sit on both sides of the limits: 16 and 17 go from one column to two, 32 and 33
    // from two to three. From 49 the boxes get lower, and 99 shares the range 55 to 57. The widest
    // type just fits the 640 pixels: 6 + 3 x 190 + 2 x 30 = 636.
    const std::vector<Case> cases = {
        {12, 3, 1, 226, 34, 23, 3, 216, 1, 16, 170}, {16, 0, 1, 226, 34, 23, 3, 216, 1, 16, 180},
        {17, 2, 2, 55, 34, 23, 3, 126, 17, 32, 190}, {32, 1, 2, 55, 34, 23, 3, 126, 17, 32, 180},
        {33, 3, 3, 26, 34, 23, 3, 30, 33, 48, 170},  {48, 1, 3, 19, 34, 23, 3, 30, 33, 48, 180},
        {49, 2, 3, 6, 34, 21, 3, 30, 49, 51, 190},   {52, 0, 3, 26, 34, 21, 2, 30, 52, 54, 180},
        {55, 3, 3, 26, 37, 19, 2, 30, 55, 57, 170},  {99, 1, 3, 19, 37, 19, 2, 30, 55, 57, 180},
        {20, 7, 2, 55, 34, 23, 3, 126, 17, 32, 170},  // an unknown type draws as type 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("M " + std::to_string(c.M) + " type " + std::to_string(c.type));
        const s_Disposition d = Calcul_Disposition(c.M, c.type);
        EXPECT_EQ(d.colonnes, c.colonnes);
        EXPECT_EQ(d.x0, c.x0);
        EXPECT_EQ(d.y0, c.y0);
        EXPECT_EQ(d.hauteur, c.hauteur);
        EXPECT_EQ(d.ecart, c.ecart);
        EXPECT_EQ(d.ecartColonne, c.ecartColonne);
        EXPECT_EQ(d.bas, c.bas);
        EXPECT_EQ(d.haut, c.haut);
        EXPECT_EQ(d.largeur, c.largeur);
    }
}

// The expected vector counts the effective candidates in each column; substitutes are not in it. P
// is the number wanted per column, E the effective candidates and S the substitutes.
TEST(CandidatePlan, ColumnsOfEffectiveCandidates) {
    struct Case {
        const char* name;
        int M, P, E, S;
        std::vector<int> colonnes;
    };
    // M gives the usual number of columns: 30 gives two, 40 gives three. With 10 candidates and P
    // = 4 three columns are needed, filled 4, 3, 3, whereas P = 16 needs just one. The layout's
    // count can be exceeded: 17 candidates at P = 8 leave one for a third column, and 80 at 23
    // rows fill three columns and put 11 in a fourth.
    const std::vector<Case> cases = {
        {"P full columns, one left over", 30, 8, 17, 0, {8, 8, 1}},
        {"first columns take the remainder", 50, 17, 50, 0, {17, 17, 16}},
        {"one column kept for substitutes", 30, 16, 14, 6, {14}},
        {"no more columns than P needs", 40, 16, 10, 0, {10}},
        {"remainder spread", 40, 4, 10, 0, {4, 3, 3}},
        {"P = 0 sets no limit", 40, 0, 10, 0, {4, 3, 3}},
        {"substitutes take the only column", 12, 16, 5, 2, {5}},
        {"no effective candidate", 30, 16, 0, 4, {}},
        {"nothing at all", 30, 16, 0, 0, {}},
        {"at most 23 rows, then more columns", 60, 0, 80, 0, {23, 23, 23, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const candidats::s_Plan plan = Plan_Candidats(Calcul_Disposition(c.M, 3), c.P, c.E, c.S);
        EXPECT_EQ(plan.colonnes, c.colonnes);
        // Effective candidates and substitutes share one list of boxes, so substitutes start at
        // index E.
        ASSERT_EQ(plan.cases.size(), static_cast<std::size_t>(c.E + c.S));
        // The heading exists only when there are substitutes to stand under it.
        EXPECT_EQ(plan.entete, c.S > 0);
    }
}

TEST(CandidatePlan, PlacesEveryBox) {
    // Two columns of 8 and the 17th candidate in a third column, type 3 (W = 170).
    const s_Disposition d = Calcul_Disposition(30, 3);
    // A row is 23 high with a gap of 3, so boxes are 26 apart. A column is 170 wide with a gap of
    // 126, which puts the second at x = 351.
    candidats::s_Plan plan = Plan_Candidats(d, 8, 17, 0);
    EXPECT_EQ(plan.cases[0].x, 55);
    EXPECT_EQ(plan.cases[0].y, 34);
    EXPECT_EQ(plan.cases[7].y, 34 + 7 * 26);
    EXPECT_EQ(plan.cases[8].x, 55 + 170 + 126);
    EXPECT_EQ(plan.cases[8].y, 34);
    EXPECT_EQ(plan.cases[16].x, 55 + 2 * (170 + 126));

    // Substitutes: the mirror of the first column, under their heading.
    plan = Plan_Candidats(d, 16, 14, 6);
    // The right edge of the first column is 55 + 170 = 225, mirrored to 639 - 225 = 414. The
    // heading takes the first row, so the first substitute is at 34 + 26 = 60.
    EXPECT_EQ(plan.caseEntete.x, 639 - (55 + 170));
    EXPECT_EQ(plan.caseEntete.y, 34);
    EXPECT_EQ(plan.cases[14].x, 639 - (55 + 170));
    EXPECT_EQ(plan.cases[14].y, 34 + 26);
    EXPECT_EQ(plan.cases[19].y, 34 + 6 * 26);

    // From 70 effective candidates the substitutes continue the last column below it.
    const s_Disposition wide = Calcul_Disposition(57, 3);
    plan = Plan_Candidats(wide, 23, 70, 2);
    // Three columns of 23 hold 69, and the 70th candidate stands alone in a fourth. Its heading
    // follows one row below and the first substitute two rows below.
    EXPECT_EQ(plan.colonnes, (std::vector<int>{23, 23, 23, 1}));
    const candidats::s_Case last = plan.cases[69];
    EXPECT_EQ(plan.caseEntete.x, last.x);
    EXPECT_EQ(plan.caseEntete.y, last.y + 21);
    EXPECT_EQ(plan.cases[70].y, last.y + 2 * 21);
}

// The %d fields take M, the low end and the high end of the range, in that order, and %s takes the
// word. The word is VOLLEDIGE when M equals the high end, as 32 does in 17 to 32, and ONVOLLEDIGE
// for 30.
TEST(CandidatePrompt, FillsInTheNumbersAndTheWordOnly) {
    struct Case {
        const char* prompt;
        int M;
        const char* shown;
    };
    // A %s ahead of the numbers, a fourth %d and a second word stay as they are written. %%
    // becomes one percent sign, and other conversions such as %n or %08x remain plain text, as
    // does a lone % at the end.
    const std::vector<Case> cases = {
        {"Lijst %d (%d-%d) %s", 32, "Lijst 32 (17-32) VOLLEDIGE"},
        {"Lijst %d (%d-%d) %s", 30, "Lijst 30 (17-32) ONVOLLEDIGE"},
        {"Kies %d kandidaten", 12, "Kies 12 kandidaten"},
        {"No number: %s %n %x", 12, "No number: %s %n %x"},
        {"%s first: %d %d %d %d %s %s", 40, "%s first: 40 33 48 %d ONVOLLEDIGE %s"},
        {"100%% %d %n%p%08x%", 5, "100% 5 %n%p%08x%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        EXPECT_EQ(candidats::Formate_Invite(c.prompt, Calcul_Disposition(c.M, 3), c.M), c.shown);
    }
}

// Columns of the list screen: boxes per column for every count of boxes.
std::vector<int> Columns(int cases) {
    std::vector<int> counts;
    // No box starts at a negative x, so the first one always opens a column. Counting this way
    // relies on the boxes coming column by column.
    int lastX = -1;
    for (const layout::Rect& c : listes::Place_Cases(cases)) {
        if (c.left != lastX) {
            counts.push_back(0);
            lastX = c.left;
        }
        ++counts.back();
    }
    return counts;
}

TEST(ListPlan, ThreeColumnsWithTheSecondsLastRowLeftEmpty) {
    struct Case {
        int cases;
        std::vector<int> columns;
    };
    // The rows are a third of the boxes, rounded up. 13 boxes need 5 rows and fall two short of
    // 15, so the second and third columns both end a row early; with 14 only the third does.
    const std::vector<Case> cases = {
        {1, {1}},        {2, {1, 1}},     {4, {2, 1, 1}},  {5, {2, 2, 1}},     {6, {2, 2, 2}},
        {13, {5, 4, 4}}, {14, {5, 5, 4}}, {15, {5, 5, 5}}, {40, {14, 13, 13}}, {42, {14, 14, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cases);
        EXPECT_EQ(Columns(c.cases), c.columns);
    }
    for (int n = 1; n <= listes::kMaxCases; ++n) {
        SCOPED_TRACE(n);
        const auto boxes = listes::Place_Cases(n);
        ASSERT_EQ(boxes.size(), static_cast<std::size_t>(n)) << "every box has its place";
    }
    EXPECT_TRUE(listes::Place_Cases(0).empty());
    // One box more than 14 rows of three can hold gives no boxes at all instead of a partial list.
    EXPECT_TRUE(listes::Place_Cases(43).empty());
}

TEST(ListPlan, BoxSizesByRows) {
    struct Case {
        int cases, y0, hauteur, ecart;
    };
    // Multiples of three fill their last row, so these cases stand for 5 to 14 rows. More rows
    // mean lower boxes, and at 14 rows the gap shrinks as well.
    for (const Case& c :
         {Case{15, 60, 60, 3}, Case{18, 60, 56, 3}, Case{21, 55, 50, 3}, Case{24, 55, 42, 3},
          Case{27, 55, 36, 3}, Case{30, 55, 32, 3}, Case{33, 55, 30, 3}, Case{36, 55, 25, 3},
          Case{39, 55, 25, 3}, Case{42, 55, 25, 2}}) {
        SCOPED_TRACE(c.cases);
        layout::ListGrid grid;
        ASSERT_TRUE(listes::Calcul_Colonnes(c.cases, grid));
        EXPECT_EQ(grid.top, c.y0);
        EXPECT_EQ(grid.height, c.hauteur);
        EXPECT_EQ(grid.rowGap, c.ecart);
        EXPECT_EQ(grid.width, 208);
    }
    // 14 rows: the last row's bottom is at 55 + 13 x 27 + 25.
    const auto boxes = listes::Place_Cases(42);
    EXPECT_EQ(boxes.back().bottom, 431);
    // A column is 208 wide with a gap of 3, so the third starts at 4 + 422 = 426.
    EXPECT_EQ(boxes.back().left, 4 + 2 * 211);
}

}  // namespace
