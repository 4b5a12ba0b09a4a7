// The flash EPROM behind its memory window, its faults, its backing file and the BIOS texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "drives.h"
#include "flash.h"
#include "machine.h"
#include "pc.h"
#include "powercut.h"
#include "scratch.h"
#include "settings.h"

using machine::FlashEprom;
using machine::Machine;
using machine::MachineScope;

namespace {

// Gives each test a machine of its own with an erased chip behind the window at 0xC000. The
// helpers go through the dos:: calls, as a program would, while cells() looks at the array
// directly, whatever command the chip is in.
class FlashTest : public ::testing::Test {
  protected:
    FlashTest() : scope_(m_) { machine::FitFlash(m_, flash_, 0xC000); }
    // The armed cut is not a member of the fixture, so it is cleared here even when a test ends
    // early; otherwise it could go off in the next one.
    ~FlashTest() override { power::Disarm(); }

    // Writes and reads through the window, with normalised segment:offset pointers.
    static void Poke(long address, unsigned char v) {
        // The segment takes the address in steps of 16 and the offset stays within 0 to 15, so one
        // window reaches past 64 KiB: 70000 is 0xD117:0.
        dos::pokeb(0xC000 + static_cast<unsigned>(address / 16), address % 16, v);
    }
    static unsigned char Peek(long address) {
        return dos::peekb(0xC000 + static_cast<unsigned>(address / 16), address % 16);
    }
    static void Command(unsigned char c) { Poke(0, c); }
    // Set-up, data, then verify. The data write picks the cell, and the closing 0xC0 ends the
    // pulse so that a Peek straight after shows that cell.
    static void ProgramPulse(long address, unsigned char v) {
        Command(0x40);
        Poke(address, v);
        Command(0xC0);
    }
    // The first 0x20 only sets up and the second one erases, the whole chip at once.
    static void ErasePulse() {
        Command(0x20);
        Command(0x20);
    }

