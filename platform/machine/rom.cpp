/*
 * Turns the ROM setting into bytes in the machine's memory: FitRom splits it at commas and loads
 * the parts in order, each either a known text from kRomTexts or an image file through LoadImage.
 * The first wrong part ends the work with a message; the parts before it have been loaded by then.
 */
#include "rom.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace machine {

namespace {

// "SSSS:OOOO" in hex; false when it is not.
bool ParseAddress(const std::string& s, std::uint32_t* linear) {
    unsigned segment = 0;
    unsigned offset = 0;
    char tail = 0;
    // The %c catches trailing characters: "C000:0087x" converts three items and is refused, while
    // "C000:0087" gives 0xC0087.
    if (std::sscanf(s.c_str(), "%x:%x%c", &segment, &offset, &tail) != 2 || segment > 0xFFFF ||
        offset > 0xFFFF) {
        return false;
    }
    *linear = (segment << 4) + offset;
    // FFFF:0010 would be 0x100000, the first address past 1 MB, and is refused.
    return *linear < 0x100000;
}

std::string LoadImage(Machine& machine, const std::string& value) {
    std::string path = value;
    std::uint32_t linear = 0xC0000;
    // The last @ divides path from address, so a path that itself holds one needs an address after
    // it.
    if (std::size_t at = value.rfind('@'); at != std::string::npos) {
        path = value.substr(0, at);
        if (!ParseAddress(value.substr(at + 1), &linear)) {
            return "MACHINE_BIOS: file=PATH@SSSS:OOOO wants a hexadecimal address";
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) {
        return "MACHINE_BIOS: cannot read the ROM image " + path;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An image running past 1 MB is cut there: from F000:0000 at most 0x10000 bytes are loaded.
    if (bytes.size() > 0x100000 - linear) {
        bytes.resize(0x100000 - linear);
    }
    machine.LoadRom(linear, bytes);
    return std::string();
}

}  // namespace

std::string FitRom(Machine& machine, const std::string& setting, unsigned* flashSegment) {
    if (setting.empty() || setting == "none") {
        return std::string();
    }
    bool board = false;
    std::stringstream parts(setting);
    for (std::string part; std::getline(parts, part, ',');) {
        if (part.rfind("file=", 0) == 0) {
            if (std::string error = LoadImage(machine, part.substr(5)); !error.empty()) {
                return error;
            }
            continue;
        }
        const RomText* found = nullptr;
        for (const RomText& rom : kRomTexts) {
            if (part == rom.name) {
                found = &rom;
            }
        }
        if (found == nullptr) {
            return "MACHINE_BIOS names ROM texts (\"terminal1\", \"terminal2\", \"1.0.1\", "
                   "\"2.0.0\") and images (\"file=PATH[@SSSS:OOOO]\"), or is \"none\"; not \"" +
                   part + "\".";
        }
        machine.LoadRom((found->segment << 4) + found->offset, found->text);
        // Only the first part with a flash window sets it: "terminal1,1.0.1,2.0.0" takes that of
        // 1.0.1.
        if (!board && found->flashSegment != 0) {
            board = true;
            *flashSegment = found->flashSegment;
        }
    }
    return std::string();
}

}  // namespace machine
