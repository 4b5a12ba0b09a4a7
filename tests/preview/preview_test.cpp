// The previewers run as a person uses them: command lines, files, keys, what the screen shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics_host.h"
#include "pngread.h"
#include "previewrun.h"
#include "previewtools.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileExists;
using testsupport::WriteFile;

const std::string kSamples = std::string(URNE_SOURCE_DIR) + "/samples/preview/";
const std::string kGolden = std::string(URNE_SOURCE_DIR) + "/tests/preview/golden/";

// The screen as it is now against a golden picture; URNE_UPDATE_GOLDEN=1 writes it instead.
void ExpectScreen(const std::string& name) {
    // Compares the live screen, so it belongs in a Look step while the previewer is still drawing
    // in graphics mode.
    const std::string golden = kGolden + name;
    const char* update = std::getenv("URNE_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the pictures. In that mode nothing is compared, so a pass
    // then says nothing about the screen.
    if (update != nullptr && std::string(update) == "1") {
        fs::create_directories(kGolden);
        ASSERT_EQ(graphics::WritePng(golden), 0);
        return;
    }
    testsupport::RgbImage image;
    // A failed ASSERT returns from this helper alone; the test goes on. The size checks keep the
    // loop inside the golden image.
    ASSERT_TRUE(testsupport::ReadPng(golden, image)) << golden;
    ASSERT_EQ(image.width, graphics::kWidth);
    ASSERT_EQ(image.height, graphics::kHeight);
    int differ = 0;
    for (int y = 0; y < graphics::kHeight; ++y) {
        for (int x = 0; x < graphics::kWidth; ++x) {
            // Colours are compared as RGB values, because the golden file does not hold palette
            // indexes.
            differ += image.At(x, y) != graphics::Rgb(graphics::Pixel(x, y)) ? 1 : 0;
        }
    }
    EXPECT_EQ(differ, 0) << "pixels that differ from " << golden;
}

// The texts drawn since the last call, as (x, y, text).
struct Drawn {
    int x, y;
    std::string text;
    int size, colour;
};
// Emptying the record after copying it makes a second call return only newly drawn texts. Tests
// rely on this to tell a redrawn screen from one left alone.
std::vector<Drawn> TakeTexts() {
    std::vector<Drawn> out;
    for (const graphics::TextRecord& t : graphics::Texts()) {
        out.push_back({t.x, t.y, t.text, t.size, t.colour});
    }
    graphics::ClearTexts();
    return out;
}
// Matches a whole text, not a part of one, so looking for "NOM3" is not satisfied by "NOM13".
bool Shows(const std::vector<Drawn>& texts, const std::string& text) {
    for (const Drawn& d : texts) {
        if (d.text == text) {
            return true;
        }
    }
    return false;
}
// Gives the first match, or nullptr when the text was not drawn, so callers assert before using
// it. The pointer leads into `texts` and is good only as long as that vector lives unchanged.
const Drawn* Find(const std::vector<Drawn>& texts, const std::string& text) {
    for (const Drawn& d : texts) {
        if (d.text == text) {
            return &d;
        }
    }
    return nullptr;
}

// A candidate file: header fields, then the lines given.
std::string CandidateFile(const std::string& number, int M, int P, const std::string& pcx,
                          const std::string& prompt, const std::vector<std::string>& candidates) {
    // The fields stand at fixed offsets: the list number at 20, the list name at 22, M at 47, P at
    // 51 and the picture name at 59. With fields of normal width the line has 65 characters.
    char header[80];
    std::snprintf(header, sizeof header, "%20s%-2s%-25s%02d  %02d      %-6s", "", number.c_str(),
                  "LISTE", M, P, pcx.c_str());
    // The reader takes these lines by position: the header, the prompt, the title, the heading of
    // the substitutes, then one line per candidate.
    std::string text = std::string(header) + "\n" + prompt + "\nTitre\nSuppleants\n";
    for (const std::string& c : candidates) {
        text += c + "\n";
    }
    return text;
}
std::string Candidate(const std::string& part1, const std::string& part2, char kind,
                      const std::string& part3 = "") {
    // Three blanks and three name parts of 25 put the kind, 'E' or 'S', at offset 78. A longer
    // part would push it out of its place.
    char line[100];
    std::snprintf(line, sizeof line, "   %-25s%-25s%-25s%c", part1.c_str(), part2.c_str(),
                  part3.c_str(), kind);
    return line;
}

TEST(Candview, UsageForAWrongCommandLine) {
    // No parameter, an option in first place with or without a second parameter, and one parameter
    // too many all lead to the usage text.
    const std::vector<std::vector<std::string>> lines = {
        {"candview"}, {"candview", "-help"}, {"candview", "-h", "2"}, {"candview", "a", "1", "x"}};
    for (const auto& args : lines) {
        SCOPED_TRACE(args.size());
        PreviewRun run;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run.Run(candview, args), 1);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "candvw: almost one parameter expected.\n");
        // 32 is the length of the expected start: 24 characters, a newline, six dashes and a
        // newline.
        EXPECT_EQ(out.substr(0, 32), "candview (g like global)\n------\n");
        EXPECT_NE(out.find("\n    3 -> [num nom]\n\n    if not specified: -> 3\n\n\"candview "
                           "CDT%d.DAT [0 | 1 | 2 | 3]\"\n -> display CDT1.DAT, CDT2.DAT -> "
                           "CDT9.DAT from current directoty\n\n"),
                  std::string::npos);
        // The usage is given before the screen is ever switched to graphics.
        EXPECT_FALSE(graphics::GraphicsMode());
    }
}

