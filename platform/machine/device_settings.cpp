// The settings of the devices in pc_devices.h.
//
//   MACHINE_ALARM   the alarm box: "none", "orvan" (the voting terminal's register at 0x308)
//                   or "tessario[:3BC|378|278]" (on a printer port, 378 by default), with
//                   ",input=off" for the voting-enabled switch off at start. Default: "orvan"
//                   on an ORVAN voting terminal, else "none"
#include <cstdlib>

#include "pc_devices.h"

namespace machine {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

std::string FitPcDevicesFromEnvironment(Machine& machine, bool orvanTerminal) {
    std::string spec = Env("MACHINE_ALARM");
    if (spec.empty() && orvanTerminal) {
        spec = "orvan";
    }
    std::string error;
    std::unique_ptr<AlarmBox> box = MakeAlarmBox(machine, spec, &error);
    if (!error.empty()) {
        return "MACHINE_ALARM: " + error;
    }
    if (box) {
        machine.devices().Fit(std::move(box));
    }
    return std::string();
}

}  // namespace machine
