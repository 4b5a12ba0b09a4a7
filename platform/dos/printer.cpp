/*
 * Finds the spool file through the environment and recognises the DOS names that stand for the
 * printer. PrinterSpoolFile takes its directory from SpoolDirectory, and nothing is cached, so a
 * changed variable counts from the next call.
 */
#include "printer.h"

#include <strings.h>

#include <cstdlib>
#include <filesystem>

namespace dos {

std::string SpoolDirectory() {
    const char* spool = std::getenv("MACHINE_SPOOL");
    if (spool != nullptr && *spool != '\0') {
        return spool;
    }
    const char* station = std::getenv("STATION_DIR");
    return std::string(station != nullptr && *station != '\0' ? station : "station") + "/spool";
}

std::string PrinterSpoolFile() {
    const std::string dir = SpoolDirectory();
    // With an error code the call reports failure without throwing, and the path is returned
    // whether or not the directory could be made.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir + "/printer.out";
}

bool IsPrinterDevice(std::string_view path) {
    std::string_view name = path;
    // The closing colon goes first: the search below would otherwise stop at it and leave "LPT1:"
    // with an empty name.
    if (!name.empty() && name.back() == ':') {
        name.remove_suffix(1);
    }
    if (std::size_t cut = name.find_last_of("\\/:"); cut != std::string_view::npos) {
        name = name.substr(cut + 1);
    }
    if (std::size_t dot = name.find('.'); dot != std::string_view::npos) {
        name = name.substr(0, dot);
    }
    const std::string base(name);
    for (const char* device : {"PRN", "LPT1", "LPT2", "LPT3"}) {
        if (strcasecmp(base.c_str(), device) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace dos
