// Stopwatch, display and lamp mirrors, keypad, transcoding, PC-type file and file class.
#include <gtest/gtest.h>

#include <cstring>

#include "cfile.h"
#include "ctimer.h"
#include "fake_screen.h"
#include "keyboard.h"
#include "lcd.h"
#include "led.h"
#include "machine.h"
#include "pc.h"
#include "pc_keyboard.h"
#include "scratch.h"
#include "transcod.h"
#include "typepc.h"
#include "video.h"
#include "wait.h"

using machine::Machine;
using machine::MachineScope;

namespace {

// The start lies 16 ticks before midnight and the checks fall 64 ticks after it, so 80 ticks have
// passed although the current time is smaller than the start. TimerCompare gives 1 up to and
// including its limit: 80 still passes, 79 does not.
TEST(Stopwatch, AcrossMidnight) {
    Machine m;
    MachineScope scope(m);
    m.SetTicks(machine::kTicksPerDay - 16);
    CTimer timer;
    EXPECT_EQ(timer.SetTimer(), machine::kTicksPerDay - 16);
    ASSERT_TRUE(testsupport::WaitFor([] { return CTimer::CurrentTime() == 64; }, 10'000));
    EXPECT_EQ(timer.TimerCompare(200), 1);
    EXPECT_EQ(timer.TimerCompare(80), 1);
    EXPECT_EQ(timer.TimerCompare(79), 0);
}

class MirrorTest : public ::testing::Test {
  protected:
    // The recorded writes and the layout are globals that outlive a test, so they are reset here;
    // layout 1 is the starting point unless a test changes it.
    MirrorTest() {
        fakescreen::writes.clear();
        fakescreen::layout = 1;
    }
    CLcdTessariUrne* lcd() { return static_cast<CLcdTessariUrne*>(&lcd_); }
    CLcdTessariUrne lcd_;
};

// The first Display at column 0 replaces the whole line, which gives every case a known start. The
// second cuts or pads the line to its column and drops what stood behind it. Column plus length
// must stay below 60: 58 + 2 and 3 + 57 both reach it, so only the cutting or padding happens. A
// column of 60 leaves the line alone.
TEST_F(MirrorTest, LinePlacement) {
    struct Case {
        std::string before;
        int column;
        std::string text;
        std::string after;
    } cases[] = {
        {"", 5, "ABC", "     ABC"},
        {"ABCDEF", 2, "X", "ABX"},
        // Would reach column 60: padded to the column, not written.
        {"ABCDEF", 58, "XY", "ABCDEF" + std::string(52, ' ')},
        {"ABCDEF", 3, std::string(57, 'Q'), "ABC"},
        {"ABCDEF", 60, "X", "ABCDEF"},
        {"OLD", 0, "NEW", "NEW"},
    };
    for (const Case& c : cases) {
        lcd_.Display(1, 0, c.before.c_str());
        lcd_.Display(1, c.column, c.text.c_str());
        EXPECT_EQ(lcd_.LineText(1), c.after) << c.before << " @" << c.column;
    }
    // In layout 1 the lower line goes to zone 9; the last write comes from the last case.
    EXPECT_EQ(fakescreen::writes.back(), (std::pair<int, std::string>{9, "NEW"}));
}

TEST_F(MirrorTest, LongTextIsCutToTheLineBuffer) {
    std::string longText(200, 'L');
    // At column 0 a text that is too long is cut to 64 characters instead of being dropped as at
    // the other columns.
    lcd_.Display(0, 0, longText.c_str());
    EXPECT_EQ(std::strlen(lcd_.LineText(0)), 64u);
    fakescreen::layout = 0;
    lcd_.Display(1, 0, longText.c_str());
    EXPECT_EQ(fakescreen::writes.back().first, 20);
    // Layout 0 sends both lines to one zone, joined by a newline. The upper half is still there
    // from the first Display, because the mirror keeps its lines when the layout changes.
    EXPECT_EQ(fakescreen::writes.back().second, std::string(64, 'L') + "\n" + std::string(64, 'L'));
}

TEST_F(MirrorTest, LayoutsChooseTheZones) {
    fakescreen::layout = 0;
    lcd_.Display(1, 0, "lower");
    lcd_.Display(0, 0, "upper");
    EXPECT_EQ(fakescreen::writes.back(), (std::pair<int, std::string>{20, "upper\n"}))
        << "a new upper line empties the lower";
    fakescreen::layout = 2;
    lcd_.Display(1, 0, "code");
    EXPECT_EQ(fakescreen::writes.back(), (std::pair<int, std::string>{18, "code"}));
    fakescreen::writes.clear();
    fakescreen::layout = 4;
    lcd_.Display(0, 0, "x");
    EXPECT_TRUE(fakescreen::writes.empty());
}

TEST_F(MirrorTest, LampShowsItsMessage) {
    // The rows must be kMessageSlotSize long, or the assignment to pszMessage_Point would not
    // compile. Being static, the table starts out all zero, so unfilled messages are empty.
    static char table[130][21] = {};
    std::strcpy(table[50], "CARTE SVP");
    std::strcpy(table[31], "ATTENDRE");
    std::strcpy(table[84], "ERREUR");
    pszMessage_Point = table;
    CLedTessario::Instance();
    for (int layout : {1, 5}) {
        SCOPED_TRACE(layout);
        fakescreen::layout = layout;
        // States 8 and 40 both pick message 50, 16 picks 31 and 56 picks 84. State 0 writes an
        // empty text, which wipes the previous message from the zone.
        for (auto [state, text] : std::vector<std::pair<int, std::string>>{
                 {8, "CARTE SVP"}, {40, "CARTE SVP"}, {16, "ATTENDRE"}, {56, "ERREUR"}, {0, ""}}) {
            SCOPED_TRACE("lamp state " + std::to_string(state));
            CLed::Inst()->SetLED(static_cast<char>(state));
            EXPECT_EQ(fakescreen::writes.back(), (std::pair<int, std::string>{6, text}));
        }
    }
    fakescreen::writes.clear();
    // With these layouts the lamp has no zone to write to, so the cleared list must stay empty.
    for (int layout : {0, 2, 3, 4}) {
        fakescreen::layout = layout;
        CLed::Inst()->SetLED(8);
    }
    EXPECT_TRUE(fakescreen::writes.empty());
    CLed::DestroyInst();
    // The pointer is global, so it is reset to keep later tests from seeing this table.
    pszMessage_Point = nullptr;
}

class KeypadTest : public ::testing::Test {
  protected:
    // The machine is declared before its scope, so it exists when the scope takes it and outlives
    // it. The lamp is created as well because Kbhit passes a lamp state on to it.
    KeypadTest() : scope_(m_) {
        CLedTessario::Instance();
        keypad_ = CKeyboardTessario::Instance();
    }
    // This body runs before the members are destroyed, so both shared instances go while the
    // machine still exists, and the next test creates new ones.
    ~KeypadTest() override {
        CKeyboard::DestroyInst();
        CLed::DestroyInst();
    }
    Machine m_;
    MachineScope scope_;
    CKeyboard* keypad_;
};

// The doubled 5 is two separate presses and must not be swallowed by the rule that a held key
// counts once.
TEST_F(KeypadTest, TypeAheadKeepsEveryDigit) {
    m_.keyboard().Type("1255", 40'000);
    dos::delay(1000);  // all typed before anyone asks
    std::string got;
    for (int i = 0; i < 4; ++i)
        got += static_cast<char>(keypad_->Getch(0));
    EXPECT_EQ(got, "1255");
}

TEST_F(KeypadTest, HeldKeyCountsOnce) {
    auto& kb = m_.keyboard();
    kb.KeyDown('7');
    // The events are scheduled beforehand because Getch waits and they have to happen meanwhile.
    // The second Getch must pass over all five repeats of 7 and return the 8 pressed after the
    // release.
    for (int i = 1; i <= 5; ++i)
        m_.After(500'000 + i * 100'000, [&kb] { kb.KeyRepeat('7'); });
    m_.After(1'200'000, [&kb] { kb.KeyUp('7'); });
    m_.After(1'300'000, [&kb] { kb.PressKey('8'); });
    EXPECT_EQ(keypad_->Getch(0), '7');
    EXPECT_EQ(keypad_->Getch(0), '8');
    EXPECT_EQ(keypad_->Kbhit(0, 0), 0);
}

TEST_F(KeypadTest, AnotherKeyWhileTheFirstIsHeldIsKept) {
    auto& kb = m_.keyboard();
    kb.KeyDown('4');
    // The 5 goes down while the 4 is still held, so ignoring input until the release would lose
    // it.
    m_.After(100'000, [&kb] { kb.KeyDown('5'); });
    m_.After(200'000, [&kb] { kb.KeyUp('4'); });
    m_.After(300'000, [&kb] { kb.KeyUp('5'); });
    EXPECT_EQ(keypad_->Getch(0), '4');
    EXPECT_EQ(keypad_->Getch(0), '5');
}

// Function and cursor keys reach the BIOS with character 0: no keypad key.
TEST_F(KeypadTest, FunctionAndCursorKeysAreNoKeys) {
    auto& kb = m_.keyboard();
    kb.PressCode(0x3B, false);  // F1
    dos::delay(100);
    EXPECT_EQ(keypad_->Kbhit(0, 0), 0);
    kb.PressCode(0x50, true);  // Down, whose scan code is the code of 'P'
    // Getch must skip the cursor key and go on waiting for the 3; taking the scan code for a
    // character would return 'P'.
    m_.After(200'000, [&kb] { kb.PressKey('3'); });
    EXPECT_EQ(keypad_->Getch(0), '3');
    EXPECT_EQ(keypad_->Kbhit(0, 0), 0);
}

TEST_F(KeypadTest, KbhitUpperCasesAndForwardsTheLamp) {
    static char table[130][21] = {};
    std::strcpy(table[50], "CARTE");
    pszMessage_Point = table;
    // The layout has to be one in which the lamp writes, or the count below would be 0.
    fakescreen::layout = 1;
    fakescreen::writes.clear();
    m_.keyboard().PressKey('o');
    dos::delay(100);
    // The first call takes the key out, so the later ones return 0 while passing the same lamp
    // state.
    EXPECT_EQ(keypad_->Kbhit(8, 0), 'O');
    EXPECT_EQ(keypad_->Kbhit(8, 0), 0);
    EXPECT_EQ(keypad_->Kbhit(8, 0), 0);
    // The lamp state went to the lamp once, when it changed.
    ASSERT_EQ(fakescreen::writes.size(), 1u);
    EXPECT_EQ(fakescreen::writes[0].second, "CARTE");
    pszMessage_Point = nullptr;
}

TEST(Transcoding, RoundTripsAndLimits) {
    CTransCode* t = CTransCodeTessario::Instance();
    // Each character becomes two digits: '1' is 01, a space 99, 'A' 10 and 'B' 11. On the way back
    // 90 and 95 also give a space, so only decoding accepts them.
    EXPECT_STREQ(t->Encoding("12 AB"), "0102991011");
    EXPECT_STREQ(t->Decoding("0102991011"), "12 AB");
    EXPECT_STREQ(t->Decoding("909599"), "   ");
    std::string all = "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The encoded text is copied into its own string before decoding, so the check does not depend
    // on where Encoding keeps its result.
    EXPECT_EQ(std::string(t->Decoding(std::string(t->Encoding(all.c_str())).c_str())), all);
    // The limit is 52 characters or 104 digits. One more of either gives a null pointer, as does a
    // character outside the set, lower case included.
    std::string max(52, 'Z');
    EXPECT_EQ(std::strlen(t->Encoding(max.c_str())), 104u);
    EXPECT_EQ(t->Encoding(std::string(53, 'Z').c_str()), nullptr);
    EXPECT_EQ(t->Decoding(std::string(105, '1').c_str()), nullptr);
    EXPECT_EQ(t->Encoding("a"), nullptr);
    EXPECT_EQ(t->Decoding("1x"), nullptr);
}

TEST(DefinitionFile, ReadsThePcType) {
    testsupport::ScratchDrives drives;
    // The file holds 16-bit values, low byte first, for type, pen and reader. A file that ends
    // early is still accepted and the missing value reads as 0. The strings need explicit lengths
    // because they contain zero bytes.
    struct Case {
        std::string bytes;
        int status, type, pen, reader;
    } cases[] = {
        {std::string("\x08\0\0\0\0\0", 6), 0, 8, 0, 0},
        {std::string("\x03\0\x01\0\x02\0", 6), 0, 3, 1, 2},
        {std::string("\x07\0\x01\0", 4), 0, 7, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        testsupport::WriteFile(drives.c("PcType.dat"), c.bytes);
        s_Definition d = LoadDefinitionFile();
        EXPECT_EQ(d.iStatus, c.status);
        EXPECT_EQ(d.ePcType, c.type);
        EXPECT_EQ(d.eLightPen, c.pen);
        EXPECT_EQ(d.eMagReader, c.reader);
    }
    std::remove(drives.c("PcType.dat").c_str());
    EXPECT_EQ(LoadDefinitionFile().iStatus, -1);
}

TEST(FileClass, SizeLinesAndLongReads) {
    testsupport::ScratchDrives drives;
    // 70000 does not fit in 16 bits; cut to them it would be 4464.
    std::string big(70000, 'b');
    testsupport::WriteFile(drives.c("big.bin"), big);
    CFile f("c:\\big.bin", "rb");
    EXPECT_EQ(f.FileSize(), 70000);
    std::vector<char> buf(70000);
    EXPECT_EQ(f.Read(buf.data(), 70000), 70000) << "the length is not cut to 16 bits";
    f.Close();
    EXPECT_EQ(f.Read(buf.data(), 1), -1);

    testsupport::WriteFile(drives.c("lines.txt"), "ABCDEFGHIJKLMNO\r\nnext\r\n");
    CFile t("c:lines.txt", "r");
    // GetLine's length leaves out the terminator, so 10 characters need 11 bytes here; the longer
    // line is cut.
    char line[11];
    EXPECT_STREQ(t.GetLine(line, 10), "ABCDEFGHIJ");
    CFile none("c:\\missing.dat", "r");
    EXPECT_EQ(none.FileSize(), -1);
    EXPECT_EQ(none.GetLine(line, 10), nullptr);
}

}  // namespace
