// The voting machine's start-up: terminal, alarm box, languages, the access code on the pen
// keypad and the check of the election diskette; the light pen's faults and debounce; waits
// across midnight.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "drives.h"
#include "graphics_host.h"
#include "harderr.h"
#include "scratch.h"
#include "station.h"

namespace vmtest {
namespace {

// Sets the default access code for the life of the object, so that a start passes without the
// keypad. The destructor unsets the variable, which gives the next test a start without a default
// code. It has to exist before Run is called.
class CodeSetting {
  public:
    explicit CodeSetting(const char* code) { ::setenv("VOTEMACHINE_ACCESS_CODE", code, 1); }
    ~CodeSetting() { ::unsetenv("VOTEMACHINE_ACCESS_CODE"); }
};

// Makes one script line that waits for a condition, with the limit in milliseconds of the
// machine's clock: Screen("Message 30") gives "until screen Message 30 within 20000". A condition
// that is not met in time fails the run.
std::string Until(const std::string& condition, int ms = 20000) {
    return "until " + condition + " within " + std::to_string(ms) + "\n";
}
std::string Screen(const std::string& text, int ms = 20000) {
    return Until("screen " + text, ms);
}
// Message 30 stands on the waiting screen, which is reached once the start-up checks have passed;
// hence the longer limit of 60 seconds.
const std::string kReady = Screen("Message 30", 60000);
// The diskette-error screen, shown again and again with the alarm and its beep.
const std::string kDisketteRefused = Screen("Message 87", 60000) + Until("lines 1 1") +
                                     Until("beep") + "wait 10000\n" + Screen("Message 87") +
                                     "off\n";

// Counts whole texts that are equal, not parts of texts. A title drawn bold is recorded twice, so
// the expected counts in the tests are twice the number of screens. Run resets the graphics at its
// start, so a count covers the latest run.
int Recorded(const std::string& text) {
    int n = 0;
    for (const graphics::TextRecord& t : graphics::Texts())
        n += t.text == text;
    return n;
}

void Remove(const std::string& path) {
    std::filesystem::remove(path);
}

TEST(StartUp, FatalStops) {
    CodeSetting code(kAccessCode);
    struct Case {
        const char* what;
        std::function<void(Station&)> change;
        int exitCode;
        const char* output;
        int pcType = 0;
    };
    // The Station constructor makes a complete, working set of files; change then spoils one thing
    // before Run. Both the exit code and the whole console output must match, so an extra line of
    // output fails a case too.
    const std::vector<Case> cases = {
        {"no hardware-description file", [](Station& s) { Remove(s.dir() + "/c/PcType.dat"); }, 255,
         "\r\nError status\r\n"},
        {"a ballot box's PC type", [](Station&) {}, 1, "Voting Terminal ?\n", 3},
        {"no family recognised", [](Station&) {}, 1, "Voting Terminal ?\n", 0},
        {"the alarm box not found", [](Station& s) { s.AlarmSwitchAtStart(false); }, 1,
         "no Alarm box connected\n"},
        {"a message file missing", [](Station& s) { Remove(s.diskette() + "/MESSAGEN"); }, 1,
         "MESSAGE FILE ERROR\n"},
        {"an unknown language code",
         [](Station& s) {
             std::string t = testsupport::ReadFile(s.diskette() + "/MACHVOTS.TBL");
             t[15] = '1';
             testsupport::WriteFile(s.diskette() + "/MACHVOTS.TBL", t);
         },
         1, "Unknow language\n"},
        {"no election tables", [](Station& s) { Remove(s.diskette() + "/MACHVOTS.TBL"); }, 1,
         "Machvots.tbl FILE ERROR\n"},
        {"no key block", [](Station& s) { Remove(s.diskette() + "/FLOPPY.BE"); }, 1,
         "a:Floppy.be FILE ERROR\n"},
        {"a screen field that chooses no candidate screen, named on the console",
         [](Station& s) {
             // The field is the first two characters after the first line end. The diskette is
             // signed again after the change, so that its MAC fits the changed table and the
             // screen field is the one thing left to refuse.
             std::string t = testsupport::ReadFile(s.diskette() + "/MACHVOTS.TBL");
             const std::size_t group = t.find('\n') + 1;  // the first ballot's N
             t.replace(group, 2, "53");
             testsupport::WriteFile(s.diskette() + "/MACHVOTS.TBL", t);
             s.SignDiskette();
         },
         1, "Ballot 1: its screen field 53 chooses no candidate screen\nMachvots.tbl FILE ERROR\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // To Station, PC type 0 means the family's usual type, so 0 cannot stand for an unknown
        // one. The case with type 0, exit code 1 and the "Voting Terminal ?" output therefore gets
        // 8; the ballot box case keeps its 3, and the rest pass 0 and run as type 5.
        Station s(Family::Tessario, kElection,
                  c.pcType == 0 && c.exitCode == 1 && std::string(c.output) == "Voting Terminal ?\n"
                      ? 8
                      : c.pcType);
        c.change(s);
        // The program has two minutes to stop by itself. If it is still running then, "off" ends
        // the run with kSwitchedOff and the comparison with the case's code shows it.
        EXPECT_EQ(s.Run("wait 120000\noff\n"), c.exitCode);
        EXPECT_EQ(s.output(), c.output);
    }
}

TEST(StartUp, AReaderThatDoesNotAnswerIsReportedAndTheStartGoesOn) {
    CodeSetting code(kAccessCode);
    Station s(Family::Tessario);
    s.ReaderPlugged(false);
    EXPECT_EQ(s.Run(kReady + "off\n"), kSwitchedOff);
    // rfind with position 0 matches at the very start only, so this tests a prefix and leaves the
    // value printed after "returns" open.
    EXPECT_EQ(s.output().rfind("Initialization of the Card Reader...\n\tLecteur_Init returns ", 0),
              0u)
        << s.output();
}

TEST(AccessCode, KeypadEntries) {
    struct Case {
        const char* what;
        const char* setting;  // the default access code, or null
        std::string touches;
        int keypads;  // times the keypad is drawn
    };
    // One digit short of a full code. In the erase case these nine must be forgotten, or the first
    // digit of the next entry would complete a wrong code and a second keypad would be drawn.
    const std::string nine = KeypadEntry("123456789");
    // In the last case a touch wrongly taken as a digit would shift the ten digits that follow,
    // the code would be refused and the keypad count would rise above 1.
    const std::vector<Case> cases = {
        {"the default code passes: no keypad", kAccessCode, "", 0},
        {"a default code with wrong check digits", "1234567890", KeypadEntry(kAccessCode), 1},
        {"erase after nine digits", nullptr, nine + Touch(355, 377) + KeypadEntry(kAccessCode), 1},
        {"wrong check digits: a fresh keypad", nullptr,
         KeypadEntry("1234567890") + Screen("Message 89") + KeypadEntry(kAccessCode), 2},
        {"touches on the keys' edges and between them are ignored", nullptr,
         Touch(211, 150) + Touch(240, 184) + Touch(280, 150) + KeypadEntry(kAccessCode), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setting != nullptr)
            ::setenv("VOTEMACHINE_ACCESS_CODE", c.setting, 1);
        Station s(Family::Tessario);
        // Where a keypad is expected, the script waits for its title before touching; a touch sent
        // earlier would fall on another screen.
        const std::string script =
            (c.keypads > 0 ? Screen("Message 89") : "") + c.touches + kReady + "off\n";
        EXPECT_EQ(s.Run(script), kSwitchedOff);
        ::unsetenv("VOTEMACHINE_ACCESS_CODE");
        // Both titles of the keypad, each drawn bold (twice).
        EXPECT_EQ(Recorded("Message 89"), 2 * c.keypads);
        EXPECT_EQ(Recorded("Bericht 89"), 2 * c.keypads);
        // The code itself is never drawn nor written out.
        for (const graphics::TextRecord& t : graphics::Texts())
            EXPECT_EQ(t.text.find("1234"), std::string::npos) << t.text;
        EXPECT_EQ(s.output(), "");
    }
}

TEST(AccessCode, WithoutBe2EveryCodeLooksRefused) {
    Station s(Family::Tessario);
    // The code typed is the right one, yet without BE.2 it is refused in the same way as a
    // mistyped one. The three keypads counted below are the first one and one after each of the
    // two entries; the last wait gives the third time to be drawn.
    Remove(s.diskette() + "/BE.2");
    const std::string script = Screen("Message 89") + KeypadEntry(kAccessCode) + "wait 1000\n" +
                               Screen("Message 89") + KeypadEntry(kAccessCode) + "wait 1000\noff\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff);
    EXPECT_EQ(Recorded("Message 89"), 2 * 3);
}

TEST(AccessCode, AWellFormedWrongCodeEndsInTheDisketteError) {
    // 1234567995 passes the check digits, so the keypad accepts it, but it is not the code this
    // diskette was signed under. The error therefore comes later, from the diskette check, and not
    // as a fresh keypad.
    Station s(Family::Tessario);
    EXPECT_EQ(s.Run(Screen("Message 89") + KeypadEntry("1234567995") + kDisketteRefused),
              kSwitchedOff);
    // At least two showings of two records each. The exact number depends on how long the script
    // waits, hence the lower bound.
    EXPECT_GE(Recorded("Message 87"), 2 * 2);  // shown again and again
}

TEST(DisketteCheck, CoveredFilesAndTheirMac) {
    CodeSetting code(kAccessCode);
    struct Case {
        const char* what;
        std::function<void(Station&)> change;
        bool passes;
    };
    // Cases that change the diskette without signing it again show which files the MAC covers: the
    // start must fail for a covered file and pass for one left out.
    const std::vector<Case> cases = {
        {"the diskette as made", [](Station&) {}, true},
        {"one byte changed",
         [](Station& s) {
             std::string t = testsupport::ReadFile(s.diskette() + "/MACHVOTL.TBL");
             // Flipping the lowest bit changes the byte whatever its value was, so the case does
             // not depend on what the table holds there.
             t[10] ^= 1;
             testsupport::WriteFile(s.diskette() + "/MACHVOTL.TBL", t);
         },
         false},
        {"a covered file missing", [](Station& s) { Remove(s.diskette() + "/MESSAGEA"); }, false},
        {"a file added",
         [](Station& s) { testsupport::WriteFile(s.diskette() + "/EXTRA.TXT", "x"); }, false},
        {"files added whose names begin with BE, Be, bE or be",
         [](Station& s) {
             for (const char* name : {"BEWARE.TXT", "Bex", "bE1", "be.x"})
                 testsupport::WriteFile(s.diskette() + "/" + name, "x");
         },
         true},
        {"files the ballot box keeps beside the election's",
         [](Station& s) {
             for (const char* name :
                  {"TABLE.URN", "FE_DSK", "FE_DSK.BK", "FE_DSK.CRP", "CTRLVOTE", "LOG.ERR"})
                 testsupport::WriteFile(s.diskette() + "/" + name, "x");
         },
         true},
        {"one byte of the stored MAC changed",
         [](Station& s) {
             std::string t = testsupport::ReadFile(s.diskette() + "/BE.2");
             // The replacement differs from the old character in either case: A becomes B, and
             // anything else becomes A.
             t[40] = t[40] == 'A' ? 'B' : 'A';
             testsupport::WriteFile(s.diskette() + "/BE.2", t);
         },
         false},
        {"an empty file and one of exactly 1024 bytes, signed",
         [](Station& s) {
             // Sizes at the edges of the 1024-byte pieces: no piece at all, and one full piece
             // with nothing left over. Both files are covered, so the diskette has to be signed
             // again for the start to pass.
             testsupport::WriteFile(s.diskette() + "/EMPTY", "");
             testsupport::WriteFile(s.diskette() + "/KB", std::string(1024, 'k'));
             s.SignDiskette();
         },
         true},
        {"a second host file of one DOS name (machvotl.tbl beside MACHVOTL.TBL)",
         [](Station& s) {
             std::string t = testsupport::ReadFile(s.diskette() + "/MACHVOTL.TBL");
             t[10] ^= 1;
             testsupport::WriteFile(s.diskette() + "/machvotl.tbl", t);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Station s(Family::Tessario);
        c.change(s);
        // A refused diskette must show its error and must also not have reached the waiting screen
        // at any moment of the run, which the count of message 30 checks.
        EXPECT_EQ(s.Run(c.passes ? kReady + "off\n" : kDisketteRefused), kSwitchedOff);
        EXPECT_EQ(Recorded("Message 30") > 0, c.passes);
    }
}

TEST(DisketteCheck, AWriteProtectedDisketteWithReadOnlyFilesIsRead) {
    CodeSetting code(kAccessCode);
    Station s(Family::Tessario);
    for (const auto& entry : std::filesystem::directory_iterator(s.diskette()))
        ::chmod(entry.path().c_str(), 0444);
    // Set after the Station is built, because its constructor writes the diskette and resets the
    // drives. With the files read-only as well, a start that opened one of them for writing would
    // fail.
    dos::SetWriteProtected('a', true);
    EXPECT_EQ(s.Run(kReady + "off\n"), kSwitchedOff);
    dos::SetWriteProtected('a', false);
    EXPECT_GT(Recorded("Message 30"), 0);
}

TEST(DisketteCheck, ManyFilesAndPiecesGiveTheMacOfTheOtherTools) {
    CodeSetting code(kAccessCode);
    Station s(Family::Tessario);
    // More than 150 names and more than 1800 pieces of 1024 bytes.
    for (int i = 0; i < 200; ++i)
        testsupport::WriteFile(s.diskette() + "/F" + std::to_string(i), std::to_string(i));
    // 2100 full pieces and a last one of 17 bytes, 2101 in all, so the short end of a long file is
    // covered too.
    std::string big(2100 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 1024);
    testsupport::WriteFile(s.diskette() + "/BIG.DAT", big);
    s.SignDiskette();
    EXPECT_EQ(s.Run(kReady + "off\n"), kSwitchedOff);
    EXPECT_GT(Recorded("Message 30"), 0);
    // The ballot box's opening and dirmac verify the same be.2.
    const std::string box =
        std::string("DOS_SYNC=0 ") + BOXCARD + " mac " + s.diskette() + " " + kAccessCode;
    EXPECT_EQ(std::system(box.c_str()), 0);
    testsupport::ScratchDir out;
    const std::string command = std::string("DOS_SYNC=0 ") + DIRMAC + " r 2 " + kAccessCode + " " +
                                s.diskette() + " " + out.path() + " " + s.diskette();
    // The exit code is not taken as enough: dirmac must also have left no LOG.ERR in its output
    // folder.
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_FALSE(testsupport::FileExists(out / "LOG.ERR"))
        << testsupport::ReadFile(out / "LOG.ERR");
}

TEST(LightPen, TheDriverLostDuringTheBlankVoteConfirmationEndsTheVote) {
    CodeSetting code(kAccessCode);
    Station s(Family::Tessario);
    const std::string card = s.BlankCard('N', "voter");
    const std::string script =
        kReady + "insert vm " + card + "\n" + Screen("Message 52") + Touch(195, 245) +
        Screen("Message 65") + Touch(195, 245) + Screen("Message 54") + Touch(530, 90) +
        Screen("Message 55") +
        // The pen-fault screen with the alarm and its beep until the driver answers again.
        "pendriver lost\n" + Screen("Message 26") + Until("lines 1 1") + Until("beep") +
        "wait 2000\npendriver back\n" +
        // Then the pen-failure outcome: its screen and line 1 until voting is switched off.
        Screen("Message 27") + Screen("Message 133") + Until("lines 1 0") + "alarm off\n" +
        Until("card vm mouth") + "take vm cards/back\nalarm on\n" + kReady + "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff);
    // The returned card equals a freshly prepared blank one, so the broken-off vote left nothing
    // on it and the voter can use it again.
    EXPECT_EQ(s.CardFile("cards/back"), s.CardFile(s.BlankCard('N', "same")));
}

TEST(LightPen, TheOrvanTerminalNeverAsksTheDriver) {
    CodeSetting code(kAccessCode);
    Station s(Family::Orvan);
    const std::string card = s.BlankCard('N', "voter");
    // The pen lost while the card is read and the language asked: no pen-fault screen; the
    // pen itself gives no touch until it is back.
    const std::string script = kReady + "pendriver lost\n" + "insert vm " + card + "\n" +
                               Screen("Message 52") + "wait 3000\npendriver back\n" +
                               Touch(195, 245) + Screen("Message 65") + Touch(195, 245) +
                               Screen("Message 54") + "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff);
    // The three seconds without a pen give a fault screen time to appear. The count covers the
    // whole run, so one that came and went would be found as well.
    EXPECT_EQ(Recorded("Message 26"), 0);
}

TEST(LightPen, APenLostDuringTheCodeEntryStartsItAgain) {
    Station s(Family::Tessario);
    // The five digits typed before the fault are dropped with the first keypad. The whole code is
    // entered again on the second, which makes two titles of two records each.
    const std::string script = Screen("Message 89") + KeypadEntry("12345") + "pendriver lost\n" +
                               Screen("Message 26") + "wait 1000\npendriver back\n" +
                               Screen("Message 89") + KeypadEntry(kAccessCode) + kReady + "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff);
    EXPECT_EQ(Recorded("Message 89"), 2 * 2);
}

TEST(LightPen, HoldingThePenGivesOneTouchOnTessario) {
    Station s(Family::Tessario);
    // Key "1" held for two seconds counts once: the other nine digits complete the code.
    const std::string script = Screen("Message 89") + "pen 242 152\nwait 2000\npen off\n" +
                               "wait 300\n" + KeypadEntry("234567896") + kReady + "off\n";
    EXPECT_EQ(s.Run(script), kSwitchedOff);
    EXPECT_EQ(Recorded("Message 89"), 2);
}

TEST(Switches, ThePenCursorShowsOnlyWithItsSwitchInAnyCase) {
    CodeSetting code(kAccessCode);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "-LpCursor" : "no switch");
        Station s(Family::Tessario);
        const std::string card = s.BlankCard('N', "voter");
        // The language choice shows the cursor while it waits for a touch.
        const std::string script = kReady + "insert vm " + card + "\n" + Screen("Message 52") +
                                   (on ? Until("cursor") : "wait 2000\n") + "off\n";
        EXPECT_EQ(s.Run(script, on ? std::vector<std::string>{"-LpCursor"}
                                   : std::vector<std::string>{"-other"}),
                  kSwitchedOff);
        EXPECT_EQ(s.pen().cursorShown(), on);
    }
}

TEST(Waits, AWaitAcrossMidnightLastsItsTime) {
    CodeSetting code(kAccessCode);
    Station s(Family::Tessario);
    // Has to come before Run, which copies the time into the machine's settings. Midnight is then
    // 20 seconds after the start, the 20'000'000 microseconds used below.
    s.StartAt(23, 59, 40);
    // Outcome 13 again and again from the waiting screen: its screen stays two seconds, the
    // eject, two seconds more, then the waiting screen. One of them spans midnight. (The pen is
    // polled a while on the waiting screen before each touch, so that it sees the pen lifted.)
    std::string script = kReady + "alarm off\n";
    // A round takes about 4.3 seconds and half a second of pause, so eight rounds run well past
    // the 20 seconds to midnight.
    const int rounds = 8;
    for (int i = 0; i < rounds; ++i)
        script += "mark s" + std::to_string(i) + "\n" + Touch(600, 20) + Screen("Message 30") +
                  "mark e" + std::to_string(i) + "\nwait 500\n";
    EXPECT_EQ(s.Run(script + "off\n"), kSwitchedOff);
    const machine::Micros midnight = 20'000'000;
    bool spanned = false;
    for (int i = 0; i < rounds; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        const machine::Micros start = s.marks().at("s" + std::to_string(i));
        const machine::Micros end = s.marks().at("e" + std::to_string(i));
        const double seconds = static_cast<double>(end - start) / 1e6;
        // 78 ticks at about 18.2 a second are 4.29 seconds. The tick count starts again from 0 at
        // midnight, so a wait that mishandles this would end too early or too late and leave these
        // bounds.
        EXPECT_GT(seconds, 4.2);  // 2 x 39 ticks
        EXPECT_LT(seconds, 4.6);
        spanned = spanned || (start < midnight && midnight < end);
    }
    // Guards the test itself: if midnight fell into the pause between two rounds, the times above
    // would prove nothing about crossing it.
    EXPECT_TRUE(spanned);
}

}  // namespace
}  // namespace vmtest
