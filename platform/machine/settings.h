// The machine a program runs on, built from environment settings.
//
//   MACHINE_CLOCK        "real" (default): the machine keeps host time and a waiting program
//                        sleeps; "virtual": machine time moves only with the program
//   MACHINE_TIME         DOS date and time at start, "YYYY-MM-DD HH:MM:SS" (default: the
//                        host's local time in real mode, 2000-01-03 08:00:00 in virtual mode)
//   MACHINE_COM_TIMEOUT  milliseconds the BIOS serial services wait for the line (100)
//   MACHINE_KEYBOARD     "terminal": a person types on the terminal; "attached": a keyboard
//                        nobody types on (tests, windows feed it); "none": no keyboard.
//                        Default: terminal when standard input is a terminal in real mode.
//   MACHINE_COM1, MACHINE_COM2
//                        what is plugged into the port: "none" (default), "tessario:NAME"
//                        or "orvan:NAME" with options, or "tty:DEVICE" (a host serial port;
//                        ",lines" takes CTS and DSR as on)
//   MACHINE_ORVAN        the ORVAN family's own devices: "box" (the ballot box: port 0x3E0,
//                        the display on the printer port, the reader link at 0x3E8), "terminal"
//                        (the voting terminal: the reader link at 0x300) or "none" (default)
//   MACHINE_LINK         what is plugged into the reader link: "none" (default) or
//                        "orvan:NAME" with options
//   MACHINE_LEDBOARD     where the ballot box's serial LED board listens: "com1" (default with
//                        the box), "com2" or "none"
//   MACHINE_PANEL        "on": print the box's display, lamp, relay, power and LED board, and
//                        the alarm box's lines and switch, when they change; "off"; default:
//                        on when standard error is a terminal
//   MACHINE_ALARM        the voting machine's alarm box (device_settings.cpp)
//   STATION_DIR          the station directory (default "station"); the cards of reader
//                        NAME are under STATION_DIR/readers/NAME
//   MACHINE_BIOS         the ROM texts the boards carry (rom.h), comma-separated: "terminal1"
//                        or "terminal2" ("Voting Terminal" at C000:0087 or C000:00DF), "1.0.1"
//                        or "2.0.0" (the ORVAN board whose BIOS version is at FE9D:0022 or
//                        C7FC:0019); "file=PATH[@SSSS:OOOO]" a ROM image; "none" (default)
//   MACHINE_FLASH        "none" (default), "28F010" or "28F020": a flash EPROM in the memory
//                        window (segment 0xC000, or 0xD000 on board 2), with options
//   MACHINE_SCRIPT       a file of a person's actions (script.h), run on the machine's clock
//
// Options of the flash EPROM, after its chip name, comma-separated:
//   file=PATH           its backing file (default STATION_DIR/eprom.bin)
//   window=C000|D000    the window's segment, in place of the board's
//   stuck=ADDRESS       this byte (decimal) never takes a programmed value
//   slow=ADDRESS:N      this byte needs N program pulses in a row
//   erase-fails         erase pulses change nothing
//   program-pulses=N    pulses a byte needs before it takes its value (1)
//   erase-pulses=N      erase pulses the chip needs (1)
//
// Options of an emulated TESSARIO reader, after its name, comma-separated:
//   protocol=N  protocol level it reports (2: it writes cards)
//   nak=N       answers the first N command frames with NAK
//   damaged=N   the first N replies have a wrong BCC
//   silent      answers nothing
//   garbage     answers every frame with noise
//   late=MS     every reply comes MS milliseconds late
//   bcc0        every reply is built so that its BCC is 0
//
// Options of an emulated ORVAN reader:
//   jam=N       the first N card reads jam the reader until it is unblocked
//   silent      hears and says nothing
//   noreply     takes commands but never answers
//   late=MS     every answer comes MS milliseconds late
#pragma once

#include <memory>
#include <string>

#include "machine.h"
#include "serial_peer.h"

namespace machine {

MachineConfig ConfigFromEnvironment();
std::unique_ptr<Machine> BuildMachineFromEnvironment();

// A serial peer from a device text as in MACHINE_COMn; nullptr with *error set when the text
// is wrong or the device cannot be opened, nullptr with an empty error for "none".
std::unique_ptr<SerialPeer> MakeSerialPeer(Machine& machine, const std::string& setting,
                                           std::string* error);

// Fits the ROM texts and the flash EPROM that MACHINE_BIOS and MACHINE_FLASH ask for;
// an empty string, or the reason the settings are wrong.
std::string FitFlashFromEnvironment(Machine& machine);
// The reader on the ORVAN reader link from a device text as in MACHINE_LINK; nullptr as above.
std::unique_ptr<SerialPeer> MakeLinkPeer(const std::string& setting, std::string* error);

std::string StationDirectory();
std::string ReaderDirectory(const std::string& name);

}  // namespace machine
