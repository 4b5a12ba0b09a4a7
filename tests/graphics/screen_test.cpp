/*
 * Drives the ballot box screen through Video_Init, Video_Screen and Video_Affiche, and checks what
 * reaches the graphics host: pixels, PNG probes and the recorded texts with their place, size,
 * colour and justification. Video_Screen draws a numbered layout over what is already there, and
 * Video_Affiche writes a text into a numbered zone; the screen code remembers such texts, so
 * results depend on the order of earlier calls. The fixture therefore resets both the graphics
 * host and the screen module around a test. The last test needs no display: it reads the message
 * table behind the global pszMessage_Point.
 */
#include <graphics.h>
#include <graphics_host.h>
#include <gtest/gtest.h>
#include <scr_urne.h>
#include <video.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pngread.h"
#include "scratch.h"

namespace {

using graphics::TextRecord;

class BallotBoxScreen : public ::testing::Test {
  protected:
    // Both resets come before Init_Graph so that a test can call Start again in mid-course and
    // begin with an empty screen and no remembered zone texts or layouts. The ASSERT leaves only
    // this function: when a test body calls Start directly, the test records the failure but runs
    // on.
    void Start(int language, int elections) {
        graphics::Reset();
        ScreenU_Reset();
        Init_Graph();
        ASSERT_TRUE(graphics::GraphicsMode());
        Video_Init(language, elections);
    }
    void SetUp() override { Start(1, 2); }
    void TearDown() override {
        // The message table pointer is global and may point at a test's own table, so it is
        // dropped before the next test.
        pszMessage_Point = nullptr;
        graphics::Reset();
        ScreenU_Reset();
    }

    // The texts drawn by one zone write.
    std::vector<TextRecord> Write(int zone, const std::string& text) {
        // Emptying the record first means the result holds this write's texts alone; an empty
        // vector means the zone drew nothing. The texts are returned by value and outlive the next
        // ClearTexts.
        graphics::ClearTexts();
        Video_Affiche(zone, text.c_str());
        return graphics::Texts();
    }

    // Renders the screen to a PNG in the scratch directory and reads it back.
    testsupport::RgbImage Png(const std::string& name) {
        // EXPECT, not ASSERT, because GoogleTest's ASSERT macros return without a value and so
        // cannot be used in a function that returns an image.
        testsupport::RgbImage img;
        EXPECT_EQ(graphics::WritePng(dir_ / name), 0);
        EXPECT_TRUE(testsupport::ReadPng(dir_ / name, img));
        return img;
    }

    testsupport::ScratchDir dir_;
};

// Colours as the PNG gives them, 0xRRGGBB; Pixel, by contrast, gives palette numbers such as BLACK
// and DARKGRAY, so the two kinds cannot be mixed in a comparison.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kGrey = 0xAAAAAA;
constexpr std::uint32_t kDark = 0x555555;
constexpr std::uint32_t kWhite = 0xFFFFFF;

struct Probe {
    int x;
    int y;
    std::uint32_t rgb;
};

// All probes fail on the same source line, so the message carries the coordinates. EXPECT lets the
// rest of the list be checked after a miss.
void ExpectProbes(const testsupport::RgbImage& img, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
        EXPECT_EQ(img.At(p.x, p.y), p.rgb) << "at (" << p.x << ", " << p.y << ")";
    }
}

