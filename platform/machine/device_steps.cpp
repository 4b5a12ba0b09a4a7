// The script steps of the devices in pc_devices.h: the light pen and the alarm box's switch.
//
//   pen X Y       the pen touches the screen at pixel X, Y (0..639, 0..479) and stays there
//                 until `pen off` (a touch while it touches moves it there)
//   pen off       the pen is lifted
//   alarm on|off  the alarm box's voting-enabled switch
#include <cstdlib>
#include <mutex>

#include "graphics_host.h"
#include "pc_devices.h"
#include "script.h"

namespace machine {

namespace {

int Coordinate(const ScriptCall& call, const std::string& word, int most) {
    char* end = nullptr;
    const long n = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != 0 || n < 0 || n > most) {
        call.Fail("\"" + word + "\" is not a screen coordinate from 0 to " + std::to_string(most));
    }
    return static_cast<int>(n);
}

void Pen(ScriptCall& call) {
    LightPen& pen = call.machine.devices().pen();
    if (call.args.size() == 1 && call.args[0] == "off") {
        pen.Release();
        return;
    }
    if (call.args.size() != 2) {
        call.Fail("usage: pen X Y, or pen off");
    }
    const int x = Coordinate(call, call.args[0], graphics::kWidth - 1);
    const int y = Coordinate(call, call.args[1], graphics::kHeight - 1);
    if (pen.down()) {
        pen.Move(x, y);
    } else {
        pen.Press(x, y);
    }
}

void Alarm(ScriptCall& call) {
    if (call.args.size() != 1 || (call.args[0] != "on" && call.args[0] != "off")) {
        call.Fail("usage: alarm on|off");
    }
    const auto& boxes = call.machine.devices().alarmBoxes();
    if (boxes.empty()) {
        call.Fail("this PC has no alarm box");
    }
    for (const auto& box : boxes) {
        box->SetInput(call.args[0] == "on");
    }
}

}  // namespace

void RegisterDeviceScriptSteps() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterScriptStep("pen", Pen);
        RegisterScriptStep("alarm", Alarm);
    });
}

}  // namespace machine