// The sample list in every display type.
TEST(Candview, DrawsTheDisplayTypes) {
    for (int type = 0; type <= 3; ++type) {
        SCOPED_TRACE(type);
        PreviewRun run;
        // The lambda runs during Run below, while the list is on the screen; the 'x' that follows
        // ends it.
        run.Look([type] { ExpectScreen("candview-type" + std::to_string(type) + ".png"); });
        run.Key('x');
        EXPECT_EQ(run.Run(candview, {"candview", kSamples + "CDT1.DAT", std::to_string(type)}), 0);
    }
}

TEST(Candview, ShowsTheFilesOfAPatternInTurn) {
    PreviewRun run;
    WriteFile(run.dir() / "CDT1.DAT",
              CandidateFile("01", 12, 16, "CDT1", "Premier", {Candidate("UN", "", 'E')}));
    WriteFile(run.dir() / "CDT3.DAT",
              CandidateFile("07", 12, 16, "CDT3", "Troisieme", {Candidate("TROIS", "", 'E')}));
    std::vector<std::string> prompts;
    // The prompt is the last text drawn on a screen, so the back of the list identifies which file
    // is shown. A screen with no new texts is recorded as an empty string.
    auto look = [&] {
        const auto texts = TakeTexts();
        prompts.push_back(texts.empty() ? "" : texts.back().text);
    };
    run.Look(look);
    run.Key('x');  // CDT2.DAT and CDT4.DAT to CDT9.DAT are not there: passed over
    run.Look(look);
    // The previous look emptied the record, so the second "Troisieme" shows that the prompt is
    // drawn again after the picture is saved.
    run.Key('f');  // a picture, and the screen stays
    run.Look(look);
    // Ends the whole run, where 'x' would go on to look for the next file of the pattern.
    run.Key('q');
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run.Run(candview, {"candview", "CDT%d.DAT", "1"}), 0);
    // Numbers without a file are passed over silently as long as some file of the pattern opens.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(prompts, (std::vector<std::string>{"Premier", "Troisieme", "Troisieme"}));
    EXPECT_FALSE(graphics::GraphicsMode());
}