// The layouts are drawn one after another on the same screen without a reset, so the lists also
// check what a layout leaves standing from those before it. Moving a Video_Screen call changes
// what the later lists may expect.
TEST_F(BallotBoxScreen, LayoutsDrawTheirPanelsAndBars) {
    Video_Screen(0);
    EXPECT_EQ(GetVideoScreen(), 0);
    ExpectProbes(Png("layout0.png"), {
                                         {0, 0, kWhite},      // screen filled white
                                         {2, 40, kBlack},     // header outline
                                         {211, 20, kBlack},   // header column line
                                         {211, 45, kWhite},   // ... only in the top row
                                         {300, 32, kBlack},   // header row line
                                         {25, 450, kDark},    // output bar
                                         {100, 443, kBlack},  // its sunken top edge
                                         {619, 450, kGrey},   // its light right edge
                                         {100, 463, kGrey},   // and bottom edge
                                         {100, 300, kWhite},  // message box
                                     });

    Video_Screen(1);
    EXPECT_EQ(GetVideoScreen(), 1);
    ExpectProbes(Png("layout1.png"), {
                                         {2, 150, kBlack},   // urn panel outline
                                         {199, 91, kBlack},  // urn caption frame
                                         {600, 91, kWhite},  // urn state bar
                                         {25, 131, kDark},   // urn output bar
                                         {115, 215, kDark},  // total counter
                                         {275, 215, kDark},  // national counter
                                         {435, 215, kDark},  // foreign counter
                                         {382, 222, kDark},  // national mark box
                                         {541, 222, kDark},  // foreign mark box
                                         {2, 300, kBlack},   // validator panel outline
                                         {25, 313, kDark},   // validator output bar
                                         {330, 350, kDark},  // next validation
                                         {330, 390, kDark},  // last validation
                                         {25, 450, kDark},   // output bar stays
                                     });

    Video_Screen(2);  // after layout 0 (layout 1 leaves the last completed layout alone)
    EXPECT_EQ(GetVideoScreen(), 2);
    ExpectProbes(Png("layout2.png"), {
                                         {225, 235, kDark},   // password box
                                         {219, 239, kBlack},  // its outline
                                         {300, 204, kBlack},  // its top, 25 deep
                                         {115, 215, kWhite},  // middle cleared
                                         {25, 450, kDark},    // output bar stays
                                     });

    Video_Screen(3);
    EXPECT_EQ(GetVideoScreen(), 3);
    ExpectProbes(Png("layout3.png"), {
                                         {2, 150, kBlack},   // urn panel
                                         {115, 215, kDark},  // counters
                                         {2, 300, kWhite},   // validator area cleared
                                         {25, 313, kWhite},  //
                                         {25, 450, kDark},   // output bar stays
                                     });

    Video_Screen(5);
    EXPECT_EQ(GetVideoScreen(), 5);
    testsupport::RgbImage img = Png("layout5.png");
    ExpectProbes(img, {{2, 150, kBlack}, {115, 215, kDark}, {25, 313, kWhite}});
    int ink = 0;  // the recount caption, size 6, centred at (319, 318)
    for (int y = 308; y <= 328; ++y) {
        for (int x = 220; x <= 420; ++x) {
            ink += img.At(x, y) == kBlack ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 100);

    Video_Screen(4);  // a number only
    EXPECT_EQ(GetVideoScreen(), 4);
    EXPECT_EQ(graphics::Pixel(115, 215), DARKGRAY);
}

TEST_F(BallotBoxScreen, ZonesWriteAtTheirPlacesInTheirStyle) {
    Video_Screen(0);
    Video_Screen(1);
    // drawn lists the record's fields in their declared order: x, y, font, direction, size, both
    // justifications, colour and text. The place is part of the expectation, so moving a zone on
    // the screen means changing its row here.
    struct Case {
        int zone;
        std::string text;
        TextRecord drawn;
    };
    // Text is not always recorded as written: zones 0 and 4 put blanks in front, where the header
    // caption stands, and zone 8 trims both ends, yet zone 14 keeps its single blank.
    const Case cases[] = {
        {0, "2.10", {6, 17, SMALL_FONT, 0, 4, LEFT_TEXT, CENTER_TEXT, LIGHTGRAY, "          2.10"}},
        {4, "12", {215, 47, SMALL_FONT, 0, 4, LEFT_TEXT, CENTER_TEXT, LIGHTGRAY, "         12"}},
        {6, "Attente", {459, 91, SMALL_FONT, 0, 6, LEFT_TEXT, CENTER_TEXT, BLACK, "Attente"}},
        {7, "Carte", {459, 273, SMALL_FONT, 0, 6, LEFT_TEXT, CENTER_TEXT, BLACK, "Carte"}},
        {8,
         "  Introduire  ",
         {319, 131, SMALL_FONT, 0, 4, CENTER_TEXT, CENTER_TEXT, WHITE, "Introduire"}},
        {9, "Valider", {319, 313, SMALL_FONT, 0, 4, CENTER_TEXT, CENTER_TEXT, WHITE, "Valider"}},
        {10, "0012", {159, 211, SMALL_FONT, 0, 6, CENTER_TEXT, CENTER_TEXT, WHITE, "0012"}},
        {11, "0007", {318, 211, SMALL_FONT, 0, 6, CENTER_TEXT, CENTER_TEXT, WHITE, "0007"}},
        {12, "0005", {477, 211, SMALL_FONT, 0, 6, CENTER_TEXT, CENTER_TEXT, WHITE, "0005"}},
        {13, "X", {388, 214, SMALL_FONT, 0, 6, CENTER_TEXT, CENTER_TEXT, WHITE, "X"}},
        {14, " ", {547, 214, SMALL_FONT, 0, 6, CENTER_TEXT, CENTER_TEXT, WHITE, " "}},
        {15, "B", {477, 353, SMALL_FONT, 0, 4, CENTER_TEXT, CENTER_TEXT, WHITE, "B"}},
        {16, "E", {477, 393, SMALL_FONT, 0, 4, CENTER_TEXT, CENTER_TEXT, WHITE, "E"}},
        {19, "Fermer ?", {319, 453, SMALL_FONT, 0, 4, CENTER_TEXT, CENTER_TEXT, WHITE, "Fermer ?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        std::vector<TextRecord> got = Write(c.zone, c.text);
        ASSERT_EQ(got.size(), 1u);
        const TextRecord& r = got[0];
        EXPECT_EQ(r.x, c.drawn.x);
        EXPECT_EQ(r.y, c.drawn.y);
        EXPECT_EQ(r.font, c.drawn.font);
        EXPECT_EQ(r.direction, HORIZ_DIR);
        EXPECT_EQ(r.size, c.drawn.size);
        EXPECT_EQ(r.hjustify, c.drawn.hjustify);
        EXPECT_EQ(r.vjustify, c.drawn.vjustify);
        EXPECT_EQ(r.colour, c.drawn.colour);
        EXPECT_EQ(r.text, c.drawn.text);
    }
    // Counters are white on their dark bar.
    int white = 0;
    for (int y = 196; y <= 226; ++y) {
        for (int x = 109; x <= 209; ++x) {
            white += graphics::Pixel(x, y) == WHITE ? 1 : 0;
        }
    }
    EXPECT_GT(white, 20);
    EXPECT_TRUE(Write(21, "x").empty());
    EXPECT_TRUE(Write(-1, "x").empty());
}

TEST_F(BallotBoxScreen, StateAndOutputZonesSkipAnUnchangedText) {
    Video_Screen(0);
    Video_Screen(1);
    // The steps share state: the first write stores the text, the second finds it unchanged, and
    // the third replaces it. Zones 6 and 19 still hold "Occupe" when the checks below begin.
    for (int zone : {6, 7, 19}) {
        SCOPED_TRACE(zone);
        EXPECT_EQ(Write(zone, "Pret").size(), 1u);
        EXPECT_TRUE(Write(zone, "Pret").empty());
        EXPECT_EQ(Write(zone, "Occupe").size(), 1u);
    }
    // The output lines always draw.
    EXPECT_EQ(Write(8, "Pret").size(), 1u);
    EXPECT_EQ(Write(8, "Pret").size(), 1u);

    // Drawing the urn panel empties the state zone, so the same text shows again.
    EXPECT_TRUE(Write(6, "Occupe").empty());
    Video_Screen(1);
    EXPECT_EQ(Write(6, "Occupe").size(), 1u);
    // Layout 0 empties the output bar; a prompt written again after it is shown again.
    Video_Screen(0);
    EXPECT_EQ(Write(19, "Occupe").size(), 1u);
}

TEST_F(BallotBoxScreen, MessageBoxSplitsLinesOnLayouts0And3Only) {
    Video_Screen(0);
    // Lines are set 15 rows apart from the layout's first row: 239, 254 and 269 here.
    std::vector<TextRecord> got = Write(20, "Ligne 1\nLigne 2\nLigne 3");
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[static_cast<std::size_t>(i)].x, 319);
        EXPECT_EQ(got[static_cast<std::size_t>(i)].y, 239 + 15 * i);
        EXPECT_EQ(got[static_cast<std::size_t>(i)].colour, BLACK);
        EXPECT_EQ(got[static_cast<std::size_t>(i)].hjustify, CENTER_TEXT);
        EXPECT_EQ(got[static_cast<std::size_t>(i)].text, "Ligne " + std::to_string(i + 1));
    }
    got = Write(20, "Une ligne");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].y, 239);

    Video_Screen(3);
    // A newline at the end still opens a line, so two records come back, the second one empty.
    got = Write(20, "Fin\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].y, 318);
    EXPECT_EQ(got[1].text, "");

    for (int layout : {1, 2, 5}) {
        Video_Screen(layout);
        EXPECT_TRUE(Write(20, "A\nB").empty()) << layout;
    }
}

