// What the previewers write: PCX pictures of the screen, and the printer's output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics_host.h"
#include "pc_devices.h"
#include "pcxread.h"
#include "previewrun.h"
#include "previewtools.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string kSamples = std::string(URNE_SOURCE_DIR) + "/samples/preview/";

// Copies the screen row by row, so that it can be compared after the previewer has drawn again or
// ended.
std::vector<int> Frame() {
    std::vector<int> frame;
    for (int y = 0; y < graphics::kHeight; ++y) {
        for (int x = 0; x < graphics::kWidth; ++x) {
            frame.push_back(graphics::Pixel(x, y));
        }
    }
    return frame;
}

// The picture holds the screen as it was shown: every pixel in its shown colour.
void ExpectPictureOfScreen(const std::string& bytes, const std::vector<int>& colours) {
    PcxPicture picture;
    // A failed ASSERT leaves this function only. It is needed before the loops, which index the
    // picture as 640 by 480.
    ASSERT_EQ(ReadPcx(bytes, picture), "");
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    int differ = 0;
    // Four planes give indexes 0 to 15, so 16 entries are enough.
    std::vector<bool> used(16, false);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            differ += picture.Rgb(x, y) != graphics::Rgb(graphics::Pixel(x, y)) ? 1 : 0;
            used[picture.index[y * 640 + x]] = true;
        }
    }
    EXPECT_EQ(differ, 0);
    for (int c : colours) {
        EXPECT_TRUE(used[c]) << "colour " << c << " is on the screen";
        EXPECT_EQ(picture.palette[c], graphics::Rgb(c));
    }
}

TEST(PcxPictures, CandviewSavesTheScreenTwiceTheSame) {
    PreviewRun run;
    std::string first;
    std::string second;
    std::vector<int> before;
    std::vector<int> after;
    // Look and Key only queue steps; Run below plays them in this order while the previewer is
    // running. The captured variables have their values only after Run returns.
    run.Look([&] { before = Frame(); });
    run.Key('f');
    run.Look([&] {
        // Read now, because the 'F' below saves under the same name again.
        first = ReadFile(run.dir() / "CDT1XX.pcx");
        ExpectPictureOfScreen(first, {0, 7, 8, 15});
    });
    run.Key('F');
    run.Look([&] {
        second = ReadFile(run.dir() / "CDT1XX.pcx");
        after = Frame();
    });
    run.Key('x');
    EXPECT_EQ(run.Run(candview, {"candview", kSamples + "CDT1.DAT", "0"}), 0);
    // Two empty strings would be equal as well, so the comparison that follows needs this check.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_EQ(before, after) << "the screen stays";
}

TEST(PcxPictures, ListviewSavesUnderTheNameOfItsFirstLine) {
    PreviewRun run;
    run.Look([] {});
    run.Key('f');
    run.Look([&] { ExpectPictureOfScreen(ReadFile(run.dir() / "LISTES.FAl"), {0, 15}); });
    run.Key('x');
    EXPECT_EQ(run.Run(listview, {"listview", kSamples + "listes"}), 0);
    EXPECT_TRUE(FileExists(run.dir() / "LISTES.FAl"));
}