// A function or cursor key ends a screen as any other key does; its second byte is taken
// with it, so the Down arrow (scan code 0x50, the code of 'P') does not print the next one.
TEST(Candview, AnExtendedKeyEndsAScreen) {
    PreviewRun run;
    for (const char* n : {"1", "2", "3"}) {
        WriteFile(run.dir() / ("CDT" + std::string(n) + ".DAT"),
                  CandidateFile("01", 12, 16, "CDT", n, {Candidate("UN", "", 'E')}));
    }
    std::vector<std::string> prompts;
    auto look = [&] {
        const auto texts = TakeTexts();
        prompts.push_back(texts.empty() ? "" : texts.back().text);
    };
    // Each look comes before the key that ends its screen, so three prompts in order mean that
    // each key ended exactly one. A second byte left behind would count as a key for the next
    // screen.
    run.Look(look);
    run.Code(0x3B);  // F1
    run.Look(look);
    run.Code(0x50, true);  // Down
    run.Look(look);
    run.Key('q');
    EXPECT_EQ(run.Run(candview, {"candview", "CDT%d.DAT"}), 0);
    EXPECT_EQ(prompts, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_FALSE(FileExists(run.spool() + "/print-0001.png")) << "nothing printed";
}

TEST(Candview, SaysWhenNoFileOpens) {
    // A pattern and a plain name get the same message, which repeats the name as it was typed,
    // with %d not filled in.
    for (const char* name : {"NONE%d.DAT", "none.dat"}) {
        SCOPED_TRACE(name);
        PreviewRun run;
        // The message waits for a key. Answering it still ends the run with 0, unlike a wrong
        // command line.
        run.Key(' ');
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run.Run(candview, {"candview", name}), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Open file (" + std::string(name) + ") ERROR.  press a key ");
    }
}

TEST(Candview, CandidatesOfTheFileOnTheScreen) {
    PreviewRun run;
    std::vector<std::string> lines;
    // Three lines are marked 'E' and one 'S', and those counts decide the split. The 'S' line
    // comes first on purpose: it is drawn as an effective candidate, and the last line, marked
    // 'E', becomes the substitute.
    lines.push_back(Candidate("SUBST", "Premier", 'S'));
    lines.push_back(Candidate("EFFECTIF", "Jean", 'E', "TROISIEME PARTIE"));
    lines.push_back(Candidate("", "", 'E'));
    lines.push_back(Candidate("DERNIER", "", 'E'));
    WriteFile(run.dir() / "list.dat",
              CandidateFile("07", 32, 16, "L7", "Lijst %d-%d-%d %s %x", lines));
    std::vector<Drawn> texts;
    run.Look([&] { texts = TakeTexts(); });
    run.Key('x');
    EXPECT_EQ(run.Run(candview, {"candview", "list.dat"}), 0);

    EXPECT_TRUE(Shows(texts, " 7")) << "a leading 0 of the list number is a blank";
    EXPECT_TRUE(Shows(texts, "Lijst 32-17-32 VOLLEDIGE %x"));
    // The first E = 3 lines are the effective candidates, whatever their kind.
    const Drawn* first = Find(texts, "SUBST");
    ASSERT_NE(first, nullptr);
    // M = 32 puts the first box at 55, 34 with a height of 23. The name starts 22 to the right and
    // 23 / 3 - 2 = 5 down in whole numbers, at 77, 39.
    EXPECT_EQ(first->x, 55 + 22);
    EXPECT_EQ(first->y, 34 + 23 / 3 - 2);
    EXPECT_TRUE(Shows(texts, "Premier"));
    EXPECT_TRUE(Shows(texts, "3")) << "an empty record still has its box and number";
    EXPECT_TRUE(Shows(texts, "4")) << "type 3 numbers the substitutes too";
    const Drawn* substitute = Find(texts, "DERNIER");
    ASSERT_NE(substitute, nullptr);
    // The substitutes' column starts at 639 - 225 = 414. Its first row holds the heading, so the
    // name is one row of 26 lower, at 436, 65.
    EXPECT_EQ(substitute->x, 639 - (55 + 170) + 22);
    EXPECT_EQ(substitute->y, 34 + 26 + 23 / 3 - 2);
    EXPECT_TRUE(Shows(texts, "Suppleants"));
    for (const Drawn& d : texts) {
        EXPECT_EQ(d.text.find("TROISIEME"), std::string::npos) << "name part 3 is never shown";
    }
}

TEST(Candview, RefusesMoreCandidatesThanTheTableHolds) {
    // 100 candidates are the most that are accepted; with 101 the whole file is refused, and no
    // part of it is drawn.
    for (int n : {100, 101}) {
        SCOPED_TRACE(n);
        PreviewRun run;
        WriteFile(run.dir() / "big.dat",
                  CandidateFile("01", 57, 23, "BIG", "p",
                                std::vector<std::string>(n, Candidate("NOM", "", 'E'))));
        bool drawn = false;
        // On a refusal this look finds no graphics mode. The 'x' then answers the error message
        // instead of ending a screen, so one script serves both counts.
        run.Look([&] { drawn = graphics::GraphicsMode(); });
        run.Key('x');
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run.Run(candview, {"candview", "big.dat"}), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  n == 100 ? "" : "Read file (big.dat) ERROR.  press a key ");
        EXPECT_EQ(drawn, n == 100);
    }
}

