#include "pc_devices.h"

namespace machine {

PcDevices::PcDevices(Machine& machine) : pen_(machine) {}

AlarmBox& PcDevices::Fit(std::unique_ptr<AlarmBox> box) {
    alarmBoxes_.push_back(std::move(box));
    return *alarmBoxes_.back();
}

}  // namespace machine