// Names from file columns stay in the current directory.
TEST(PcxPictures, NamesCannotLeaveTheCurrentDirectory) {
    struct Case {
        const char* columns;  // candview: header columns 59-64
        const char* file;
    };
    // '/', '\' and ':' each become '_', while dots and blanks stay: "C:\X" with two blanks gives
    // "C__X  .pcx", and ".." with the extension gives "...pcx".
    for (const Case& c : {Case{"../../", ".._.._.pcx"}, Case{"C:\\X  ", "C__X  .pcx"},
                          Case{"/tmp/x", "_tmp_x.pcx"}, Case{"..", "...pcx"}}) {
        SCOPED_TRACE(c.columns);
        PreviewRun run;
        // The previewer works one level down, so a file written to the parent directory still lies
        // in the tree searched below.
        fs::create_directories(run.dir() / "work");
        ::chdir((run.dir() / "work").c_str());
        // A header of blanks with the list number at offset 20, M at 47 and P at 51. The name
        // under test is appended at offset 59.
        std::string header(59, ' ');
        header.replace(20, 2, "01");
        header.replace(47, 2, "12");
        header.replace(51, 2, "16");
        WriteFile(run.dir() / "work/c.dat", header + c.columns + "\np\nt\nh\n");
        run.Key('f');
        run.Key('x');
        EXPECT_EQ(run.Run(candview, {"candview", "c.dat"}), 0);
        std::vector<std::string> written;
        for (const auto& entry : fs::recursive_directory_iterator(run.dir().path())) {
            if (entry.is_regular_file() && entry.path().filename() != "c.dat") {
                written.push_back(fs::relative(entry.path(), run.dir().path()).string());
            }
        }
        // Comparing the whole list requires the expected file and rules out a second one elsewhere
        // in the tree.
        EXPECT_EQ(written, std::vector<std::string>{"work/" + std::string(c.file)});
    }
    PreviewRun run;
    std::string text = ReadFile(kSamples + "listes");
    // The first six characters of the list file give the name: "C:/x\y" is saved as "C__x_y".
    text.replace(0, 8, "C:/x\\yFA");
    WriteFile(run.dir() / "l", text);
    run.Key('f');
    run.Key('x');
    run.Run(listview, {"listview", "l"});
    EXPECT_TRUE(FileExists(run.dir() / "C__x_y.FAl"));
}

TEST(Printing, OnlyAReadyPrinterPrints) {
    using State = machine::ParallelPrinter::State;
    struct Case {
        const char* name;
        State state;
        bool fitted;
        char key;
    };
    const std::vector<Case> cases = {
        {"ready, P", State::Ready, true, 'P'},
        {"ready, p", State::Ready, true, 'p'},
        {"ready, I", State::Ready, true, 'I'},
        {"ready, i", State::Ready, true, 'i'},
        {"busy", State::Busy, true, 'p'},
        {"offline", State::Offline, true, 'p'},
        {"out of paper", State::PaperOut, true, 'p'},
        {"no printer", State::Ready, false, 'p'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewRun run;
        // The state of the last case has no effect, because the printer is removed instead of
        // being set.
        c.fitted ? run.machine().devices().printer().SetState(c.state)
                 : run.machine().devices().printer().Remove();
        const bool prints = c.fitted && c.state == State::Ready;
        std::vector<std::string> shown;
        // Drops the texts of the candidate screen, so that `shown` holds only what is drawn in
        // answer to the key.
        run.Look([] { graphics::ClearTexts(); });
        run.Key(c.key);
        run.Look([&] {
            for (const graphics::TextRecord& t : graphics::Texts()) {
                shown.push_back(t.text);
            }
        });
        // A successful print ends the screen by itself. Otherwise the message takes one key and
        // the returned prompt needs another to end.
        if (!prints) {
            run.Key(' ');  // the message's key: the prompt is back
            run.Key('x');
        }
        EXPECT_EQ(run.Run(candview, {"candview", kSamples + "CDT2.DAT"}), 0);
        EXPECT_FALSE(graphics::GraphicsMode()) << "the screen has ended";
        EXPECT_EQ(FileExists(run.spool() + "/print-0001.png"), prints);
        // A print sends a single form feed to the printer. A missing output file counts as empty.
        EXPECT_EQ(
            FileExists(run.spool() + "/printer.out") ? ReadFile(run.spool() + "/printer.out") : "",
            prints ? "\f" : "");
        if (prints) {
            EXPECT_TRUE(shown.empty());
        } else {
            // Busy, offline, out of paper and absent all give this one message. The literal is
            // split because the 'e' would otherwise be read as another hex digit of \x82, the é of
            // the DOS code page.
            EXPECT_EQ(shown, std::vector<std::string>{"Imprimante occup\x82"
                                                      "e, pressez une touche."});
        }
    }
}

}  // namespace