TEST(Listview, DrawsTheListsOfTheChosenLetter) {
    PreviewRun run;
    // The picture covers the sample list as a whole; the tests below check single positions and
    // limits with files of their own.
    run.Look([] { ExpectScreen("listview.png"); });
    run.Key('x');
    EXPECT_EQ(run.Run(listview, {"listview", kSamples + "listes"}), 0);
    EXPECT_FALSE(graphics::GraphicsMode());
}

// A list file with the lists given as "letter number name".
std::string ListFile(char letter, const std::vector<std::string>& lists,
                     const std::string& closing = " VOTE BLANC", int n = -1) {
    // The second line carries the number of list lines at offset 25. A negative n takes the true
    // count, and another value lets a test claim a number that does not match.
    char line2[40];
    std::snprintf(line2, sizeof line2, "%-25s%02d 01 02", "Ballot",
                  n >= 0 ? n : static_cast<int>(lists.size()));
    std::string text =
        std::string("PICT01F") + letter + "\n" + line2 + "\nTitre\nSous-titre\nInvite\n\n\n\n\n\n";
    for (const std::string& l : lists) {
        text += l + "\n";
    }
    // The closing line comes straight after the lists and becomes the last box. It starts with a
    // blank where a list line has its letter.
    return text + closing + "\n";
}
// One letter, two characters for the number and 25 for the name: 28 in all for fields of normal
// width.
std::string List(char letter, const std::string& number, const std::string& name) {
    char line[40];
    std::snprintf(line, sizeof line, "%c%-2s%-25s", letter, number.c_str(), name.c_str());
    return line;
}

TEST(Listview, ReadsListesByDefaultAndSkipsOtherLetters) {
    PreviewRun run;
    std::vector<std::string> lists;
    for (int k = 1; k <= 14; ++k) {
        // Two lists of another letter among them: 12 lists and the closing box are drawn.
        const char letter = (k == 3 || k == 9) ? 'B' : 'A';
        char number[3];
        std::snprintf(number, sizeof number, "%02d", k);
        lists.push_back(List(letter, number, "NOM" + std::to_string(k)));
    }
    // The name matters here, since the command line below has no parameter and listview then opens
    // "listes".
    WriteFile(run.dir() / "listes", ListFile('A', lists));
    std::vector<Drawn> texts;
    run.Look([&] { texts = TakeTexts(); });
    run.Key('x');
    EXPECT_EQ(run.Run(listview, {"listview"}), 0);

    EXPECT_TRUE(Shows(texts, " 7"));
    EXPECT_FALSE(Shows(texts, "NOM3"));
    EXPECT_FALSE(Shows(texts, "NOM9"));
    // 13 boxes, r = 5: columns of 5, 4 and 4; the closing box is the last of the third.
    const Drawn* second = Find(texts, "NOM11");  // the 9th box drawn: the 2nd column's 4th
    ASSERT_NE(second, nullptr);
    // Columns are 208 + 3 = 211 apart and rows 60 + 3 = 63. The text stands 28 to the right and 30
    // down in its box, so NOM11 in the fourth row is at 243, 279.
    EXPECT_EQ(second->x, 4 + 211 + 28);
    EXPECT_EQ(second->y, 60 + 3 * 63 + 30);
    const Drawn* closing = Find(texts, "VOTE BLANC");
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->x, 4 + 2 * 211 + 28);
    EXPECT_EQ(closing->y, 60 + 3 * 63 + 30);
    EXPECT_EQ(closing->size, 5);
    EXPECT_TRUE(Shows(texts, "Invite"));
}

