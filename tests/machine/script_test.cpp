// The scripted input of a station PC: every step reaches the test's "program" only through the
// devices and drives it reads (the BIOS key buffer, port 0x60, the ORVAN box port, the readers'
// serial lines and link, drive A:, the screen).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "card_slots.h"
#include "dosfile.h"
#include "drives.h"
#include "graphics.h"
#include "graphics_host.h"
#include "machine.h"
#include "orvan_emulator.h"
#include "orvan_station.h"
#include "pc.h"
#include "powercut.h"
#include "scratch.h"
#include "script.h"
#include "settings.h"
#include "tessario_emulator.h"
#include "uart8250.h"

using machine::CardSlots;
using machine::Machine;
using machine::MachineScope;
using machine::Micros;
using machine::ScriptFailure;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Starts script texts on machines with a virtual clock and plays the station program itself, so
// steps take effect while the test delays, waits or blocks in a BIOS call. A mark step registered
// by the fixture records the machine time and lets durations be compared exactly. A step that
// cannot be done throws ScriptFailure out of the program's own wait, and off throws power::Cut the
// same way. The last test runs scripts in child processes set up by environment variables, where
// the outcome is an exit code and a message.
machine::MachineConfig Virtual() {
    machine::MachineConfig c;
    c.clock = machine::ClockMode::Virtual;
    // One hour in microseconds, 3,600,000,000. Multiplying as Micros matters, since the product
    // does not fit a 32-bit int.
    c.virtualLimit = Micros{3600} * 1'000'000;
    return c;
}

class ScriptTest : public ::testing::Test {
  protected:
    ScriptTest() : m_(Virtual()), scope_(m_) {
        // Drives are reset before and after each test, so a diskette put in by one script is not
        // left for the next.
        dos::ResetDrives();
        dos::SetDurable(false);
        // The step writes into this fixture's marks_, so a script may reach mark only while the
        // fixture is alive.
        machine::RegisterScriptStep(
            "mark", [this](machine::ScriptCall& c) { marks_.push_back(c.machine.Now()); });
    }
    ~ScriptTest() override { dos::ResetDrives(); }

    void Start(const std::string& text) {
        std::string error;
        machine::ScriptOptions options;
        // Relative names in the steps, such as hand/voter.card, are looked up under this
        // directory.
        options.stationDir = dir_.path();
        script_ = machine::StartScript(m_, text, &error, options);
        ASSERT_TRUE(script_) << error;
    }
    // Waits for the script to finish, for at most a minute of machine time.
    void Finish() {
        const Micros until = m_.Now() + 60'000'000;
        // Returns at the deadline too, so finished() is checked afterwards, and the message names
        // the line where the script hangs.
        m_.WaitUntil([this] { return script_->finished(); }, until);
        EXPECT_TRUE(script_->finished()) << "stuck at line " << script_->line();
    }
    // Runs the machine to a time after the script's start.
    void At(Micros when) { m_.Delay(when > m_.Now() ? when - m_.Now() : 0); }

    // Members go in reverse order: the script is released before the machine it runs on, and the
    // directory is removed last.
    testsupport::ScratchDir dir_;
    Machine m_;
    MachineScope scope_;
    std::shared_ptr<machine::Script> script_;
    std::vector<Micros> marks_;
};

// These mistakes are found while parsing, before anything runs. An unknown step or condition name
// passes this stage and fails only when its line is reached.
TEST(ScriptParse, WrongLinesAreNamed) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"within without a number", "wait 1\nuntil file x within soon", "line 2: within wants"},
        {"until nothing", "until", "line 1: until what?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(machine::Script::Parse(c.text, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    EXPECT_TRUE(
        machine::Script::Parse("wait 5\r\n  # indented note\n\nuntil file a b within 20\n", &error))
        << error;
}

