/*
 * Turns writes to two printer-port registers into the state of a character display. Write watches
 * the enable line and hands each finished transfer to Take, which logs it if asked, runs it as an
 * instruction or a character, and then calls the observer. Both kinds share address_ and shift_,
 * which are kept in range so that they can index ram_ directly.
 */
#include "printer_lcd.h"

namespace machine {

namespace {
constexpr int kLineLength = 40;  // display memory positions of one line
}

PrinterPortLcd::PrinterPortLcd(Machine& machine, std::uint16_t base)
    : machine_(machine), base_(base) {
    ram_.fill(' ');
    machine_.Map(base_, 1, this);
    machine_.Map(base_ + 2, 1, this);
}

PrinterPortLcd::~PrinterPortLcd() {
    machine_.Unmap(this);
}

std::string PrinterPortLcd::Line(int line) const {
    std::string text;
    int start = line ? 0x40 : 0x00;
    // The window wraps within its own line: with shift_ at 30, column 15 shows position 5.
    for (int i = 0; i < kColumns; ++i)
        text += static_cast<char>(ram_[start + (shift_ + i) % kLineLength]);
    return text;
}

std::uint8_t PrinterPortLcd::Read(std::uint16_t port) {
    if (port == base_)
        return data_;
    return static_cast<std::uint8_t>(0xE0 | (control_ & 0x1F));
}

void PrinterPortLcd::Write(std::uint16_t port, std::uint8_t value) {
    if (port == base_) {
        data_ = value;
        return;
    }
    control_ = value;
    bool enable = !(value & 0x01);
    // The register select is latched only on the rise, so a control write that drops enable may
    // change bit 1 without effect.
    if (enable && !enable_)
        selectInstruction_ = value & 0x02;
    bool falling = enable_ && !enable;
    enable_ = enable;
    if (falling)
        Take(selectInstruction_, data_);
}

void PrinterPortLcd::Take(bool command, std::uint8_t byte) {
    if (record_)
        transfers_.push_back({command, byte});
    if (command)
        Instruction(byte);
    else
        Character(byte);
    if (observer_)
        observer_();
}

void PrinterPortLcd::Step(int direction) {
    // Line 0 runs on into line 1 and line 1 back into line 0.
    int line = address_ >= 0x40 ? 0x40 : 0x00;
    int pos = address_ - line + direction;
    if (pos >= kLineLength) {
        line ^= 0x40;
        pos = 0;
    } else if (pos < 0) {
        line ^= 0x40;
        pos = kLineLength - 1;
    }
    address_ = line + pos;
}

void PrinterPortLcd::Instruction(std::uint8_t byte) {
    // The highest set bit names the instruction, so the tests must run from bit 7 down.
    if (byte & 0x80) {
        int a = byte & 0x7F;
        // Addresses in the gaps are moved to the start of the next line: 0x30 becomes 0x40, and
        // 0x70 becomes 0.
        if (a >= kLineLength && a < 0x40)
            a = 0x40;
        else if (a >= 0x40 + kLineLength)
            a = 0x00;
        address_ = a;
        characterGenerator_ = false;
    } else if (byte & 0x40) {
        characterGenerator_ = true;
    } else if (byte & 0x20) {
        // Function set: the display is used in its eight-bit, two-line mode only.
    } else if (byte & 0x10) {
        int direction = (byte & 0x04) ? 1 : -1;
        // Moving the text right moves the window left, hence the minus; adding kLineLength turns
        // -1 into 39.
        if (byte & 0x08)
            shift_ = (shift_ - direction + kLineLength) % kLineLength;
        else
            Step(direction);
    } else if (byte & 0x08) {
        displayOn_ = byte & 0x04;
        cursorOn_ = byte & 0x02;
        blinkOn_ = byte & 0x01;
    } else if (byte & 0x04) {
        increment_ = byte & 0x02;
        shiftOnWrite_ = byte & 0x01;
    } else if (byte & 0x02) {
        address_ = 0;
        shift_ = 0;
        characterGenerator_ = false;
    } else if (byte & 0x01) {
        ram_.fill(' ');
        address_ = 0;
        shift_ = 0;
        increment_ = true;
        characterGenerator_ = false;
    }
}

void PrinterPortLcd::Character(std::uint8_t byte) {
    if (characterGenerator_)
        return;
    ram_[address_] = byte;
    int direction = increment_ ? 1 : -1;
    Step(direction);
    if (shiftOnWrite_)
        shift_ = (shift_ + direction + kLineLength) % kLineLength;
}

}  // namespace machine