TEST(Listview, TheClosingBoxIsAlwaysDrawn) {
    // 14 lists of the letter (15 boxes, r = 5) among 19: every box has its place.
    PreviewRun run;
    std::vector<std::string> lists;
    for (int k = 1; k <= 19; ++k) {
        // The five 'C' lists count as lines of the file but get no box, so the layout must follow
        // the 14 drawn lists and not the 19 read.
        lists.push_back(List(k <= 14 ? 'A' : 'C', "01", "NOM" + std::to_string(k)));
    }
    WriteFile(run.dir() / "l", ListFile('A', lists));
    std::vector<Drawn> texts;
    run.Look([&] { texts = TakeTexts(); });
    run.Key('x');
    run.Run(listview, {"listview", "l"});
    const Drawn* closing = Find(texts, "VOTE BLANC");
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->x, 4 + 2 * 211 + 28);
    // 15 boxes fill three columns of 5, which puts the closing box in the fifth row at 60 + 252 +
    // 30 = 342.
    EXPECT_EQ(closing->y, 60 + 4 * 63 + 30);
}

TEST(Listview, RefusesFilesItCannotShow) {
    std::vector<std::string> many;
    // 41 lists of the shown letter and the closing box make 42, the most the grid holds. The other
    // 57 only bring the file to 98 list lines.
    for (int k = 0; k < 98; ++k) {
        many.push_back(List(k < 41 ? 'A' : 'Z', "01", "NOM"));
    }
    std::vector<std::string> tooManyShown = many;
    // Turning one 'Z' line into an 'A' line keeps the file at 98 lines but raises the boxes to 43,
    // so the limit on boxes is tested apart from the one on lines.
    tooManyShown[50] = List('A', "01", "NOM");
    struct Case {
        const char* name;
        std::string file;
        bool shown;
    };
    // The cases come in pairs around a limit: a list line needs at least 22 characters, 5 + 17
    // here, and one of 5 + 16 is refused. A closing line has to exist and must not begin with a
    // letter.
    const std::vector<Case> cases = {
        {"closing line starts with a letter", ListFile('A', {List('A', "01", "UN")}, "XVOTE"),
         false},
        {"closing line missing", ListFile('A', {List('A', "01", "UN")}, ""), false},
        {"list line of 21 characters", ListFile('A', {"A01UN" + std::string(16, ' ')}), false},
        {"list line of 22 characters", ListFile('A', {"A01UN" + std::string(17, ' ')}), true},
        {"fewer list lines than N", ListFile('A', {List('A', "01", "UN")}, " VOTE BLANC", 3),
         false},
        {"98 lists and the closing record", ListFile('A', many), true},
        {"99 lists", ListFile('A', many, " VOTE BLANC", 99), false},
        {"42 boxes", ListFile('A', many), true},
        {"43 boxes", ListFile('A', tooManyShown), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewRun run;
        WriteFile(run.dir() / "l", c.file);
        bool drawn = false;
        // Whether graphics mode was entered shows if the file was refused before anything was
        // drawn. The 'x' ends the screen or answers the message, whichever comes up.
        run.Look([&] { drawn = graphics::GraphicsMode(); });
        run.Key('x');
        ::testing::internal::CaptureStderr();
        run.Run(listview, {"listview", "l"});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  c.shown ? "" : "Read file (l) ERROR.  press a key ");
        EXPECT_EQ(drawn, c.shown);
    }
    PreviewRun run;
    // A file that cannot be opened gives the Open message, distinct from the Read message for one
    // that opens but does not fit.
    run.Key('x');
    ::testing::internal::CaptureStderr();
    run.Run(listview, {"listview", "missing"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Open file (missing) ERROR.  press a key ");
}

}  // namespace
