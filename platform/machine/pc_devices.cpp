#include "pc_devices.h"

#include "graphics_host.h"

namespace machine {

PcDevices::PcDevices(Machine& machine)
    : machine_(machine), pen_(machine), video_(machine), printer_(machine) {}

PcDevices::~PcDevices() {
    if (terminalStarted_) {
        graphics::SetTextTerminal(nullptr);
    }
}

void PcDevices::ShowTextOn(std::FILE* terminal) {
    terminal_ = terminal;
    video_.OnTextMode([this] {
        if (terminalStarted_ || terminal_ == nullptr) {
            return;
        }
        terminalStarted_ = true;
        graphics::SetTextTerminal(terminal_);
        machine_.AddHostPump([] { graphics::Pump(); });
        graphics::Pump();
    });
}

AlarmBox& PcDevices::Fit(std::unique_ptr<AlarmBox> box) {
    alarmBoxes_.push_back(std::move(box));
    return *alarmBoxes_.back();
}

}  // namespace machine
