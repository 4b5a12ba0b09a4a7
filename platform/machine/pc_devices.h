// The devices of a station PC beyond its core (machine.h): the light pen with its driver, and
// the alarm boxes fitted. Every machine has one set, reached with Machine::devices().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "alarm_box.h"
#include "light_pen.h"
#include "machine.h"
#include "registers.h"

namespace machine {

class PcDevices {
  public:
    explicit PcDevices(Machine& machine);
    PcDevices(const PcDevices&) = delete;
    PcDevices& operator=(const PcDevices&) = delete;

    LightPen& pen() { return pen_; }

    // Alarm boxes: the first fitted, or null; and all of them.
    AlarmBox* alarmBox() { return alarmBoxes_.empty() ? nullptr : alarmBoxes_.front().get(); }
    const std::vector<std::unique_ptr<AlarmBox>>& alarmBoxes() const { return alarmBoxes_; }
    AlarmBox& Fit(std::unique_ptr<AlarmBox> box);

  private:
    LightPen pen_;
    std::vector<std::unique_ptr<AlarmBox>> alarmBoxes_;
};

// Fits the devices the environment settings ask for (MACHINE_ALARM); an empty string, or the
// reason a setting is wrong. An ORVAN voting terminal has its alarm box register unless
// MACHINE_ALARM says otherwise.
std::string FitPcDevicesFromEnvironment(Machine& machine, bool orvanTerminal);

// A software interrupt on the current machine's BIOS and drivers: INT 10h (function 04h),
// 14h, 16h, 1Ah and 33h. Other interrupts and functions leave the registers as they are.
void SoftwareInterrupt(Machine& machine, int number, Registers& r);

}  // namespace machine
