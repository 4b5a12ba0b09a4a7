// The ORVAN ballot box's battery relay and power line, on the box's port 0x3E0: bit 5
// written switches the relay on; bit 5 read is set while the mains has failed.
#pragma once

#include "battery.h"

class CBatteryOrvan : public CBattery {
  public:
    static CBattery* Instance();

    // Writes 0 (relay off) or 0x20 (relay on) to the port, which also turns the lamp off;
    // -1 and nothing written for another value.
    int SetBattery(e_State state) override;
    // The byte read from the port.
    char GetStateBattery() override;
};
