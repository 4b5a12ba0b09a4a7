// The ORVAN ballot box's two-line, 20-column character display, wired to the first printer
// port: its data lines on the data register (0x378), its enable line on bit 0 of the control
// register (0x37A) and its register select on bit 1. Both control lines are inverted at the
// connector, as the PC's strobe and auto-feed lines are: writing bit 0 as 0 raises the
// enable line, and bit 1 written as 1 selects the instruction register.
//
// The controller is an HD44780 in its usual two-line set-up: display memory 0x00..0x27 for
// line 0 and 0x40..0x67 for line 1, the first 20 positions of each shown. It takes a
// transfer when the enable line falls, with the register select as it was when the line
// rose. Instructions: clear (0x01), home (0x02), entry mode (0x04..0x07), display on/off,
// cursor and blink (0x08..0x0F), cursor or display shift (0x10..0x1F), function set
// (0x20..0x3F), character-generator address (0x40..0x7F; its data is taken and dropped) and
// display address (0x80 | address). It is always ready: there is no busy time to wait for.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine.h"

namespace machine {

class PrinterPortLcd : public IoDevice {
  public:
    static constexpr std::uint16_t kBase = 0x378;
    static constexpr int kColumns = 20;

    // Maps itself at base (data) and base + 2 (control).
    explicit PrinterPortLcd(Machine& machine, std::uint16_t base = kBase);
    ~PrinterPortLcd() override;
    PrinterPortLcd(const PrinterPortLcd&) = delete;
    PrinterPortLcd& operator=(const PrinterPortLcd&) = delete;

    // The 20 characters line 0 or 1 shows (whatever the display's on/off state).
    std::string Line(int line) const;
    bool displayOn() const { return displayOn_; }
    bool cursorOn() const { return cursorOn_; }
    bool blinkOn() const { return blinkOn_; }
    // The display address the next character goes to.
    int address() const { return address_; }

    // Every transfer the controller took, in order, while recording is on (tests).
    struct Transfer {
        bool command;
        std::uint8_t byte;
        bool operator==(const Transfer&) const = default;
    };
    void Record(bool on) { record_ = on; }
    const std::vector<Transfer>& transfers() const { return transfers_; }
    void ClearTransfers() { transfers_.clear(); }

    // Called after each transfer (a person's panel).
    void SetObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    std::uint8_t Read(std::uint16_t port) override;
    void Write(std::uint16_t port, std::uint8_t value) override;

  private:
    void Take(bool command, std::uint8_t byte);
    void Instruction(std::uint8_t byte);
    void Character(std::uint8_t byte);
    void Step(int direction);

    Machine& machine_;
    std::uint16_t base_;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0x0B;  // the strobe, auto-feed and select-in lines idle
    bool enable_ = false;
    bool selectInstruction_ = true;
    std::array<std::uint8_t, 0x80> ram_{};
    int address_ = 0;
    bool increment_ = true;
    bool shiftOnWrite_ = false;
    int shift_ = 0;  // display shift, 0..39
    bool displayOn_ = false;
    bool cursorOn_ = false;
    bool blinkOn_ = false;
    bool characterGenerator_ = false;
    bool record_ = false;
    std::vector<Transfer> transfers_;
    std::function<void()> observer_;
};

}  // namespace machine
