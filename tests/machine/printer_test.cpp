// The printer on LPT1 as the previewer reaches it: the BIOS printer status and characters
// (INT 17h), print screen (INT 05h) and "PRN" through the file layer; all into the spool
// directory, never to the host.
#include <graphics.h>
#include <graphics_host.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dosfile.h"
#include "machine.h"
#include "parallel_printer.h"
#include "pc.h"
#include "pc_devices.h"
#include "pngread.h"
#include "printer.h"
#include "scratch.h"

using machine::Machine;
using machine::MachineScope;
using machine::ParallelPrinter;

namespace {

// Exercises the printer through BIOS calls and file writes, then checks the returned status bytes
// and the files left in a scratch spool directory. Characters from either route collect in
// printer.out, while each successful print screen adds a numbered PNG. The constructor sets
// MACHINE_SPOOL after the machine is already built, so the tests rely on the spool path being
// looked up later than that. The printer's condition comes from MACHINE_PRINTER when a machine is
// fitted, or from SetState on the fixture's own printer.
class PrinterTest : public ::testing::Test {
  protected:
    PrinterTest() : scope_(m_) {
        setenv("MACHINE_SPOOL", dir_.path().c_str(), 1);
        graphics::Reset();
    }
    ~PrinterTest() override {
        unsetenv("MACHINE_SPOOL");
        graphics::Reset();
    }
    ParallelPrinter& printer() { return m_.devices().printer(); }
    std::string Spooled() { return testsupport::ReadFile(dir_ / "printer.out"); }

    // Declaration order counts: scope_ is built from m_ and is destroyed before it, and the
    // directory outlives both.
    testsupport::ScratchDir dir_;
    Machine m_;
    MachineScope scope_;
};

TEST_F(PrinterTest, BiosStatusOfEachPrinterState) {
    struct Case {
        const char* name;
        const char* setting;
        int status;
    };
    // INT 17h status bits add up: 0x80 not busy, 0x20 no paper, 0x10 selected, 0x08 error. Paper
    // out is thus 0x80 + 0x20 + 0x10 + 0x08 = 0xB8.
    const Case cases[] = {{"ready", "ready", 0x90},     {"busy", "busy", 0x10},
                          {"offline", "offline", 0x88}, {"paper out", "paperout", 0xB8},
                          {"no printer", "none", 0xB0}, {"default", nullptr, 0x90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setting) {
            setenv("MACHINE_PRINTER", c.setting, 1);
        } else {
            unsetenv("MACHINE_PRINTER");
        }
        Machine m;
        MachineScope scope(m);
        ASSERT_EQ(machine::FitPcDevicesFromEnvironment(m, false), "");
        EXPECT_EQ(dos::biosprint(2, 0, 0), c.status);
        dos::REGS r{};
        r.h.ah = 0x02;
        r.x.dx = 0;
        dos::int86(0x17, &r, &r);
        EXPECT_EQ(r.h.ah, c.status);
    }
    setenv("MACHINE_PRINTER", "jammed", 1);
    Machine m;
    EXPECT_NE(machine::FitPcDevicesFromEnvironment(m, false), "");
    // The variable would outlive the test, and the fixture's destructor clears only MACHINE_SPOOL.
    unsetenv("MACHINE_PRINTER");
}

TEST_F(PrinterTest, CharactersAndPrnGoToTheSpoolFileInOrder) {
    EXPECT_EQ(dos::biosprint(0, 'A', 0), 0x90);
    dos::File* prn = dos::fopen("PRN", "w");
    ASSERT_NE(prn, nullptr);
    dos::fputs("\f", prn);
    dos::fclose(prn);
    prn = dos::fopen("prn", "wb");  // opened again: appended, never cut
    ASSERT_NE(prn, nullptr);
    dos::fputs("B\n", prn);
    dos::fclose(prn);
    // A came through the BIOS and the rest through two PRN handles, so all three must append to
    // one file in call order.
    EXPECT_EQ(Spooled(), "A\fB\n");
    printer().SetState(ParallelPrinter::State::Busy);
    EXPECT_EQ(dos::biosprint(0, 'C', 0), 0x11) << "busy: time-out, nothing taken";
    EXPECT_EQ(Spooled(), "A\fB\n");
}

TEST_F(PrinterTest, PrinterDeviceNames) {
    for (const char* name :
         {"PRN", "prn", "PRN:", "LPT1", "lpt2:", "c:\\out\\prn.txt", "PRN.DAT"}) {
        EXPECT_TRUE(dos::IsPrinterDevice(name)) << name;
    }
    // The last path component decides, without its extension: c:\out\prn.txt above is the printer,
    // PRN\x is not.
    for (const char* name : {"PRNX", "a:\\listes", "sprn", "LPT4", "PRN\\x", ""}) {
        EXPECT_FALSE(dos::IsPrinterDevice(name)) << name;
    }
}

TEST_F(PrinterTest, PrintScreenWritesThePictureWhenThePrinterIsReady) {
    int driver = VGA;
    int mode = VGAHI;
    initgraph(&driver, &mode, "");
    setfillstyle(SOLID_FILL, WHITE);
    bar(100, 100, 199, 149);
    dos::REGS r{};
    dos::int86(0x05, &r, &r);
    // Byte 0050:0000 is the print-screen status: 0 after success, 0xFF after an error.
    EXPECT_EQ(dos::peekb(0x50, 0), 0);
    testsupport::RgbImage png;
    ASSERT_TRUE(testsupport::ReadPng(dir_ / "print-0001.png", png));
    EXPECT_EQ(png.At(150, 120), 0xFFFFFFu);
    EXPECT_EQ(png.At(50, 50), 0x000000u);
    dos::int86(0x05, &r, &r);
    EXPECT_TRUE(testsupport::FileExists(dir_ / "print-0002.png")) << "each print its own page";

    printer().SetState(ParallelPrinter::State::Offline);
    dos::int86(0x05, &r, &r);
    EXPECT_EQ(dos::peekb(0x50, 0), 0xFF);
    EXPECT_FALSE(testsupport::FileExists(dir_ / "print-0003.png"));
}

}  // namespace
