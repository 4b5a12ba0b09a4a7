// Where the station's printer output goes: its spool directory. Nothing prints on the host
// and no command is ever run for printing: the printer's bytes and printed screens are files.
//
//   MACHINE_SPOOL   the spool directory (default STATION_DIR/spool)
//
// The DOS device names of the printer ("PRN", "LPT1" to "LPT3", with or without a ':' or an
// extension, in any directory) open the spool file "printer.out" there, for appending: what
// the printer has received, in order.
#pragma once

#include <string>
#include <string_view>

namespace dos {

std::string SpoolDirectory();
// The host path of the printer's spool file; the directory is made when missing.
std::string PrinterSpoolFile();
// True when the path names the printer device.
bool IsPrinterDevice(std::string_view path);

}  // namespace dos
