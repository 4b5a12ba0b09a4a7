// The printer on the first printer port (LPT1, 0x378), and the BIOS services that reach it:
// INT 17h (print a character, initialise, status) and INT 05h (print the screen).
//
// The port: the data register (base) latches and reads back; the status register (base + 1)
// shows the printer's state; the control register (base + 2) latches, and a pulse of its
// strobe bit (bit 0 written 1, then 0) hands the data byte to a printer that is ready.
//
//   state     status register   INT 17h status (AH)
//   ready     0xDF              0x90  selected, not busy
//   busy      0x5F              0x10  selected, busy
//   offline   0xC7              0x88  not selected, I/O error
//   paperout  0xF7              0xB8  paper out, I/O error
//
// INT 17h reads and writes the port the BIOS data area gives for printer DX (0040:0008), so
// whatever device sits on that port answers. What the printer takes goes to its spool file,
// and INT 05h writes a PNG picture of the screen (the frame in graphics mode, the text screen
// otherwise) into the spool directory as "print-NNNN.png" when the printer is ready, leaving
// 0 in the print-screen status byte (0050:0000), or 0xFF when it could not print. Nothing
// prints on the host (dos printer.h).
#pragma once

#include <cstdint>
#include <string>

#include "machine.h"
#include "registers.h"

namespace machine {

class ParallelPrinter : public IoDevice {
  public:
    enum class State { Ready, Busy, Offline, PaperOut };
    static constexpr std::uint16_t kLpt1 = 0x378;

    explicit ParallelPrinter(Machine& machine, std::uint16_t base = kLpt1);
    ~ParallelPrinter() override;
    ParallelPrinter(const ParallelPrinter&) = delete;
    ParallelPrinter& operator=(const ParallelPrinter&) = delete;

    State state() const { return state_; }
    void SetState(State state) { state_ = state; }
    // Takes the printer off its port (no printer: the port reads 0xFF).
    void Remove();

    // INT 17h and INT 05h.
    static void PrinterService(Machine& machine, Registers& r);
    static void PrintScreen(Machine& machine);

    std::uint8_t Read(std::uint16_t port) override;
    void Write(std::uint16_t port, std::uint8_t value) override;

  private:
    void Take(std::uint8_t byte);

    Machine& machine_;
    std::uint16_t base_;
    State state_ = State::Ready;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0x0C;
};

// A printer state from its setting's text: "ready", "busy", "offline", "paperout"; false for
// any other.
bool ParsePrinterState(const std::string& text, ParallelPrinter::State* state);

}  // namespace machine
