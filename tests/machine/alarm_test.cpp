// The alarm box on both connections, as the voting machine's code reaches it: the ORVAN
// terminal's register at 0x308 and a printer port's data and status registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "alarm_box.h"
#include "machine.h"
#include "pc.h"
#include "pc_devices.h"

using machine::AlarmBox;
using machine::Machine;
using machine::MachineScope;

namespace {

class AlarmTest : public ::testing::Test {
  protected:
    AlarmTest() : scope_(m_) {}
    AlarmBox& Fit(AlarmBox::Kind kind, std::uint16_t port, bool input = true) {
        return m_.devices().Fit(std::make_unique<AlarmBox>(m_, kind, port, input));
    }
    Machine m_;
    MachineScope scope_;
};

// Sets bits 1-0 of a port, keeping the others as read.
void SetLines(unsigned port, unsigned bits) {
    // 0xFC clears bits 1-0 before the new ones go in, so 0xF4 with 2 becomes 0xF6. The argument
    // must stay within 0 to 3, or it would set bits that are meant to be kept.
    dos::outportb(port, static_cast<unsigned char>((dos::inportb(port) & 0xFC) | bits));
}

TEST_F(AlarmTest, OrvanRegisterDrivesTheLinesHighAndReadsTheSwitchOnBit4) {
    AlarmBox& box = Fit(AlarmBox::Kind::OrvanTerminal, 0x308);
    dos::outportb(0x308, 0xF4);
    EXPECT_EQ(dos::inportb(0x308), 0xF4) << "switch on: bit 4 set, the rest as written";
    EXPECT_FALSE(box.line1());
    EXPECT_FALSE(box.line2());
    SetLines(0x308, 0x02);  // alarm state 254
    EXPECT_EQ(dos::inportb(0x308), 0xF6);
    EXPECT_FALSE(box.line1());
    EXPECT_TRUE(box.line2());
    SetLines(0x308, 0x03);
    EXPECT_TRUE(box.line1() && box.line2());
    box.SetInput(false);
    EXPECT_EQ(dos::inportb(0x308) & 0x10, 0);
    EXPECT_EQ(dos::inportb(0x308) & 0xEF, 0xE7) << "the other bits stay as written";
}

// Here a 0 bit turns its line on, the reverse of the ORVAN register. The status port is the data
// port plus 1, and its bit 3 is 0 while the switch is on.
TEST_F(AlarmTest, PrinterPortBoxDrivesTheLinesLowAndReadsTheSwitchOnStatusBit3) {
    AlarmBox& box = Fit(AlarmBox::Kind::PrinterPort, 0x278);
    EXPECT_FALSE(box.line1() || box.line2()) << "off at power-on";
    EXPECT_EQ(dos::inportb(0x279) & 0x08, 0) << "switch on";
    SetLines(0x278, 0x00);  // alarm state 255
    EXPECT_TRUE(box.line1() && box.line2());
    SetLines(0x278, 0x02);  // 253: line 1
    EXPECT_TRUE(box.line1());
    EXPECT_FALSE(box.line2());
    SetLines(0x278, 0x03);  // 252
    EXPECT_FALSE(box.line1() || box.line2());
    // The data register has gone 0xFF, 0xFC, 0xFE, 0xFF: SetLines changes the low two bits, and
    // the upper six stay set from power-on.
    EXPECT_EQ(dos::inportb(0x278), 0xFF) << "the data register reads back";
    box.SetInput(false);
    EXPECT_NE(dos::inportb(0x279) & 0x08, 0);
}

TEST_F(AlarmTest, ProbeOfTheThreePrinterStatusPortsFindsWhatIsFitted) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> boxes;
        bool input;
        std::vector<unsigned> found;  // data ports whose status has bit 3 at 0
    };
    // The expected ports follow the probe order below, 3BD, 379, 279, because vectors compare
    // element by element. A box whose switch is off reads like an empty port and is not found.
    const Case cases[] = {
        {"none", {}, true, {}},
        {"378 and 278", {0x378, 0x278}, true, {0x378, 0x278}},
        {"3BC", {0x3BC}, true, {0x3BC}},
        {"switch off at the probe", {0x378}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dos calls name no machine, so a scope must be in place for the probe to reach the
        // one built for this case.
        Machine m;
        MachineScope scope(m);
        for (std::uint16_t port : c.boxes) {
            m.devices().Fit(
                std::make_unique<AlarmBox>(m, AlarmBox::Kind::PrinterPort, port, c.input));
        }
        std::vector<unsigned> found;
        for (unsigned status : {0x3BDu, 0x379u, 0x279u}) {
            if ((dos::inportb(status) & 0x08) == 0) {
                found.push_back(status - 1);
            }
        }
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(AlarmTest, DeviceTexts) {
    struct Case {
        const char* setting;
        bool ok;
        AlarmBox::Kind kind;
        std::uint16_t port;
        bool input;
    };
    // A setting is a name, an optional hexadecimal data port and an optional input state; left
    // out, they default to 0x378 for tessario and to switch on. In rejected rows the last three
    // fields are fillers that are not compared.
    const Case cases[] = {
        {"orvan", true, AlarmBox::Kind::OrvanTerminal, 0x308, true},
        {"tessario", true, AlarmBox::Kind::PrinterPort, 0x378, true},
        {"tessario:278", true, AlarmBox::Kind::PrinterPort, 0x278, true},
        {"tessario:3BC,input=off", true, AlarmBox::Kind::PrinterPort, 0x3BC, false},
        {"orvan,input=on", true, AlarmBox::Kind::OrvanTerminal, 0x308, true},
        {"tessario:379", false, {}, 0, false},
        {"orvan,loud", false, {}, 0, false},
        {"lpt1", false, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Machine m;
        std::string error;
        std::unique_ptr<AlarmBox> box = machine::MakeAlarmBox(m, c.setting, &error);
        EXPECT_EQ(box != nullptr, c.ok);
        EXPECT_EQ(error.empty(), c.ok);
        if (box) {
            EXPECT_EQ(box->kind(), c.kind);
            EXPECT_EQ(box->port(), c.port);
            EXPECT_EQ(box->input(), c.input);
        }
    }
    // The setting none is valid but yields no box, so a caller has to look at the error text to
    // tell it from a wrong setting.
    std::string error;
    EXPECT_EQ(machine::MakeAlarmBox(m_, "none", &error), nullptr);
    EXPECT_TRUE(error.empty());
}

TEST(AlarmSettings, TheOrvanTerminalHasItsRegisterUnlessTheSettingSaysOtherwise) {
    struct Case {
        const char* setting;  // null: unset
        bool orvanTerminal;
        int port;  // of the box fitted; 0 none, -1 a wrong setting
    };
    // With the variable unset, the ORVAN terminal gets its box at 0x308 and another machine gets
    // none. A setting, even none, overrides that.
    const Case cases[] = {
        {nullptr, true, 0x308},        {nullptr, false, 0},        {"none", true, 0},
        {"tessario:278", true, 0x278}, {"tessario", false, 0x378}, {"tessario:1", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        // The environment belongs to the whole process, so a row without a setting must remove
        // what an earlier row left, and do so before FitPcDevicesFromEnvironment runs.
        if (c.setting) {
            setenv("MACHINE_ALARM", c.setting, 1);
        } else {
            unsetenv("MACHINE_ALARM");
        }
        Machine m;
        std::string error = machine::FitPcDevicesFromEnvironment(m, c.orvanTerminal);
        EXPECT_EQ(!error.empty(), c.port < 0);
        AlarmBox* box = m.devices().alarmBox();
        // Without a box the value is -1 where an error is expected and 0 otherwise, so a box
        // fitted for tessario:1 would fail the comparison.
        EXPECT_EQ(box ? box->port() : (c.port < 0 ? -1 : 0), c.port);
    }
    unsetenv("MACHINE_ALARM");
}

TEST_F(AlarmTest, PanelShowsEachChangeAndTheSwitchKeyWorksTheInput) {
    AlarmBox& box = Fit(AlarmBox::Kind::PrinterPort, 0x378);
    std::FILE* panel = std::tmpfile();
    ASSERT_NE(panel, nullptr);
    // ShowPanel prints the present state at once, which gives the first expected line. The other
    // two come from the line change and the v key.
    box.ShowPanel(panel);
    SetLines(0x378, 0x02);
    SetLines(0x378, 0x02);  // no change, nothing printed
    EXPECT_TRUE(machine::AlarmSwitchKey(box, 'v'));
    EXPECT_FALSE(machine::AlarmSwitchKey(box, 'x'));
    // The box must let go of the stream before it is closed. The rewind is needed too, since C
    // requires repositioning between writing a stream and reading it.
    box.ShowPanel(nullptr);
    std::rewind(panel);
    std::string text;
    char line[128];
    while (std::fgets(line, sizeof line, panel) != nullptr) {
        text += line;
    }
    std::fclose(panel);
    EXPECT_EQ(text,
              "alarm box: line 1 off, line 2 off, voting enabled\n"
              "alarm box: line 1 on, line 2 off, voting enabled\n"
              "alarm box: line 1 on, line 2 off, voting disabled\n");
}

}  // namespace
