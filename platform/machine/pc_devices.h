// The devices of a station PC beyond its core (machine.h): the light pen with its driver.
// Every machine has one set, reached with Machine::devices().
#pragma once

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

  private:
    LightPen pen_;
};

// A software interrupt on the current machine's BIOS and drivers: INT 10h (function 04h),
// 14h, 16h, 1Ah and 33h. Other interrupts and functions leave the registers as they are.
void SoftwareInterrupt(Machine& machine, int number, Registers& r);

}  // namespace machine
