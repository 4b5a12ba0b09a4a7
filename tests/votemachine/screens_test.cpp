// The voting machine's message files, pen reading and message screens, on a machine of either
// family set up as the program's start-up sets it (c:\PcType.dat, Init_Terminal).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

#include "ALARMBOX.h"
#include "ETATMACH.h"
#include "GRAPHVM.h"
#include "LECTEUR.h"
#include "MESSAGES.h"
#include "TERMINAL.h"
#include "VOTEMACH.h"
#include "alarm_box.h"
#include "diskette.h"
#include "drives.h"
#include "graphics.h"
#include "graphics_host.h"
#include "machine.h"
#include "orvan_station.h"
#include "pc.h"
#include "pc_devices.h"
#include "pc_keyboard.h"
#include "scratch.h"

namespace {

using testsupport::WriteFile;

std::string Lines(int n, const std::string& prefix = "line ") {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += prefix + std::to_string(i) + "\n";
    return out;
}

class MessageFiles : public ::testing::Test {
  protected:
    void SetUp() override { Init_Messages(); }
    // Rewrites one scratch file and loads it as the primary messages. Init_Messages runs once per
    // test in SetUp and not here, so the cases of a test load into one shared table.
    void Load(const std::string& bytes) {
        WriteFile(dir_ / "messages", bytes);
        Lit_Fichier_Messages((dir_ / "messages").c_str(), MESSAGES_PRIMAIRES);
    }
    testsupport::ScratchDir dir_;
};

TEST_F(MessageFiles, LinesBecomeNumberedMessages) {
    // A message keeps 62 characters: 63 is one too many and 100 is far past it. In both cases
    // message 2 must still be "c", so the cut-off rest of a long line may not become a message of
    // its own.
    const std::string long63(63, 'x');
    const std::string long100(100, 'y');
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::pair<int, std::string>> expected;
    };
    const std::vector<Case> cases = {
        {"plain lines, CR LF dropped",
         "zero\r\none\r\n\r\nthree\r\n",
         {{0, "zero"}, {1, "one"}, {2, ""}, {3, "three"}, {4, ""}}},
        {"a line of 63 characters is cut, the numbering holds",
         "a\n" + long63 + "\nc\n",
         {{1, long63.substr(0, 62)}, {2, "c"}}},
        {"a line of 100 characters is cut, the numbering holds",
         "a\n" + long100 + "\nc\n",
         {{1, long100.substr(0, 62)}, {2, "c"}}},
        {"a last line without line end keeps its last character",
         "a\nlast",
         {{0, "a"}, {1, "last"}}},
        {"more lines than slots: the table stops at its last slot",
         Lines(150),
         {{0, "line 0"}, {140, "line 140"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.file);
        for (const auto& [n, text] : c.expected)
            EXPECT_EQ(Message_P(n), text) << "message " << n;
    }
    EXPECT_STREQ(Message_P(141), "");
    EXPECT_STREQ(Message_P(-1), "");
}

TEST_F(MessageFiles, AMissingFileEndsTheProgram) {
    // EXPECT_EXIT runs the call in a child process, so its exit with code 1 does not end the test
    // program. The empty pattern accepts whatever was written to stderr.
    EXPECT_EXIT(Lit_Fichier_Messages((dir_ / "none").c_str(), MESSAGES_PRIMAIRES),
                ::testing::ExitedWithCode(1), "");
}

TEST(AlarmBoxClass, DestroyedAsTheBoxItIs) {
    // Checked by the compiler: deleting a derived box through a CAlarmBox pointer runs the derived
    // destructor only if the base destructor is virtual.
    static_assert(std::has_virtual_destructor_v<CAlarmBox>);
}

// A voting machine's devices as Init_Terminal sets them up for the PC type.
class Terminal : public ::testing::TestWithParam<int> {
  protected:
    // The PC type record, the boxes, the screen and the messages are put in place before
    // Init_Terminal, which is the last step because it sets up the devices from what it finds.
    Terminal() : scope_(m_) {
        std::filesystem::create_directories(drives_.c());
        std::string record;
        EXPECT_TRUE(mkelection::PcTypeRecord(GetParam(), 0, 0, record));
        WriteFile(drives_.c("PcType.dat"), record);
        if (Orvan()) {
            orvan_ = std::make_unique<machine::OrvanStation>(
                m_, machine::OrvanStation::Kind::VotingTerminal);
            box_ = &m_.devices().Fit(std::make_unique<machine::AlarmBox>(
                m_, machine::AlarmBox::Kind::OrvanTerminal, machine::AlarmBox::kOrvanPort));
        } else {
            // Boxes answering on two printer ports: the one at 0x278 is driven.
            other_ = &m_.devices().Fit(std::make_unique<machine::AlarmBox>(
                m_, machine::AlarmBox::Kind::PrinterPort, 0x378));
            box_ = &m_.devices().Fit(std::make_unique<machine::AlarmBox>(
                m_, machine::AlarmBox::Kind::PrinterPort, 0x278));
        }
        graphics::Reset();
        Init_Ecran();
        Init_Messages();
        WriteFile(drives_.c("messages"), Lines(141, "Message "));
        Lit_Fichier_Messages(drives_.c("messages").c_str(), MESSAGES_PRIMAIRES);
        // Start-up text is captured and dropped to keep it out of the test log. The capture has to
        // be closed again, as the framework allows one at a time.
        testing::internal::CaptureStdout();
        Init_Terminal();
        testing::internal::GetCapturedStdout();
    }
    // This body runs before the members are destroyed, so the reader, the alarm box and the
    // graphics are released while m_ and scope_ still exist.
    ~Terminal() override {
        DestroyLibCardReader();
        FreeAlarmBox();
        closegraph();
    }
    // Of the types run below, 1 and 2 take the Orvan branches; 5 and 6 take the others.
    bool Orvan() const { return GetParam() <= 2; }
    machine::LightPen& pen() { return m_.devices().pen(); }

    // Declaration order matters: scope_ and orvan_ are built on m_, so they stand after it and are
    // destroyed before it. box_ and other_ do not own their boxes, which were handed over to the
    // machine's devices; other_ stays null on Orvan.
    testsupport::ScratchDrives drives_;
    machine::Machine m_;
    machine::MachineScope scope_;
    std::unique_ptr<machine::OrvanStation> orvan_;
    machine::AlarmBox* box_ = nullptr;
    machine::AlarmBox* other_ = nullptr;
};

TEST_P(Terminal, PenDebounce) {
    int x = 0, y = 0;
    EXPECT_EQ(Lit_Crayon(x, y), 0);
    if (Orvan()) {
        // Two presses between two readings: one touch, where the pen was last.
        pen().Press(10, 10);
        pen().Release();
        pen().Press(20, 30);
        pen().Release();
        EXPECT_EQ(Lit_Crayon(x, y), 1);
        EXPECT_EQ(x, 20);
        EXPECT_EQ(y, 30);
        EXPECT_EQ(Lit_Crayon(x, y), 0);
        // A press held over several readings counts once.
        pen().Press(40, 50);
        EXPECT_EQ(Lit_Crayon(x, y), 1);
        EXPECT_EQ(Lit_Crayon(x, y), 0);
        pen().Release();
    } else {
        // Held: one touch; a second needs the pen lifted in between.
        pen().Press(100, 200);
        EXPECT_EQ(Lit_Crayon(x, y), 1);
        EXPECT_EQ(x, 100);
        EXPECT_EQ(y, 200);
        // While the pen stays down the readings give 0. The reading between Release and the next
        // Press is needed too: a lift counts once a reading has seen it.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Lit_Crayon(x, y), 0);
        pen().Release();
        EXPECT_EQ(Lit_Crayon(x, y), 0);
        pen().Press(300, 400);
        EXPECT_EQ(Lit_Crayon(x, y), 1);
        EXPECT_EQ(x, 300);
        pen().Release();
    }
}

TEST_P(Terminal, EveryReadingSamplesTheVotingSwitch) {
    int x = 0, y = 0;
    Lit_Crayon(x, y);
    EXPECT_EQ(VOTE_ACTIF, 255);
    // Changing the input alone does not change VOTE_ACTIF; the next Lit_Crayon copies it there.
    // Alarm_WaitInput(0) returns the present input at once, without a pen reading.
    box_->SetInput(false);
    Lit_Crayon(x, y);
    EXPECT_EQ(VOTE_ACTIF, 0);
    EXPECT_EQ(Alarm_WaitInput(0), 0);
    box_->SetInput(true);
    EXPECT_EQ(Alarm_WaitInput(0), 255);
    // Three seconds of a steady input.
    const machine::Micros start = m_.Now();
    EXPECT_EQ(Alarm_WaitInput(3), 255);
    EXPECT_NEAR(static_cast<double>(m_.Now() - start) / 1e6, 3.0, 1.0);
}

TEST_P(Terminal, AlarmStates) {
    struct Case {
        int state;
        bool line1, line2;
    };
    const std::vector<Case> cases = {
        {253, true, false}, {254, false, true}, {255, true, true}, {252, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Set_Alarm(c.state, 0);
        EXPECT_EQ(box_->line1(), c.line1);
        EXPECT_EQ(box_->line2(), c.line2);
    }
    // Another state changes nothing, but beeps when asked: 2000 Hz for three seconds.
    Set_Alarm(255, 0);
    // Set_Alarm returns only when the beep is over, so the tone is sampled by a callback one
    // second into it. The callback must be scheduled before the call.
    bool sounding = false;
    m_.After(1'000'000, [&] { sounding = m_.board().SpeakerHz() > 1990; });
    const machine::Micros start = m_.Now();
    Set_Alarm(17, 1);
    EXPECT_TRUE(sounding);
    EXPECT_NEAR(static_cast<double>(m_.Now() - start) / 1e6, 3.0, 0.1);
    EXPECT_EQ(m_.board().SpeakerHz(), 0);
    EXPECT_TRUE(box_->line1());
    EXPECT_TRUE(box_->line2());
    if (Orvan()) {
        // The register keeps its other bits: 0xF4 from the start, bits 1-0 as the state.
        Set_Alarm(254, 0);
        // Bit 4 is masked out of the comparison: 0xF4 without it is 0xE4, and state 254 puts 10
        // into bits 1-0, which gives 0xE6.
        EXPECT_EQ(dos::inportb(0x308) & 0xEF, 0xE6);
    } else {
        // The box answering at 0x278 is driven, active low; the other is left alone.
        Set_Alarm(253, 0);
        // State 253 asks for bits 01; active low turns them into 10, hence 0x02.
        EXPECT_EQ(dos::inportb(0x278) & 0x03, 0x02);
        EXPECT_FALSE(other_->line1());
        EXPECT_FALSE(other_->line2());
    }
}

TEST_P(Terminal, ALostPenDriverOnTessario) {
    int x = 0, y = 0;
    pen().SetLost(true);
    if (Orvan()) {
        EXPECT_EQ(Lit_Crayon(x, y), 0);  // never asked
        return;
    }
    // Lit_Crayon does not return while the driver is lost, so its return has to be scheduled
    // beforehand, two seconds ahead on the machine's clock.
    m_.After(2'000'000, [this] { pen().SetLost(false); });
    EXPECT_EQ(Lit_Crayon(x, y), -1);
    // The fault screen showed and the alarm rang; the alarm is off again.
    bool faultShown = false;
    for (const graphics::TextRecord& t : graphics::Texts())
        faultShown = faultShown || t.text == "Message 26";
    EXPECT_TRUE(faultShown);
    EXPECT_FALSE(box_->line1());
    EXPECT_FALSE(box_->line2());
}

TEST_P(Terminal, CursorOnlyWithTheSwitch) {
    Curseur_Crayon(1);
    EXPECT_FALSE(pen().cursorShown());
    // With the switch set, showing twice in a row must still be undone by one Curseur_Crayon(0).
    // The switch is not part of the fixture, so the test puts it back to 0 at its end.
    Set_Curseur(1);
    Curseur_Crayon(2);
    Curseur_Crayon(1);
    Curseur_Crayon(1);
    EXPECT_TRUE(pen().cursorShown());
    EXPECT_EQ(pen().cursorX(), 640);
    Curseur_Crayon(0);
    EXPECT_FALSE(pen().cursorShown());
    Set_Curseur(0);
}

INSTANTIATE_TEST_SUITE_P(PcTypes, Terminal, ::testing::Values(1, 2, 5, 6),
                         [](const auto& info) { return "PcType" + std::to_string(info.param); });

}  // namespace