    // Declaration order matters: scope_ is built on m_, and flash_ goes first on destruction.
    Machine m_;
    MachineScope scope_;
    FlashEprom flash_;
};

TEST_F(FlashTest, ProgrammingClearsBitsOnlyAndEraseSetsThemAgain) {
    EXPECT_EQ(Peek(70000), 0xFF);  // beyond 64 KiB through a normalised pointer
    ProgramPulse(70000, 0xF0);
    EXPECT_EQ(Peek(70000), 0xF0);
    // 0xF0 & 0x3C = 0x30: the new value is ANDed into the old.
    ProgramPulse(70000, 0x3C);  // a second value can only clear more bits
    EXPECT_EQ(Peek(70000), 0x30);
    Command(0x00);
    EXPECT_EQ(Peek(70000), 0x30);

    Poke(70000, 0x00);  // a plain write is a command, not data
    EXPECT_EQ(Peek(70000), 0x30);

    Command(0x20);
    Command(0x00);  // a lone set-up is cancelled by the next command
    EXPECT_EQ(Peek(70000), 0x30);
    ErasePulse();
    Command(0xA0);
    EXPECT_EQ(Peek(70000), 0xFF);
    EXPECT_EQ(flash_.cells()[0], 0xFF);

    // In this mode addresses 0 and 1 answer with the chip's identifier codes instead of cells,
    // until 0x00 brings the array back.
    Command(0x90);
    EXPECT_EQ(Peek(0), 0x89);
    EXPECT_EQ(Peek(1), 0xB4);
    Command(0x00);
}

TEST_F(FlashTest, PulsesAndFaults) {
    // Two pulses leave the cell untouched; the third clears it in one go.
    flash_.faults().programPulses = 3;
    ProgramPulse(10, 0x00);
    ProgramPulse(10, 0x00);
    EXPECT_EQ(Peek(10), 0xFF);
    ProgramPulse(10, 0x00);
    EXPECT_EQ(Peek(10), 0x00);

    flash_.faults().programPulses = 1;
    flash_.faults().stuckAddress = 11;
    for (int i = 0; i < 50; ++i)
        ProgramPulse(11, 0x00);
    EXPECT_EQ(Peek(11), 0xFF);

    flash_.faults().erasePulses = 2;
    ErasePulse();
    EXPECT_EQ(Peek(10), 0x00);
    ErasePulse();
    EXPECT_EQ(Peek(10), 0xFF);

    // The erase above left 0xFF, so the cell is programmed again; without that, a failed erase
    // would look like a good one.
    ProgramPulse(10, 0x00);
    flash_.faults().eraseFails = true;
    for (int i = 0; i < 10; ++i)
        ErasePulse();
    EXPECT_EQ(Peek(10), 0x00);
}

TEST_F(FlashTest, PowerCutAtAPulse) {
    // Pulses are counted: address 5 is the first, address 6 the second. The cut is thrown after
    // the cell has changed, from inside Poke, so the closing 0xC0 is never sent.
    power::Arm(2);
    ProgramPulse(5, 0x41);
    EXPECT_THROW(ProgramPulse(6, 0x42), power::Cut);
    EXPECT_EQ(flash_.cells()[6], 0x42);  // that pulse was done

    power::Arm(1, true);
    EXPECT_THROW(ProgramPulse(7, 0x00), power::Cut);
    EXPECT_EQ(flash_.cells()[7], 0xF0);  // torn: half of the bits cleared

    flash_.PowerOn();
    power::Arm(1, true);
    EXPECT_THROW(ErasePulse(), power::Cut);
    EXPECT_EQ(flash_.cells()[5], 0xFF);
    EXPECT_EQ(flash_.cells()[7], 0xFF);
    power::Disarm();
    flash_.PowerOn();
    EXPECT_EQ(Peek(5), 0xFF);
}

TEST(Flash, BackingFileKeepsTheCells) {
    testsupport::ScratchDir dir;
    const std::string file = dir / "eprom.bin";
    {
        Machine m;
        MachineScope scope(m);
        FlashEprom flash(FlashEprom::Chip::F28F020, file);
        EXPECT_EQ(testsupport::ReadFile(file).size(), 0x40000u);
        machine::FitFlash(m, flash, 0xD000);
        dos::pokeb(0xD000, 0, 0x40);
        // 100 paragraphs and 3 bytes: 100 * 16 + 3 = 1603, the index checked below.
        dos::pokeb(0xD000 + 100, 3, 0x12);
        dos::pokeb(0xD000, 0, 0x00);
    }
    // Opened only after the first chip is gone, and read through cells(), so it needs no machine.
    FlashEprom again(FlashEprom::Chip::F28F020, file);
    EXPECT_EQ(again.cells()[1603], 0x12);
    EXPECT_EQ(testsupport::ReadFile(file)[1603], 0x12);
}

// The backing file follows the cells once the machine settles and whenever the power goes:
// a record programmed byte by byte is there up to the byte the cut fell on.
TEST(Flash, TheBackingFileHoldsWhatWasProgrammedWhenTheMachineSettlesOrThePowerGoes) {
    testsupport::ScratchDir dir;
    const std::string file = dir / "eprom.bin";
    Machine m;
    MachineScope scope(m);
    FlashEprom flash(FlashEprom::Chip::F28F010, file);
    machine::FitFlash(m, flash, 0xC000);
    auto program = [](long address, unsigned char v) {
        dos::pokeb(0xC000, 0, 0x40);
        dos::pokeb(0xC000 + static_cast<unsigned>(address / 16), address % 16, v);
        dos::pokeb(0xC000, 0, 0x00);
    };
    program(5100, 'A');
    program(5101, 'B');
    dos::Settle();
    EXPECT_EQ(testsupport::ReadFile(file).substr(5100, 3), "AB\xFF");
    // C is the first pulse and D the second, so E is never reached. No Settle follows: the cut
    // itself must bring C and D to the file.
    power::Arm(2);
    try {
        program(5102, 'C');
        program(5103, 'D');
        program(5104, 'E');
    } catch (const power::Cut& cut) {
        EXPECT_EQ(cut.at, 2);
    }
    power::Disarm();
    EXPECT_EQ(testsupport::ReadFile(file).substr(5100, 5), "ABCD\xFF");
}

TEST(Flash, Settings) {
    testsupport::ScratchDir dir;
    ::setenv("STATION_DIR", dir.path().c_str(), 1);
    ::setenv("MACHINE_BIOS", "2.0.0", 1);
    ::setenv("MACHINE_FLASH", "28F010,stuck=400,erase-pulses=2,slow=10:3", 1);
    {
        Machine m;
        MachineScope scope(m);
        // The result is an error text, empty on success.
        ASSERT_EQ(machine::FitFlashFromEnvironment(m), "");
        std::string text;
        for (unsigned i = 0; i < 13; ++i)
            text += static_cast<char>(dos::peekb(0xC7FC, 0x19 + i));
        EXPECT_EQ(text, "Version 2.0.0");
        dos::pokeb(0xC7FC, 0x19, 'X');  // ROM
        EXPECT_EQ(dos::peekb(0xC7FC, 0x19), 'V');
        dos::pokeb(0xD000, 0, 0x40);  // the window is at 0xD000 on this board
        // This 0x00 is data, not the read command, because the 0x40 before it is pending.
        dos::pokeb(0xD000, 0, 0x00);
        EXPECT_EQ(dos::peekb(0xD000, 0), 0x00);
        dos::pokeb(0xD000, 0, 0x40);
        // Segment 0xD019 is 0x19 = 25 paragraphs into the window: 25 * 16 = 400.
        dos::pokeb(0xD019, 0, 0x00);  // address 400 is stuck
        EXPECT_EQ(dos::peekb(0xD019, 0), 0xFF);
        for (int pulse = 1; pulse <= 3; ++pulse) {  // address 10 takes three pulses
            EXPECT_EQ(dos::peekb(0xD000, 10), 0xFF) << "before pulse " << pulse;
            dos::pokeb(0xD000, 0, 0x40);
            dos::pokeb(0xD000, 10, 0x00);
        }
        EXPECT_EQ(dos::peekb(0xD000, 10), 0x00);
    }
    EXPECT_TRUE(testsupport::FileExists(dir / "eprom.bin"));

    // Malformed settings must be reported, not skipped or defaulted: among them an unknown word, a
    // missing or zero pulse count, a negative address and an empty item. The other two variables
    // stay set, so only MACHINE_FLASH can be at fault.
    for (const char* wrong : {"28F010,sideways", "28F040", "28F010,slow=5", "28F010,slow=5:0",
                              "28F010,window=E000", "28F010,stuck=-1", "28F010,,erase-fails"}) {
        ::setenv("MACHINE_FLASH", wrong, 1);
        // A new machine for each value, so nothing fitted for one can affect the next.
        Machine m;
        EXPECT_NE(machine::FitFlashFromEnvironment(m), "") << wrong;
    }
    ::unsetenv("MACHINE_FLASH");
    ::unsetenv("MACHINE_BIOS");
    ::unsetenv("STATION_DIR");
}

}  // namespace
