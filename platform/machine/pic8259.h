// The two cascaded 8259A interrupt controllers of a PC/AT.
//
// Edge-triggered, fixed priority, slave on line 2 of the master. The program sees them
// through ports 0x20/0x21 and 0xA0/0xA1: masks (OCW1), end of interrupt (OCW2), the
// request and in-service registers (OCW3), and the initialisation words.
#pragma once

#include <cstdint>

namespace machine {

class Pic8259 {
  public:
    explicit Pic8259(std::uint8_t vectorBase, std::uint8_t mask);

    std::uint8_t Read(int a0);
    void Write(int a0, std::uint8_t value);

    // A device's interrupt line: a rising edge latches the request.
    void SetLine(int line, bool level);
    bool Line(int line) const { return (lines_ >> line) & 1; }

    // The line that would be acknowledged next, or -1.
    int Pending() const { return (irr_ & ~imr_) == 0 ? -1 : Prioritise(); }
    // Acknowledges the pending line: request to in-service; returns the line.
    int Acknowledge();

    std::uint8_t irr() const { return irr_; }
    std::uint8_t isr() const { return isr_; }
    std::uint8_t imr() const { return imr_; }
    std::uint8_t vectorBase() const { return base_; }

  private:
    int Prioritise() const;
    std::uint8_t irr_ = 0;
    std::uint8_t isr_ = 0;
    std::uint8_t imr_;
    std::uint8_t lines_ = 0;
    std::uint8_t base_;
    bool readIsr_ = false;
    int initStep_ = 0;  // 0: operating; 2..4: expecting ICW2..ICW4
    bool needIcw4_ = false;
    bool single_ = false;
};

}  // namespace machine
