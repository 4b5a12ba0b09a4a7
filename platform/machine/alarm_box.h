// The voting machine's alarm box: two output lines the program drives and one input line,
// the voting-enabled switch, which a person (or a script) works. Two connections:
//
//   ORVAN voting terminal: its I/O register at port 0x308. Bits 0 and 1 drive output lines 1
//   and 2 (1 = active), bit 4 reads the input (1 = active); the other bits read back what
//   was last written. At power-on every bit written is 0.
//   TESSARIO: a printer port (0x3BC, 0x378 or 0x278). Data bits 0 and 1 drive output lines 1
//   and 2 (0 = active) and read back; status bit 3 (port + 1) reads the input (0 = active),
//   the other status bits read as a printer that is there and not busy (0xD7); the control
//   register (port + 2) is a latch. At power-on the data register holds 0xFF (lines off).
//
// The box answers a program's probe only through these registers. A person sees the lines on
// the panel (standard error) or in the window's title; a test reads line1(), line2().
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine.h"

namespace machine {

class AlarmBox : public IoDevice {
  public:
    enum class Kind { OrvanTerminal, PrinterPort };
    static constexpr std::uint16_t kOrvanPort = 0x308;

    // Maps itself at port (the printer port's data register for PrinterPort).
    AlarmBox(Machine& machine, Kind kind, std::uint16_t port, bool inputActive = true);
    ~AlarmBox() override;
    AlarmBox(const AlarmBox&) = delete;
    AlarmBox& operator=(const AlarmBox&) = delete;

    Kind kind() const { return kind_; }
    std::uint16_t port() const { return port_; }

    // The output lines, true while active.
    bool line1() const;
    bool line2() const;
    // The voting-enabled input.
    bool input() const { return input_; }
    void SetInput(bool active);

    // "alarm box: line 1 on, line 2 off, voting enabled"
    std::string Text() const;
    // Called after every change of a line or of the input.
    void AddObserver(std::function<void()> observer) { observers_.push_back(std::move(observer)); }
    // Prints Text() to out whenever it changes (null: stops).
    void ShowPanel(std::FILE* out);

    std::uint8_t Read(std::uint16_t port) override;
    void Write(std::uint16_t port, std::uint8_t value) override;

  private:
    void Changed();

    Machine& machine_;
    Kind kind_;
    std::uint16_t port_;
    bool input_;
    std::uint8_t latch_;           // the register written (ORVAN) or the data register
    std::uint8_t control_ = 0x0C;  // printer port control, as the BIOS leaves it
    std::vector<std::function<void()>> observers_;
    std::FILE* panel_ = nullptr;
    std::string shown_;
};

// An alarm box from a device text: "orvan" (port 0x308) or "tessario[:PORT]" (PORT 3BC, 378
// or 278; default 378), with the option ",input=on|off" (the switch at start; on). Null with
// *error set when the text is wrong, null with an empty error for "none" or "".
std::unique_ptr<AlarmBox> MakeAlarmBox(Machine& machine, const std::string& setting,
                                       std::string* error);

// The key a person types on the terminal to work the voting-enabled switch ('v'); true when
// the key was that one.
inline constexpr char kAlarmSwitchKey = 'v';
bool AlarmSwitchKey(AlarmBox& box, char key);

}  // namespace machine
