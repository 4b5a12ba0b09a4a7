/*
 * Carries a character from a program to the spool file by way of emulated port registers.
 * PrinterService works the port as a BIOS would, through the machine's In and Out, at the address
 * the BIOS data area gives. When that address is this device's, its Write sees the strobe pulse
 * and passes the latched byte to Take, which appends it to the file. PrintScreen goes through the
 * same status service first, but then writes a picture and bypasses the port.
 */
#include "parallel_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bios_data_area.h"
#include "graphics_host.h"
#include "printer.h"

namespace machine {

namespace {

using bda::kLptBases;
constexpr std::uint32_t kPrintScreenStatus = bda::kPrintScreen;
// How long the BIOS holds the strobe and waits for a busy printer, in machine time.
constexpr Micros kStrobe = 5;

// Bit 7 is high when the printer is not busy and bit 3 is low on an error, so Busy differs from
// Ready in bit 7 alone.
std::uint8_t StatusRegister(ParallelPrinter::State state) {
    switch (state) {
        case ParallelPrinter::State::Ready:
            return 0xDF;
        case ParallelPrinter::State::Busy:
            return 0x5F;
        case ParallelPrinter::State::Offline:
            return 0xC7;
        case ParallelPrinter::State::PaperOut:
            return 0xF7;
    }
    return 0xFF;
}

// The BIOS's printer status from the status register: its low three bits dropped, the
// acknowledge and error lines turned the right way up.
std::uint8_t BiosStatus(std::uint8_t status) {
    // Ready: 0xDF & 0xF8 is 0xD8, and 0xD8 ^ 0x48 gives 0x90. Offline: 0xC7 becomes 0xC0, then
    // 0x88.
    return static_cast<std::uint8_t>((status & 0xF8) ^ 0x48);
}

// Bit 7 alone is not enough, since offline (0x88) has it too; 0x29 also rules out paper out, I/O
// error and time-out. An empty port reads 0xFF, which becomes 0xB0 and fails on the paper bit.
bool Ready(std::uint8_t biosStatus) {
    return (biosStatus & 0x80) != 0 && (biosStatus & 0x29) == 0;
}

}  // namespace

ParallelPrinter::ParallelPrinter(Machine& machine, std::uint16_t base)
    : machine_(machine), base_(base) {
    machine_.Map(base_, 3, this);
}

ParallelPrinter::~ParallelPrinter() {
    machine_.Unmap(this);
}

void ParallelPrinter::Remove() {
    machine_.Unmap(this);
}

std::uint8_t ParallelPrinter::Read(std::uint16_t port) {
    switch (port - base_) {
        case 0:
            return data_;
        case 1:
            return StatusRegister(state_);
        default:
            return static_cast<std::uint8_t>(0xE0 | control_);
    }
}

void ParallelPrinter::Write(std::uint16_t port, std::uint8_t value) {
    if (port == base_) {
        data_ = value;
    } else if (port == base_ + 2) {
        // Compares the old latch with the new value, so it must come before control_ is
        // overwritten. A byte strobed while the printer is not ready is dropped.
        const bool strobeEnds = (control_ & 0x01) != 0 && (value & 0x01) == 0;
        control_ = value & 0x1F;
        if (strobeEnds && state_ == State::Ready) {
            Take(data_);
        }
    }
}

void ParallelPrinter::Take(std::uint8_t byte) {
    const std::string file = dos::PrinterSpoolFile();
    // Opened and closed for each byte, always appending; if the open fails, the byte is dropped
    // and the printer's state does not change.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    ::close(fd);
}

void ParallelPrinter::PrinterService(Machine& machine, Registers& r) {
    if (r.dx > 2) {
        return;
    }
    // The table holds one 16-bit port address per printer; 0 means none is fitted, and AH is then
    // left as the caller set it.
    const std::uint16_t base = machine.PeekWord(kLptBases + 2 * r.dx);
    if (base == 0) {
        return;
    }
    switch (r.ah()) {
        case 0x00:  // print the character in AL
            if (Ready(BiosStatus(machine.In(base + 1)))) {
                machine.Out(base, r.al());
                const std::uint8_t control = machine.In(base + 2);
                machine.Out(base + 2, static_cast<std::uint8_t>(control | 0x01));
                machine.SafePoint(kStrobe);
                // Clearing bit 0 is what makes the device take the byte, so the data must already
                // be on the port.
                machine.Out(base + 2, static_cast<std::uint8_t>(control & ~0x01));
                r.SetAh(BiosStatus(machine.In(base + 1)));
            } else {
                // Bit 0 reports a time-out: a busy printer answers 0x10 | 0x01 = 0x11.
                r.SetAh(static_cast<std::uint8_t>(BiosStatus(machine.In(base + 1)) | 0x01));
            }
            break;
        case 0x01:  // initialise: a pulse on the init line, then the status
            machine.Out(base + 2, 0x08);
            machine.SafePoint(kStrobe);
            machine.Out(base + 2, 0x0C);
            r.SetAh(BiosStatus(machine.In(base + 1)));
            break;
        case 0x02:
            r.SetAh(BiosStatus(machine.In(base + 1)));
            break;
        default:
            break;
    }
}

void ParallelPrinter::PrintScreen(Machine& machine) {
    machine.PokeByte(kPrintScreenStatus, 1);  // printing
    Registers status;
    status.SetAh(0x02);
    // If no port is found, AH stays 0x02, whose bit 7 is clear, so that counts as not ready.
    PrinterService(machine, status);
    if (!Ready(status.ah())) {
        machine.PokeByte(kPrintScreenStatus, 0xFF);
        return;
    }
    const std::string dir = dos::SpoolDirectory();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Takes the lowest free number, so a gap left by a deleted picture is filled first. With all
    // 9999 in use, the status ends as 0xFF.
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/print-%04d.png", n);
        const std::string path = dir + name;
        if (!std::filesystem::exists(path, ec)) {
            machine.PokeByte(kPrintScreenStatus, graphics::WritePng(path) == 0 ? 0 : 0xFF);
            return;
        }
    }
    machine.PokeByte(kPrintScreenStatus, 0xFF);
}

bool ParsePrinterState(const std::string& text, ParallelPrinter::State* state) {
    if (text == "ready") {
        *state = ParallelPrinter::State::Ready;
    } else if (text == "busy") {
        *state = ParallelPrinter::State::Busy;
    } else if (text == "offline") {
        *state = ParallelPrinter::State::Offline;
    } else if (text == "paperout") {
        *state = ParallelPrinter::State::PaperOut;
    } else {
        return false;
    }
    return true;
}

}  // namespace machine