TEST_F(ScriptTest, StepsRunInOrderOnTheMachineClock) {
    Start("mark\ntype ab\nmark\nwait 250\nmark\nkeypad 1\nmark\n");
    // The box may be plugged in after Start because the keypad step needs it only 300 + 250 = 550
    // ms after the first mark.
    machine::OrvanStation station(m_, machine::OrvanStation::Kind::BallotBox);
    Finish();
    ASSERT_EQ(marks_.size(), 4u);
    EXPECT_EQ(marks_[1] - marks_[0], 300'000u) << "two keys, 150 ms apart";
    EXPECT_EQ(marks_[2] - marks_[1], 250'000u);
    EXPECT_EQ(marks_[3] - marks_[2], 400'000u) << "one keypad key";
}

TEST_F(ScriptTest, ALongScriptLetsGoOfTheLinesItRan) {
    // A whole day's script: what has run is not kept.
    std::string text = "# the day\n";
    const int steps = 30000;
    for (int i = 0; i < steps; ++i)
        text += "wait 1\n";
    Start(text);
    At(m_.Now() + 25'000'000);
    // Each step takes 1 ms, so after 25 seconds about 25,000 of the 30,000 steps have run; the
    // margin covers the comment line and timing.
    EXPECT_NEAR(script_->line(), 25000, 100);
    // The text is about 210,000 bytes. Some 5,000 lines of 7 bytes remain, about 35,000, which is
    // under the quarter of about 52,500.
    EXPECT_LT(script_->heldBytes(), text.size() / 4);
    Finish();
    EXPECT_EQ(script_->heldBytes(), 0u);
}

TEST_F(ScriptTest, TypedKeysReachTheBiosBufferAndThePort) {
    Start("type aB {Enter}{Esc}{{x\nwait 100\ntype {F1}\nwait 200\ntype {Up}");
    // The high byte is the scan code and the low byte the character, so 0x1E61 is key 0x1E with
    // 'a'. The doubled brace in the script types a single '{', seen as 0x1A7B.
    const int expected[] = {0x1E61, 0x3042, 0x3920, 0x1C0D, 0x011B, 0x1A7B, 0x2D78};
    for (int key : expected) {
        // Waits for a key, and so lets the clock run until the script has typed it.
        EXPECT_EQ(dos::bioskey(0), key);
    }
    // The port shows the scan codes of keys without a character. Seven keys of 150 ms, a
    // wait, F1 held 50 ms for 150 ms, a wait, the arrow.
    At(1'175'000);
    // Seven keys take 1,050 ms and the wait 100, so F1 goes down at 1,150 ms and up at 1,200.
    EXPECT_EQ(dos::inportb(0x60), 0x3B) << "F1 held";
    At(1'250'000);
    // A release is the scan code plus 0x80: 0x3B becomes 0xBB.
    EXPECT_EQ(dos::inportb(0x60), 0xBB) << "F1 released";
    At(1'525'000);
    // F1 ends at 1,300 ms and the wait at 1,500, so the arrow is down from 1,500 to 1,550.
    EXPECT_EQ(dos::inportb(0x60), 0x48) << "the arrow after its 0xE0 prefix";
    // The BIOS keeps them with character 0.
    EXPECT_EQ(dos::bioskey(0), 0x3B00) << "F1";
    EXPECT_EQ(dos::bioskey(0), 0x4800) << "Up";
    // Argument 1 only looks for a key, so an empty buffer gives 0 at once instead of blocking.
    EXPECT_EQ(dos::bioskey(1), 0) << "nothing more in the key buffer";

    std::vector<machine::ScriptKey> keys;
    std::string error;
    // An unknown key name, a brace that is not closed and a character outside ASCII are each
    // refused.
    EXPECT_FALSE(machine::ParseKeys("{F13}", &keys, &error));
    EXPECT_FALSE(machine::ParseKeys("{Enter", &keys, &error));
    EXPECT_FALSE(machine::ParseKeys("\xE9", &keys, &error));
}

TEST_F(ScriptTest, KeypadKeysArePressedAndReleased) {
    machine::OrvanStation station(m_, machine::OrvanStation::Kind::BallotBox);
    Start("keypad 1 2");
    // Writing selects one row by its bit, and the low four bits read back are its columns, where 0
    // means pressed: 0x0F is no key and 0x0E is column 0.
    auto columns = [](int row) {
        dos::outportb(0x3E0, static_cast<unsigned char>(1 << row));
        return dos::inportb(0x3E0) & 0x0F;
    };
    At(50'000);
    EXPECT_EQ(columns(0), 0x0E) << "'1': row 0, column 0 down";
    At(200'000);
    EXPECT_EQ(columns(0), 0x0F) << "released";
    // One keypad key takes 400 ms in all, so '2' goes down at 400 and is still held at 450.
    At(450'000);
    EXPECT_EQ(columns(1), 0x0E) << "'2': row 1, column 0 down";
    Finish();
}

// A program's side of a TESSARIO reader on COM2, through the BIOS serial services.
class TessarioHost {
  public:
    TessarioHost(Machine& m, const std::string& dir) {
        auto r = std::make_unique<machine::TessarioReaderEmulator>(CardSlots(dir));
        m.Com(1)->Attach(std::move(r));
        dos::bioscom(0, 0xFA, 1);
    }
    // The reply text of a command.
    std::string Command(const std::string& text) {
        const std::string frame =
            "\x02" + text + "\x03" + static_cast<char>(machine::TessarioReaderEmulator::Bcc(text));
        for (char c : frame) {
            dos::bioscom(1, static_cast<unsigned char>(c), 1);
        }
        // Takes the acknowledgment off the line and drops it, so that the next Collect returns the
        // reply alone.
        Collect();
        dos::bioscom(1, 0x05, 1);
        const std::string reply = Collect();
        // Cuts the leading 0x02 and the trailing 0x03 and check byte: the 8 bytes of a P1000 frame
        // give substr(1, 5). Anything of 3 bytes or fewer is returned as it came.
        return reply.size() > 3 ? reply.substr(1, reply.size() - 3) : reply;
    }

  private:
    static std::string Collect() {
        std::string got;
        for (;;) {
            const int r = dos::bioscom(2, 0, 1);
            if (r & 0x8000) {
                return got;
            }
            got += static_cast<char>(r & 0x7F);
        }
    }
};

TEST_F(ScriptTest, CardsMoveThroughATessarioReader) {
    // The script and the reader meet only in this folder, so its last part must be the reader name
    // used in the steps.
    TessarioHost reader(m_, dir_ / "readers/validator");
    std::filesystem::create_directories(dir_ / "hand");
    WriteFile(dir_ / "hand/voter.card", "0102991011\n");
    Start(
        "wait 100\ninsert validator hand/voter.card\nuntil card validator inside\n"
        "until card validator mouth\ntake validator hand\ninsert validator blank second\n"
        "until box validator 1 within 5000\nmark");
    EXPECT_EQ(reader.Command("C10"), "P1000");
    At(200'000);
    EXPECT_FALSE(FileExists(dir_ / "hand/voter.card")) << "the card left the hand";
    EXPECT_EQ(reader.Command("C10"), "P1002") << "in the mouth";
    // Reading draws the card in, which ends the wait for inside; the eject that follows ends the
    // wait for mouth, and only then can the script take the card.
    EXPECT_EQ(reader.Command("C63"), "P63010102991011");
    EXPECT_EQ(reader.Command("C30"), "P3002");
    At(500'000);
    EXPECT_EQ(ReadFile(dir_ / "hand/voter.card"), "0102991011\n") << "taken back";
    EXPECT_EQ(reader.Command("C10"), "P1002") << "the blank card";
    EXPECT_EQ(reader.Command("C63"), "N6320");
    // Captures the blank card into the box, which the script's last condition waits for.
    reader.Command("C31");
    Finish();
    // A second CardSlots on the same folder sees the result, because the state lies in the files.
    EXPECT_EQ(CardSlots(dir_ / "readers/validator").Box(), std::vector<std::string>{"second"});
}

TEST_F(ScriptTest, AnOrvanReaderNoticesAScriptedCard) {
    machine::OrvanStation station(m_, machine::OrvanStation::Kind::BallotBox);
    station.link().Attach(std::make_unique<machine::OrvanReaderEmulator>(
        CardSlots(dir_ / "readers/urn"), machine::OrvanTransport::EchoLink));
    Start("wait 1000\ninsert urn blank c1");
    // The program sends no command here; the reader has to raise the request by itself after the
    // card goes in at 1,000 ms.
    const bool announced =
        m_.WaitUntil([&] { return station.link().requestRaised(); }, m_.Now() + 3'000'000);
    ASSERT_TRUE(announced);
    EXPECT_GE(m_.Now(), 1'000'000u);
    EXPECT_EQ(dos::inportb(0x3E8), 'a');
}

TEST_F(ScriptTest, DiskettesAndTheWriteProtectTab) {
    std::filesystem::create_directories(dir_ / "d1");
    std::filesystem::create_directories(dir_ / "d2");
    WriteFile(dir_ / "d1/ONE", "1");
    WriteFile(dir_ / "d2/TWO", "2");
    // The / binds before the +, so the full path of d2 is formed first. The script thus names one
    // diskette by relative path and one by absolute path.
    Start("diskette d1\nwait 10\ndiskette " + dir_ / "d2" +
          "\nprotect on\nwait 10\n"
          "protect off\ndiskette none\n");
    // The first diskette is in until 10 ms, the second, protected, until 20 ms; the checks at 5
    // and 15 ms fall between the changes.
    At(5'000);
    int h = dos::open("a:\\ONE", dos::RDONLY);
    EXPECT_GE(h, 0);
    dos::close(h);
    At(15'000);
    EXPECT_LT(dos::open("a:\\ONE", dos::RDONLY), 0);
    h = dos::open("a:\\TWO", dos::RDONLY);
    EXPECT_GE(h, 0);
    dos::close(h);
    EXPECT_LT(dos::open("a:\\NEW", dos::WRONLY | dos::CREAT), 0) << "write-protected";
    Finish();
    // The tab is a marker file in the diskette's directory, and protect off has to remove it
    // again.
    EXPECT_FALSE(FileExists(dir_ / "d2/.write-protect"));
    EXPECT_LT(dos::open("a:\\TWO", dos::RDONLY), 0) << "no diskette";
}

TEST_F(ScriptTest, ThePowerFailInput) {
    machine::OrvanStation station(m_, machine::OrvanStation::Kind::BallotBox);
    Start("power fail\nwait 100\npower restore");
    At(50'000);
    // Bit 0x20 is set while the mains is off, here from the start until 100 ms.
    EXPECT_TRUE(dos::inportb(0x3E0) & 0x20) << "mains failed";
    Finish();
    EXPECT_FALSE(dos::inportb(0x3E0) & 0x20);
}

TEST_F(ScriptTest, StepsThatCannotBeDoneStopTheProgram) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"a condition not met", "wait 5\nuntil card urn inside within 300",
         "machine script line 2: card: not met within 300 ms"},
        {"no card to take", "take urn", "line 1: take: reader urn has no card in its mouth"},
        {"no card file", "insert urn nowhere.card", "line 1: insert: no card file"},
        {"no power-fail input", "power fail", "no power-fail input"},
        {"no keypad", "keypad 12", "this PC has no ORVAN box"},
        {"a key the keypad has not", "keypad 1X", "no key 'X'"},
        {"no diskette directory", "diskette missing", "no diskette directory"},
        {"a reader name that is a path", "until card ../x mouth", "not a reader name"},
        {"a step nobody registered", "wait 10\n\n# note\nfly 3\n",
         "machine script line 4: unknown step \"fly\""},
        {"a condition nobody registered", "until moon full", "line 1: unknown condition \"moon\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bare machine without an ORVAN box, which the power and keypad rows depend on to fail.
        Machine m(Virtual());
        MachineScope use(m);
        std::string error;
        machine::ScriptOptions options;
        options.stationDir = dir_.path();
        // Starting must succeed for each row, since the error belongs to the moment its line runs.
        ASSERT_TRUE(machine::StartScript(m, c.text, &error, options)) << error;
        try {
            // Two seconds are longer than any row needs; the slowest gives up after 5 + 300 ms.
            m.Delay(2'000'000);
            ADD_FAILURE() << "the program ran on";
        } catch (const ScriptFailure& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.error), std::string::npos)
                << failure.what();
        }
    }
}

TEST_F(ScriptTest, OffUnwindsLikeAPowerCut) {
    Start("wait 20\noff\nmark");
    EXPECT_THROW(m_.Delay(1'000'000), power::Cut);
    // The mark after off must not run, even though the delay had time for it.
    EXPECT_TRUE(marks_.empty());
}

TEST_F(ScriptTest, WhatTheScreenAndTheDisplayShow) {
    graphics::Reset();
    int driver = VGA;
    int mode = VGAHI;
    initgraph(&driver, &mode, "");
    outtextxy(100, 100, "Insert your card");
    Start(
        "until screen your card within 100\nsnapshot shot.png\nmark\n"
        "until screen Thank you within 1000\nmark\nuntil lcd Thank within 10\nmark");
    At(50'000);
    ASSERT_EQ(marks_.size(), 1u);
    EXPECT_TRUE(FileExists(dir_ / "shot.png"));
    // Blacks out rows 80 to 120, over the first text at row 100, so that a later search for it has
    // to fail.
    setfillstyle(SOLID_FILL, BLACK);
    bar(0, 80, 639, 120);
    outtextxy(100, 200, "Thank you");
    Finish();
    // This machine has no ORVAN box, so the lcd condition was met by the text on the screen.
    EXPECT_EQ(marks_.size(), 3u) << "a TESSARIO box's display is its mirror on the screen";
    Start("until screen your card within 10");
    EXPECT_THROW(m_.Delay(100'000), ScriptFailure) << "the text was drawn over";
    closegraph();

    // A second machine with a box, where lcd must look at the box's own display, fed through the
    // printer port.
    Machine m(Virtual());
    MachineScope use(m);
    machine::OrvanStation box(m, machine::OrvanStation::Kind::BallotBox);
    std::string error;
    machine::ScriptOptions options;
    options.stationDir = dir_.path();
    auto script = machine::StartScript(m, "until lcd CODE within 1000", &error, options);
    auto send = [](bool command, unsigned char byte) {
        dos::outportb(0x378, byte);
        // Bit 0 is the strobe and bit 1 marks a command. A data byte gives the control values 1,
        // 0, 1, 3 and a command 3, 2, 3, 3, so each byte gets one low pulse and then the resting
        // value 3.
        const unsigned char c = command ? 3 : 1;
        for (unsigned char v :
             {static_cast<unsigned char>(c & 3), static_cast<unsigned char>(c & 2),
              static_cast<unsigned char>(c & 3), static_cast<unsigned char>(3)}) {
            dos::outportb(0x37A, v);
        }
    };
    // Lets the condition find the display without the text first; 100 ms is well inside its limit
    // of 1,000.
    m.Delay(100'000);
    send(true, 0xC0);
    for (char ch : std::string("CODE ?")) {
        send(false, static_cast<unsigned char>(ch));
    }
    m.WaitUntil([&] { return script->finished(); }, m.Now() + 2'000'000);
    EXPECT_TRUE(script->finished()) << "the second line of the box's display";
}

TEST_F(ScriptTest, WaitingForAFileStopsTheVirtualClock) {
    Start("mark\nuntil file flag within 5000\nmark");
    // The sleep is real time, unlike the machine's clock. The path is copied into the thread,
    // which then needs nothing from the fixture.
    std::thread other([path = dir_ / "flag"] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        WriteFile(path, "");
    });
    Finish();
    // Joined before the ASSERT below, because leaving the test with a joinable thread would end
    // the whole process.
    other.join();
    ASSERT_EQ(marks_.size(), 2u);
    EXPECT_EQ(marks_[1], marks_[0]) << "no machine time passed while the other process worked";
}

using ScriptDeathTest = ScriptTest;

TEST_F(ScriptDeathTest, AProcessEndsWithItsExitCode) {
    // In this style the child starts the test program anew and runs this test up to its own
    // EXPECT_EXIT, so the script files are written again there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string script = dir_ / "script";
    WriteFile(script, "wait 10\nuntil card urn inside within 100\n");
    auto run = [&] {
        // Set inside the lambda, so these variables exist only in the child process.
        setenv("MACHINE_SCRIPT", script.c_str(), 1);
        setenv("MACHINE_CLOCK", "virtual", 1);
        setenv("STATION_DIR", dir_.path().c_str(), 1);
        setenv("MACHINE_KEYBOARD", "attached", 1);
        // Drops the fixture's machine as the current one, so that Get() does not hand it back and
        // the settings above take effect.
        machine::Machine::SetCurrent(nullptr);
        machine::MachineScope use(machine::Machine::Get());
        dos::delay(10'000);
        // Reached only if nothing ended the process during the delay; 9 differs from the 0 and 2
        // expected below.
        std::exit(9);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(machine::kExitScriptStopped),
                "machine script line 2: card: not met within 100 ms");
    WriteFile(script, "wait 10\noff\n");
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "line 2: the PC is switched off");
    WriteFile(script, "wait 10\nfly\n");
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(machine::kExitScriptStopped),
                "machine script line 2: unknown step \"fly\"");
    WriteFile(script, "wait 10\nuntil\n");
    // A script that does not parse ends the process with 2 and names the variable, apart from the
    // code for a script stopped while running.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(2), "MACHINE_SCRIPT: machine script line 2");
}

}  // namespace