TEST_F(BallotBoxScreen, PasswordBoxFollowsTheLastCompletedLayout) {
    struct Case {
        std::vector<int> before;
        int boxY;
        bool middleCleared;
    };
    // The box takes its row from the last layout that counts. {0, 1} still sees layout 0, hence
    // 239 and a cleared middle; {0, 5, 1} sees layout 5, hence 318 with the urn panel left alone.
    const Case cases[] = {
        {{0}, 239, true},
        {{0, 1}, 239, true},  // layout 1 does not count as completed
        {{0, 3}, 318, false},
        {{0, 5, 1}, 318, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("after layouts " + testing::PrintToString(c.before));
        Start(1, 2);
        for (int layout : c.before) {
            Video_Screen(layout);
        }
        graphics::ClearTexts();
        Video_Screen(2);
        ASSERT_EQ(graphics::Texts().size(), 1u);
        EXPECT_EQ(graphics::Texts()[0].text, "Mot de passe");
        EXPECT_EQ(graphics::Texts()[0].y, c.boxY);
        EXPECT_EQ(graphics::Texts()[0].colour, WHITE);
        // The urn panel stays unless the middle was cleared.
        bool urnPanel = graphics::Pixel(2, 150) == BLACK;
        EXPECT_EQ(urnPanel, !c.middleCleared && c.before.size() > 1);

        std::vector<TextRecord> got = Write(17, "Code: ****");
        ASSERT_EQ(got.size(), 1u);
        // Zones 17 and 18 are placed relative to the box, 40 and 70 rows below its caption: 279
        // and 309 after layout 0, 358 and 388 after layout 3.
        EXPECT_EQ(got[0].y, c.boxY + 40);
        EXPECT_EQ(got[0].colour, BLACK);
        got = Write(18, "3 essais");
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].y, c.boxY + 70);
        EXPECT_EQ(got[0].size, 4);  // the size in force
    }
}

