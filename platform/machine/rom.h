// The texts in a station PC's ROM by which programs tell the boards apart, and ROM images.
//
// The ORVAN voting terminals' video BIOS carries "Voting Terminal" at C000:0087 (board 1) or
// C000:00DF (board 2); the ORVAN ballot boxes' BIOS carries its version, "Version 1.0.1" at
// FE9D:0022 (board 1, flash window at 0xC000) or "Version 2.0.0" at C7FC:0019 (board 2,
// flash window at 0xD000). A machine gets the texts its setting names, or the bytes of an
// image file: never the host's own memory.
#pragma once

#include <string>

#include "flash.h"
#include "machine.h"

namespace machine {

struct RomText {
    const char* name;  // as MACHINE_BIOS names it
    const char* text;
    unsigned segment, offset;
    unsigned flashSegment;  // the board's flash window; 0 for a board without one
};
inline constexpr RomText kRomTexts[] = {
    {"terminal1", "Voting Terminal", 0xC000, 0x0087, 0},
    {"terminal2", "Voting Terminal", 0xC000, 0x00DF, 0},
    {"1.0.1", kBiosVersion1.text, kBiosVersion1.segment, kBiosVersion1.offset,
     kBiosVersion1.flashSegment},
    {"2.0.0", kBiosVersion2.text, kBiosVersion2.segment, kBiosVersion2.offset,
     kBiosVersion2.flashSegment},
};

// Fits the ROM a setting describes: "none", or a comma-separated list of ROM text names and
// images "file=PATH" (its bytes from C000:0000) or "file=PATH@SSSS:OOOO" (from there, hex).
// Sets *flashSegment to the flash window of the first board named, leaves it otherwise. An
// empty string, or the reason the setting is wrong.
std::string FitRom(Machine& machine, const std::string& setting, unsigned* flashSegment);

}  // namespace machine
