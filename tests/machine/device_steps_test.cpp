// The script steps of the light pen and the alarm box: a script's touches and switch reach a
// polling program only through INT 33h, INT 10h 04h and the alarm box's status port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alarm_box.h"
#include "machine.h"
#include "pc.h"
#include "pc_devices.h"
#include "scratch.h"
#include "script.h"

using machine::AlarmBox;
using machine::Machine;
using machine::MachineScope;
using machine::Micros;
using machine::ScriptFailure;

namespace {

machine::MachineConfig Virtual() {
    machine::MachineConfig c;
    c.clock = machine::ClockMode::Virtual;
    // The limit is one hour in microseconds. 3,600,000,000 does not fit a 32-bit int, so the
    // product is formed in Micros.
    c.virtualLimit = Micros{3600} * 1'000'000;
    return c;
}

std::shared_ptr<machine::Script> Start(Machine& m, const std::string& text) {
    std::string error;
    auto script = machine::StartScript(m, text, &error);
    EXPECT_TRUE(script) << error;
    return script;
}

TEST(DeviceSteps, PenTouchesAreHeldUntilPenOffAndTheAlarmSwitchFollows) {
    Machine m(Virtual());
    MachineScope scope(m);
    m.devices().Fit(std::make_unique<AlarmBox>(m, AlarmBox::Kind::PrinterPort, 0x378));
    // Counted from the start, the pen goes down at 1000 ms, moves at 1500 and lifts at 2000, when
    // the alarm switch also goes off; the switch comes back on at 2300. Thirty samples 100 ms
    // apart cover about 3 s, past the last step.
    auto script = Start(m,
                        "wait 1000\npen 100 200\nwait 500\npen 120 210\nwait 500\npen off\n"
                        "alarm off\nwait 300\nalarm on");
    // The program: what INT 33h function 3 and the switch show, sampled every 100 ms.
    struct Sample {
        Micros at;
        int buttons, x, y;
        bool enabled;
    };
    std::vector<Sample> samples;
    for (int i = 0; i < 30; ++i) {
        // Function 3 returns the buttons in bx and the position in cx and dx.
        dos::REGS r{};
        r.x.ax = 3;
        dos::int86(0x33, &r, &r);
        samples.push_back({m.Now(), r.x.bx, r.x.cx, r.x.dx, (dos::inportb(0x379) & 0x08) == 0});
        dos::delay(100);
    }
    EXPECT_TRUE(script->finished());
    // Gives the first sample at or after the time asked, or the last one if there is none. The
    // times asked fall between sampling points: 1,050,000 finds the sample near 1100 ms, well
    // between the script steps at 1000 and 1500.
    auto at = [&](Micros when) {
        for (const Sample& s : samples) {
            if (s.at >= when) {
                return s;
            }
        }
        return samples.back();
    };
    EXPECT_EQ(at(900'000).buttons, 0);
    EXPECT_EQ(at(1'050'000).buttons, 1);
    EXPECT_EQ(at(1'050'000).x, 100);
    EXPECT_EQ(at(1'050'000).y, 200);
    EXPECT_EQ(at(1'550'000).buttons, 1) << "held across the move";
    EXPECT_EQ(at(1'550'000).x, 120);
    EXPECT_EQ(at(2'050'000).buttons, 0);
    EXPECT_FALSE(at(2'150'000).enabled);
    EXPECT_TRUE(at(2'450'000).enabled);
    EXPECT_TRUE(at(500'000).enabled);
}

TEST(DeviceSteps, WrongLinesStopTheScript) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"off the screen", "pen 640 10", "not a screen coordinate from 0 to 639"},
        {"one coordinate", "pen 10", "usage: pen X Y"},
        {"no alarm box", "alarm on", "no alarm box"},
        {"neither on nor off", "alarm loud", "usage: alarm on|off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m(Virtual());
        MachineScope scope(m);
        // A wrong line does not make StartScript fail, and Start expects a script here too. The
        // error arrives as a ScriptFailure out of Delay, once the program lets time pass.
        auto script = Start(m, c.text);
        try {
            m.Delay(1'000'000);
            ADD_FAILURE() << "the program ran on";
        } catch (const ScriptFailure& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.error), std::string::npos)
                << failure.what();
        }
    }
}

}  // namespace
