// The message table and its files, message formats, the language choice, the keypad dialogs,
// the diskette numbering and prompt, the critical-error handler, the error log and the waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "ERREUR.h"
#include "URNE.h"
#include "box.h"
#include "dosfile.h"
#include "drives.h"
#include "graphics_host.h"
#include "harderr.h"
#include "machine.h"
#include "pc.h"
#include "pc_keyboard.h"
#include "scr_urne.h"
#include "scratch.h"
#include "video.h"

namespace {

using boxtest::Box;
using boxtest::Family;
using testsupport::WriteFile;

// Checks the message table, the dialogs, the diskette prompts, the error log and the waits by
// running the program's global functions against a simulated box. Each test builds a Box, which
// stands in for the diskettes, the keypad, the display lines and the clock, then compares return
// values, display lines or the log. The functions block until a key or a diskette comes, so what
// releases them must be queued with Keys or scheduled with After before the call. The times are
// simulated microseconds.
std::string Slot(int n) {
    return std::string(pszMessage_Point[n]);
}

TEST(Messages, LinesAreCutPaddedAndCleanedAndLoadingStopsAtTheLastSlot) {
    Box box(Family::Tessario);
    std::string file;
    file += "000 Bonjour             \r\n";                  // a plain line
    file += "001 Fin de ligne\t\t\t\t\t\r\n";                // tabs before the line end
    file += "002 Court\n";                                   // short: padded with blanks
    file += "003 " + std::string(40, 'L') + "OVERFLOW\r\n";  // long: cut, no spill
    file += "004 Accents\x82\x8a\r\n";                       // non-ASCII at the end: blanks
    file += "005 Mid\x82word            \r\n";               // kept inside the text
    file += "\r\n";                                          // empty line: all blanks
    // The lines run on to number 139, beyond slot 129, so the loader meets more text than the
    // table can take and has to stop by itself.
    for (int n = 7; n < 140; ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "%03d Texte %d\r\n", n, n);
        file += line;
    }
    WriteFile(box.Diskette(1) + "/MSG_2", file);
    Load_Message(2);
    // The text starts after the three digits and the blank: seven letters, then 13 blanks to fill
    // the 20 columns.
    EXPECT_EQ(Slot(0), "Bonjour             ");
    EXPECT_EQ(Slot(1), "Fin de ligne        ");
    EXPECT_EQ(Slot(2), "Court               ");
    EXPECT_EQ(Slot(3), std::string(20, 'L'));
    EXPECT_EQ(Slot(4), "Accents             ");
    EXPECT_EQ(Slot(5), "Mid\x82word            ");
    // An empty line has no number to go by, so its position in the file decides: it takes slot 6
    // and the next line still lands in slot 7.
    EXPECT_EQ(Slot(6), std::string(20, ' '));
    EXPECT_EQ(Slot(7), "Texte 7             ");
    EXPECT_EQ(Slot(129), "Texte 129           ");
    // A slot is 20 characters and a terminator at index 20. The 40-letter line must not overwrite
    // that terminator or run into the next slot.
    for (int n = 0; n < kMessageSlots; ++n) {
        EXPECT_EQ(pszMessage_Point[n][20], 0);
    }

    // Another language value loads nothing.
    Load_Message(4);
    EXPECT_EQ(Slot(0), "Bonjour             ");
}

