/*
 * Ties the fitted devices to one machine and puts the text screen on a terminal only once a text
 * mode is set.
 */
#include "pc_devices.h"

#include <cstdio>

#include "graphics_host.h"
#include "power_switch.h"

namespace machine {

void RegisterDeviceScriptSteps();  // device_steps.cpp

PcDevices::PcDevices(Machine& machine)
    : machine_(machine), pen_(machine), video_(machine), printer_(machine) {
    RegisterDeviceScriptSteps();
}

PcDevices::~PcDevices() {
    // Undoes only what the text-mode callback did; terminal_ may be null if it never started.
    if (terminalStarted_) {
        graphics::SetTextTerminal(nullptr);
        ForgetAtSwitchOff(fileno(terminal_));
    }
}

void PcDevices::ShowTextOn(std::FILE* terminal) {
    terminal_ = terminal;
    video_.OnTextMode([this] {
        // Later mode changes stop here, so the pump is added once.
        if (terminalStarted_ || terminal_ == nullptr) {
            return;
        }
        terminalStarted_ = true;
        graphics::SetTextTerminal(terminal_);
        RestoreAtSwitchOff(fileno(terminal_), nullptr, true);
        machine_.AddHostPump([] { graphics::Pump(); });
        graphics::Pump();
    });
}

AlarmBox& PcDevices::Fit(std::unique_ptr<AlarmBox> box) {
    // The vector holds pointers, so the returned reference survives later fittings.
    alarmBoxes_.push_back(std::move(box));
    return *alarmBoxes_.back();
}

}  // namespace machine
