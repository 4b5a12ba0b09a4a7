// The set-up record handed to every card reader's LecteurInit. Each reader uses only its
// own fields; the others are left unset.
#pragma once

#include <cstdint>

struct s_Parameters {
    std::int16_t iAddress;   // I/O base of the interrupt-driven ORVAN reader link
    std::int16_t iIrq;       // its interrupt line
    std::int16_t iComPort;   // serial port, 0 = COM1, 1 = COM2
    std::int16_t iComParam;  // TESSARIO: BIOS serial initialisation byte; ORVAN: format index
    std::int16_t iBaudRate;  // baud-rate index of the serial library
    std::int16_t iDtr;       // line states when the port opens, 1 = on
    std::int16_t iRts;
    std::int16_t iHandshake;  // flow-control mask
};