TEST_F(BallotBoxScreen, OneElectionShowsOnlyTheCardsCounter) {
    Start(1, 1);
    Video_Screen(0);
    graphics::ClearTexts();
    Video_Screen(1);
    std::vector<std::string> captions;
    for (const TextRecord& r : graphics::Texts()) {
        captions.push_back(r.text);
    }
    // The state zones were empty already, so only the counter's empty text is drawn.
    EXPECT_EQ(captions, (std::vector<std::string>{"Urne",
                                                  "Carte(s) enregistr\x82"
                                                  "e(s)",
                                                  "", "Valideuse"}));
    EXPECT_EQ(graphics::Pixel(115, 215), WHITE);  // no total counter
    EXPECT_EQ(graphics::Pixel(275, 215), DARKGRAY);
    EXPECT_EQ(graphics::Pixel(25, 348), DARKGRAY);  // validator block 35 lower
    EXPECT_EQ(graphics::Pixel(330, 390), WHITE);    // no validation lines

    // With one election zone 10 moves from column 159 to 318, the place zone 11 has otherwise, and
    // zones 11 to 16 draw nothing.
    std::vector<TextRecord> got = Write(10, "0003");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, 318);  // the column-2 counter
    EXPECT_EQ(got[0].y, 211);
    for (int zone = 11; zone <= 16; ++zone) {
        EXPECT_TRUE(Write(zone, "9").empty()) << zone;
    }
    // Redrawing the panel shows the counter again.
    graphics::ClearTexts();
    Video_Screen(3);
    bool shown = false;
    for (const TextRecord& r : graphics::Texts()) {
        shown = shown || (r.text == "0003" && r.x == 318);
    }
    EXPECT_TRUE(shown);
}

TEST_F(BallotBoxScreen, NoBallotCountGivesTheSeveralElectionsArrangement) {
    // An election count of 0 is treated like several, not like one: the total counter and the
    // validation lines, both absent with one election, are there.
    Start(2, 0);
    Video_Screen(0);
    Video_Screen(1);
    EXPECT_EQ(graphics::Pixel(115, 215), DARKGRAY);
    EXPECT_EQ(graphics::Pixel(330, 350), DARKGRAY);
}