TEST(Messages, AMissingFileIsAskedForUntilItComes) {
    Box box(Family::Tessario);
    // The file is on diskette 2 while the box starts with diskette 1, so the first attempt to open
    // it fails.
    WriteFile(box.Diskette(2) + "/MSG_1", "000 Premier\r\n001 Second\r\n");
    // The diskette changes at 100 ms and the key comes at 200 ms. The key is what starts the next
    // attempt, so the right diskette has to be in the drive first.
    box.machine().After(100'000, [&] { box.Insert(2); });
    box.machine().After(200'000, [&] { box.Keys("x"); });
    Load_Message(1);
    EXPECT_EQ(Slot(0), "Premier             ");
    EXPECT_EQ(Slot(1), "Second              ");
    EXPECT_EQ(Slot(2), "M002");  // not in the file: left as it was
    // This wording is not one of the table's texts, as the table is just what is being loaded
    // here.
    EXPECT_EQ(box.Line(0), " A MOMENT PLEASE");
}

TEST(Messages, FormatTextsGetTheirOneSubstitution) {
    Box box(Family::Tessario);
    struct Case {
        const char* text;
        bool number;
        const char* shown;
    };
    const Case cases[] = {
        {"Disquette %d", true, "Disquette 3"}, {"%d cartes", true, "3 cartes"},
        {"100% des %d", true, "100% des 3"},   {"%s %d %n", true, "%s 3 %n"},
        {"%d et %d", true, "3 et %d"},         {"[%04d]", true, "[0003]"},
        {"%x %99999d", true, "%x %99999d"},    {"%", true, "%"},
        {"Erreur %s", false, "Erreur EPROM"},  {"%d %s %s", false, "%d EPROM %s"},
        {"%-6s|", false, "EPROM |"},
    };
    for (const Case& c : cases) {
        // Copied through "%s" so that the percent signs of the case reach the slot unchanged.
        std::snprintf(pszMessage_Point[50], kMessageSlotSize, "%s", c.text);
        char out[48];
        if (c.number) {
            Format_Message(out, sizeof out, 50, 3);
        } else {
            Format_Message_Text(out, sizeof out, 50, "EPROM");
        }
        EXPECT_STREQ(out, c.shown) << c.text;
    }
    // Six bytes hold five characters and the terminator, so "Numero 12345" comes out as "Numer".
    char small[6];
    std::snprintf(pszMessage_Point[50], kMessageSlotSize, "%s", "Numero %d");
    Format_Message(small, sizeof small, 50, 12345);
    EXPECT_STREQ(small, "Numer");
}

TEST(Messages, LanguageCode) {
    // The language hangs on the 16th character of the first line. 1 and 7 give language 1; 0, 2
    // and 4 give 2; 3 gives 3. With 5, 6 and 8 a key decides, and a key that is not among the
    // choices is passed over: after 5 the '2' is refused and the '3' taken, after 6 it is the
    // other way round.
    struct Case {
        const char* first;  // first line of machvots.tbl, or null for no file
        const char* keys;
        int language;
    };
    const Case cases[] = {
        {nullptr, "", 1},
        {"001002003150699", "", 1},  // too short for a code
        {"0010020031506991", "", 1},
        {"0010020031506997", "", 1},
        {"0010020031506990", "", 2},
        {"0010020031506992", "", 2},
        {"0010020031506994", "", 2},
        {"0010020031506993", "", 3},
        {"0010020031506995", "23", 3},
        {"0010020031506996", "32", 2},
        {"0010020031506996", "1", 1},
        {"0010020031506998", "91", 1},
    };
    for (const Case& c : cases) {
        Box box(Family::Tessario);
        if (c.first != nullptr) {
            WriteFile(box.Diskette(1) + "/MACHVOTS.TBL", std::string(c.first) + "\r\n0000701\r\n");
        }
        box.Keys(c.keys);
        EXPECT_EQ(Language_ID(), c.language) << (c.first ? c.first : "no file");
        // A refused key must be consumed as well as the accepted one, or it would answer the next
        // dialog.
        EXPECT_FALSE(dos::kbhit()) << "a key was left";
    }
}

TEST(Dialogs, AccessCodeEntry) {
    struct Case {
        const char* keys;
        int mandatory;
        int result;
        const char* code;
    };
    // In the second case the first backspace finds nothing, the next three remove "12" and then
    // find nothing, and 'A' and '-' are skipped, which leaves exactly ten digits. Result 1 is a
    // complete code, 0 an aborted entry.
    const Case cases[] = {
        {"1234567890", 1, 1, "1234567890"},
        {"\b12\b\b\b34A5678-9012", 1, 1, "3456789012"},  // backspace at 0 does nothing
        {"12\x1b", 1, 1, nullptr},                       // not abortable: Escape ignored
        {"12\x1b", 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        Box box(Family::Tessario);
        std::string keys = c.keys;
        // A mandatory entry ignores Escape and still holds "12", so eight more digits are needed
        // to end it; without them the call would wait for keys that never come.
        if (c.mandatory == 1 && c.code == nullptr) {
            keys += "34567890";
        }
        box.Keys(keys);
        char code[11] = {};
        EXPECT_EQ(Demande_Identite(code, c.mandatory), c.result) << c.keys;
        if (c.code != nullptr) {
            EXPECT_STREQ(code, c.code);
            // The digits are shown as stars, one for each of the ten.
            EXPECT_EQ(box.Line(0), "     **********");
        }
    }
}

TEST(Dialogs, TheTenthDigitEndsTheEntry) {
    Box box(Family::Tessario);
    box.Keys("12345678907");
    char code[11] = {};
    EXPECT_EQ(Demande_Identite(code, 0), 1);
    EXPECT_STREQ(code, "1234567890");
    // Two seconds pass before the read, so a late flush of the keyboard would show up as a lost
    // '7'.
    box.machine().Delay(2'000'000);
    EXPECT_EQ(dos::getch(), '7');  // still waiting for the next reader
}

TEST(Dialogs, IdentityCheck) {
    struct Case {
        const char* keys;
        int result;
    };
    // The entries follow each other without a separator, since the tenth digit ends each one.
    // Twenty digits are thus a wrong code and then the right one, 1234567890, and thirty are three
    // wrong codes, after which the check refuses.
    const Case cases[] = {
        {"1234567890", kIdentityVerified},
        {"11111111111234567890", kIdentityVerified},
        {"111111111122222222223333333333", kIdentityRefused},
        {"1111111111\x1b", kIdentityAborted},
    };
    for (const Case& c : cases) {
        Box box(Family::Tessario);
        box.Keys(c.keys);
        EXPECT_EQ(Controle_Identite(), c.result) << c.keys;
    }
}

TEST(Dialogs, YesNoQuestion) {
    Box box(Family::Tessario);
    // 'x' is no answer and is skipped, 'o' answers yes, and 'j' stays in the queue for the next
    // question.
    box.Keys("xoj");
    EXPECT_EQ(Test_Ep(), 1);  // 'O' (keys come upper case)
    EXPECT_EQ(box.Line(0), "M032");
    EXPECT_EQ(box.Line(1), "M033");
    box.Keys("1n");
    EXPECT_EQ(Test_Ep(), 1);  // the 'J' typed before
    EXPECT_EQ(Test_Ep(), 0);
}

// The staff's key comes when the box is already waiting for it, whenever the question comes
// up: a key pressed while the question's first scan still waits for the keys to be up would
// count as held from before, and the box would wait for a second press.
TEST(Dialogs, OrvanKeyTypedAheadAnswersTheQuestionWhateverItsMoment) {
    // The offsets move the question through 40 ms in 1 ms steps, so that it falls at different
    // moments of the keypad's scan.
    for (int offset = 0; offset < 40; ++offset) {
        SCOPED_TRACE("question " + std::to_string(offset) + " ms after the key was queued");
        Box box(Family::Orvan);
        box.Keys("O");
        box.machine().Delay(static_cast<machine::Micros>(offset) * 1000);
        const machine::Micros asked = box.machine().Now();
        // If the first key were missed, this 'N' would end the question with 0 after five seconds,
        // and the test would fail instead of hanging.
        box.machine().After(5'000'000, [&] { box.Keys("N"); });  // a second press if needed
        EXPECT_EQ(Test_Ep(), 1);
        EXPECT_LT(box.machine().Now() - asked, 1'000'000);
    }
}

TEST(Diskettes, NumberingAndThePrompt) {
    Box box(Family::Tessario);
    EXPECT_EQ(Disk_Num(), 1);
    // The number comes from a marker file on the diskette: with 2.DSK on it, the third diskette
    // answers 2.
    WriteFile(box.Diskette(3) + "/2.DSK", "");
    box.Insert(3);
    EXPECT_EQ(Disk_Num(), 2);
    const std::string blank = box.drives().dir() / "blank";
    std::filesystem::create_directories(blank);
    dos::SetDriveDirectory('a', blank);
    EXPECT_EQ(Disk_Num(), 0);

    // No marker: asked again; any numbered diskette ends the prompt.
    box.Keys("x");
    // The first key finds the blank diskette still in the drive, so the prompt repeats. Diskette 4
    // goes in before the second key, which then ends it.
    box.machine().After(1'000'000, [&] { box.Insert(4); });
    box.machine().After(1'200'000, [&] { box.Keys("y"); });
    EXPECT_EQ(Change_Disque("Wanted", 1), 4);
    EXPECT_EQ(Disk_Num(), 4);
}

// The texts a TESSARIO prompt draws in zone 19 (the output line), each prompt built from
// several messages; drawn texts come from the screen's recorder.
TEST(Diskettes, EveryMessageOfAPromptShowsItsOwnText) {
    // Each case runs one prompt and gives the complete line expected from it. The second argument
    // of Change_Disque changes the line: with 1 the given text is followed by the key prompt
    // alone, with 0 the change message M126 is put between them.
    struct Case {
        const char* name;
        std::function<void(Box&)> prompt;
        const char* shown;
    };
    const Case cases[] = {
        {"another diskette, text and key prompt",
         [](Box& box) {
             box.Keys("x");
             EXPECT_EQ(Change_Disque(Message(126), 1), 1);
         },
         "M126 M014"},
        {"wanted diskette with the change prompt",
         [](Box& box) {
             box.Keys("x");
             EXPECT_EQ(Change_Disque(Message(115), 0), 1);
         },
         "M115 - M126 M014"},
        {"no numbered diskette in the drive",
         [](Box& box) {
             const std::string blank = box.drives().dir() / "blank";
             std::filesystem::create_directories(blank);
             dos::SetDriveDirectory('a', blank);
             box.Keys("x");
             // The first key is pressed on the blank diskette, which brings up the M122 line;
             // diskette 2 then lets the prompt finish.
             box.machine().After(1'000'000, [&box] { box.Insert(2); });
             box.machine().After(1'200'000, [&box] { box.Keys("y"); });
             EXPECT_EQ(Change_Disque(Message(126), 1), 2);
         },
         "M122 - M126 M014"},
        {"write-protected diskette",
         [](Box& box) {
             box.Keys("x");
             EXPECT_EQ(error_win(dos::kErrWriteProtect), dos::kRetry);
         },
         "M017 M014"},
        {"drive not ready",
         [](Box& box) {
             box.Keys("x");
             EXPECT_EQ(error_win(dos::kErrNotReady), dos::kRetry);
         },
         "M018 M014"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Box box(Family::Tessario);
        graphics::Reset();
        ScreenU_Reset();
        Init_Graph();
        Video_Init(1, 1);
        Video_Screen(0);
        // Cleared after the screen is set up, so that only texts drawn by the prompt can match.
        graphics::ClearTexts();
        c.prompt(box);
        const auto& drawn = graphics::Texts();
        // Collected for the failure message only.
        std::string all;
        for (const graphics::TextRecord& r : drawn) {
            all += "[" + r.text + "]";
        }
        // The prompt may draw other texts too, so one match is enough, but it must be a single
        // drawn text equal to the whole line; parts drawn separately do not count.
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(),
                                [&](const graphics::TextRecord& r) { return r.text == c.shown; }))
            << "drawn: " << all;
        // The recorder and the screen state outlive the Box, so they are put back for the next
        // case or test.
        graphics::Reset();
        ScreenU_Reset();
    }
}

TEST(CriticalErrors, WriteProtectAndEmptyDriveAreRetriedAfterAKey) {
    Box box(Family::Tessario);
    dos::harderr(handler);
    dos::SetWriteProtected('a', true);
    // The protection is lifted before the key arrives, so the retry succeeds. The log then holds
    // the line once, neither lost nor doubled.
    box.machine().After(100'000, [] { dos::SetWriteProtected('a', false); });
    box.machine().After(200'000, [&] { box.Keys("x"); });
    Erreur("protected\n");
    EXPECT_EQ(box.Log(), "protected\n");

    dos::RemoveDiskette('a');
    box.machine().After(100'000, [&] { box.Insert(1); });
    box.machine().After(200'000, [&] { box.Keys("x"); });
    EXPECT_EQ(Disk_Num(), 1);

    EXPECT_EQ(handler(0x00, 0x8000, 0, 0), 2);  // not a disk: straight back
    EXPECT_EQ(error_win(7), dos::kFail);        // another error: no prompt
}

TEST(ErrorLog, TheTextIsWrittenAsItIs) {
    Box box(Family::Tessario);
    Erreur("100% of %s and %d\n");
    Erreur("second\n");
    EXPECT_EQ(box.Log(), "100% of %s and %d\nsecond\n");
    // The two values replace the two %s in order. The file name itself contains "%s%n", which must
    // reach the log as plain text and not be expanded again.
    Erreur_Fichier("Error opening file %s in X function.\nFile source: %s\n", "a:%s%n", "EPROM");
    EXPECT_EQ(box.Log(),
              "100% of %s and %d\nsecond\n"
              "Error opening file a:%s%n in X function.\nFile source: EPROM\n");
    // No diskette and no handler: the line is lost, nothing is reported and the box goes on;
    // the log the diskette brings back holds only what was written before.
    const std::string before = box.Log();
    const std::string line0 = box.Line(0);
    const std::string line1 = box.Line(1);
    box.Insert(0);
    Erreur("lost\n");
    EXPECT_EQ(box.Line(0), line0);
    EXPECT_EQ(box.Line(1), line1);
    box.Insert(1);
    EXPECT_EQ(box.Log(), before);
    Erreur("back\n");
    EXPECT_EQ(box.Log(), before + "back\n");
}

TEST(Waits, SecondsAndSignals) {
    Box box(Family::Tessario);
    machine::Machine& m = box.machine();
    const auto start = m.Now();
    Wait_Time(0);
    EXPECT_LT(m.Now() - start, 100'000u);
    // For 3 the wait must last between 2 and 3.06 seconds, for 1 at most 1.06: up to a second
    // short is accepted, but only 60 ms too long.
    for (int n : {1, 3}) {
        SCOPED_TRACE(n);
        const auto before = m.Now();
        Wait_Time(n);
        EXPECT_LE(m.Now() - before, static_cast<machine::Micros>(n) * 1'000'000 + 60'000);
        EXPECT_GE(m.Now() - before, static_cast<machine::Micros>(n - 1) * 1'000'000);
    }
    const auto before = m.Now();
    // The call returns only after three seconds or more, with the speaker silent again.
    Make_Noise(0);
    EXPECT_GE(m.Now() - before, 3'000'000u);
    EXPECT_EQ(m.board().SpeakerHz(), 0);
}

}  // namespace
