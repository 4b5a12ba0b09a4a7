// The settings of the devices in pc_devices.h.
//
//   MACHINE_ALARM   the alarm box: "none", "orvan" (the voting terminal's register at 0x308)
//                   or "tessario[:3BC|378|278]" (on a printer port, 378 by default), with
//                   ",input=off" for the voting-enabled switch off at start. Default: "orvan"
//                   on an ORVAN voting terminal, else "none"
//   MACHINE_PRINTER the printer on LPT1: "ready" (default), "busy", "offline", "paperout" or
//                   "none" (no printer: the port reads 0xFF)
//   SCREEN_TERMINAL "1": the text-mode screen is shown on standard output from the moment a
//                   program sets a text mode; "0": not. Default: when standard output is a
//                   terminal and there is no window
#include <unistd.h>

#include <cstdlib>

#include "graphics_host.h"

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
    const std::string printer = Env("MACHINE_PRINTER");
    ParallelPrinter::State state = ParallelPrinter::State::Ready;
    if (printer == "none") {
        machine.devices().printer().Remove();
    } else if (!printer.empty() && !ParsePrinterState(printer, &state)) {
        return "MACHINE_PRINTER must be \"ready\", \"busy\", \"offline\", \"paperout\" or "
               "\"none\".";
    }
    machine.devices().printer().SetState(state);
    const std::string terminal = Env("SCREEN_TERMINAL");
    if (terminal != "" && terminal != "0" && terminal != "1") {
        return "SCREEN_TERMINAL must be \"1\" or \"0\".";
    }
    if (terminal == "1" || (terminal.empty() && isatty(1) && !graphics::WindowWanted())) {
        machine.devices().ShowTextOn(stdout);
    }
    return std::string();
}

}  // namespace machine