TEST_F(BallotBoxScreen, LayoutsShowRememberedTextsAgain) {
    Video_Screen(0);
    Write(3, "Brumevaux");
    Video_Screen(1);
    Write(10, "0010");
    Write(13, "X");
    Write(15, "Belge");
    // Only texts drawn from here on are searched, so a hit comes from the layouts and not from the
    // writes above. Both layouts feed one list; the test does not say which of them showed a text.
    graphics::ClearTexts();
    Video_Screen(0);
    Video_Screen(1);
    std::vector<std::string> texts;
    for (const TextRecord& r : graphics::Texts()) {
        texts.push_back(r.text);
    }
    auto has = [&](const std::string& t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    };
    EXPECT_TRUE(has("          Brumevaux"));
    EXPECT_TRUE(has("0010"));
    EXPECT_TRUE(has("X"));
    EXPECT_TRUE(has("Belge"));
}

TEST_F(BallotBoxScreen, AccentedCaptionsRender) {
    struct Case {
        int language;
        int layout;
        int caption;  // number of the caption
        std::string text;
        int x;
        int y;
        int hjustify;
    };
    // Bytes above 0x7F are code page 437 letters, for example 0x84 for a with diaeresis. The
    // literals are cut after them so that a following hex digit, such as the c of "chtse", does
    // not join the escape.
    const Case cases[] = {
        {1, 1, 7,
         "Carte(s) enregistr\x82"
         "e(s)",
         318, 161, CENTER_TEXT},
        {1, 1, 12,
         "Derni\x8A"
         "re Validation",
         100, 393, LEFT_TEXT},
        {3, 0, 5,
         "B\x81"
         "ro:  ",
         215, 47, LEFT_TEXT},
        {3, 1, 10,
         "Ausl\x84"
         "nder",
         477, 181, CENTER_TEXT},
        {3, 1, 11,
         "N\x84"
         "chtse Validierung",
         100, 353, LEFT_TEXT},
        {3, 5, 16,
         "NACHZ\x8E"
         "HLMODUS",
         319, 318, CENTER_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Start(c.language, 2);
        Video_Screen(0);
        graphics::ClearTexts();
        Video_Screen(c.layout);
        const TextRecord* found = nullptr;
        for (const TextRecord& r : graphics::Texts()) {
            if (r.text == c.text) {
                found = &r;
            }
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->x, c.x);
        EXPECT_EQ(found->y, c.y);
        // textwidth measures in the current style, so the size the caption was drawn with has to
        // be set again first; otherwise the columns below would be those of another size.
        settextstyle(SMALL_FONT, HORIZ_DIR, found->size);
        int w = textwidth(c.text.c_str());
        int left = c.hjustify == CENTER_TEXT ? c.x - w / 2 : c.x;
        // Each letter of the caption leaves ink in its own column range, accents included.
        int pen = left;
        // pen moves on by each letter's own width, blanks included, so the columns stay in step
        // with the drawn text; the 25 rows from y - 14 to y + 10 leave room for accents.
        for (std::size_t i = 0; i < c.text.size(); ++i) {
            char one[2] = {c.text[i], '\0'};
            int cw = textwidth(one);
            if (c.text[i] != ' ') {
                int ink = 0;
                for (int y = c.y - 14; y <= c.y + 10; ++y) {
                    for (int x = pen; x < pen + cw; ++x) {
                        ink += graphics::Pixel(x, y) == BLACK ? 1 : 0;
                    }
                }
                EXPECT_GT(ink, 0) << "letter " << i;
            }
            pen += cw;
        }
    }
}

TEST_F(BallotBoxScreen, OverLongTextsAreTruncatedToTheirBuffers) {
    Video_Screen(0);
    Video_Screen(1);
    const std::string longText(300, 'W');

    // Header: caption blanks and value together 31 characters.
    std::vector<TextRecord> got = Write(3, longText);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, std::string(10, ' ') + std::string(21, 'W'));

    // Output lines draw the trimmed text within the line buffer.
    got = Write(8, " " + longText + " ");
    ASSERT_EQ(got.size(), 1u);
    // The surrounding blanks are gone before the cut: had they counted, the first of the 127 would
    // be a blank.
    EXPECT_EQ(got[0].text, std::string(127, 'W'));

    // The message box draws each line within the line buffer.
    Video_Screen(0);
    got = Write(20, longText + "\n" + "court");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, std::string(127, 'W'));
    EXPECT_EQ(got[1].text, "court");

    // A text too long to remember is never taken as unchanged.
    EXPECT_EQ(Write(19, longText).size(), 1u);
    EXPECT_EQ(Write(19, longText).size(), 1u);
    // Two identical writes of 300 letters both draw; at 60 letters the text is still remembered
    // whole, and the repeat is skipped.
    const std::string sixty(60, 'O');
    EXPECT_EQ(Write(19, sixty).size(), 1u);
    EXPECT_TRUE(Write(19, sixty).empty());

    // Remembered zone texts keep 40 characters; the layouts show those again.
    Video_Screen(1);
    Write(10, longText);
    Write(6, longText);
    EXPECT_EQ(Write(6, longText).size(), 1u);
    graphics::ClearTexts();
    Video_Screen(3);
    bool counter = false;
    for (const TextRecord& r : graphics::Texts()) {
        counter = counter || (r.x == 159 && r.text == std::string(40, 'W'));
    }
    EXPECT_TRUE(counter);
    graphics::ClearTexts();
    Video_Screen(0);
    bool header = false;
    for (const TextRecord& r : graphics::Texts()) {
        // Place (6, 47) is zone 3's; layout 0 shows it from memory, and the result is the same 31
        // characters as when it was written, as 21 letters fit in the 40 kept.
        header = header ||
                 (r.x == 6 && r.y == 47 && r.text == std::string(10, ' ') + std::string(21, 'W'));
    }
    EXPECT_TRUE(header);
}

