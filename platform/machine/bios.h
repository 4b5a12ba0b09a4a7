// The ROM BIOS of the station PC: the power-on set-up of the BIOS data area and the
// interrupt vectors, the hardware interrupt handlers (the keyboard's INT 9, an end of
// interrupt for any line nobody claimed) and the services the programs call (INT 14h serial
// ports, INT 16h keyboard).
//
// Like the BIOS of a PC it is a client of the machine: it reaches the UARTs and the keyboard
// controller only through the port bus, and keeps its state in the BIOS data area
// (bios_data_area.h), where programs can read it too.
#pragma once

#include <cstdint>
#include <functional>

#include "clock.h"

namespace machine {

class Machine;

// Machine time a BIOS service call costs in virtual mode.
inline constexpr Micros kBiosCallCost = 5;

class Bios {
  public:
    explicit Bios(Machine& machine) : m_(machine) {}

    // Power-on: the data area (serial and printer port addresses, equipment word, serial
    // time-outs, an empty key buffer) and the vectors of the hardware interrupts.
    void PowerOn();

    // INT 14h on port 0 (COM1) to 3: 0 initialise with the byte, 1 send it, 2 receive, 3 status.
    // The result is the AX register: line status in the high byte (bit 15: time-out), modem
    // status or the character received in the low byte.
    int Serial(int function, std::uint8_t al, int port);
    // INT 16h: 0 waits for a key and takes it, 1 tells the next key (-1 when none waits),
    // 2 the shift flags. Keys are the scan code in the high byte, the character in the low.
    int Keyboard(int function);

    // Hardware interrupt handlers, run on the current machine.
    static void KeyboardInterrupt();   // INT 9: a byte from the keyboard controller
    static void UnclaimedInterrupt();  // any other line: end of interrupt

  private:
    // Waits as the serial routines do, for the port's time-out; true when done() came true.
    bool SerialWait(const std::function<bool()>& done, int port);

    Machine& m_;
};

}  // namespace machine