TEST_F(BallotBoxScreen, CaptionsFollowTheLanguage) {
    struct Case {
        int language;
        std::string urn;
        std::string validator;
    };
    const Case cases[] = {{1, "Urne", "Valideuse"},
                          {2, "Stembus", "Validering"},
                          {3, "Urne", "Validierer"},
                          {4, "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE("language " + std::to_string(c.language));
        Start(c.language, 2);
        Video_Screen(0);
        graphics::ClearTexts();
        Video_Screen(1);
        ASSERT_GE(graphics::Texts().size(), 1u);
        EXPECT_EQ(graphics::Texts().front().text, c.urn);
        bool validator = false;
        for (const TextRecord& r : graphics::Texts()) {
            // Text alone is not enough: language 4 has empty captions, and other empty texts, such
            // as an empty counter's, may be recorded too, so row 273 identifies the validator's.
            validator = validator || (r.text == c.validator && r.y == 273);
        }
        EXPECT_TRUE(validator) << c.language;
    }
}

TEST_F(BallotBoxScreen, RemoveBlanksTrimsBothEnds) {
    char out[kLineSize];
    Remove_Blanks("   ab c  ", out);
    EXPECT_STREQ(out, "ab c");
    Remove_Blanks("    ", out);
    EXPECT_STREQ(out, "");
    const std::string wide(200, 'z');
    Remove_Blanks(wide.c_str(), out);
    // out holds kLineSize characters, terminator included, so the 200 letters are cut to 127.
    EXPECT_EQ(std::strlen(out), 127u);
}

TEST(MessageTable, SlotsAreReadWithinTheTable) {
    pszMessage_Point = nullptr;
    EXPECT_STREQ(MessageText(50), "");
    // static keeps the table alive for the whole run, since a global pointer refers to it; the
    // slots not filled below are empty strings.
    static char table[kMessageSlots][kMessageSlotSize] = {};
    std::strcpy(table[50], "Urne prete");
    std::memset(table[31], 'A', kMessageSlotSize);  // no terminator in the slot
    pszMessage_Point = table;
    EXPECT_STREQ(MessageText(50), "Urne prete");
    // The text read must stop at the slot's own 20 characters and not run on into slot 32.
    EXPECT_EQ(std::string(MessageText(31)), std::string(20, 'A'));
    // Each message keeps its own text while another is read.
    const char* first = MessageText(50);
    // Both pointers are held at once: if the calls shared one buffer, this second read would
    // overwrite the text behind first.
    const char* second = MessageText(31);
    EXPECT_STREQ(first, "Urne prete");
    EXPECT_EQ(std::string(second), std::string(20, 'A'));
    EXPECT_STREQ(MessageText(130), "");
    EXPECT_STREQ(MessageText(-1), "");
    pszMessage_Point = nullptr;
}

}  // namespace
