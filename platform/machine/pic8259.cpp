/*
 * Models one interrupt controller as sets of bits, bit 0 being the most urgent line: SetLine
 * latches requests in irr_, imr_ masks them, and Acknowledge moves the winner to isr_. There it
 * holds back its own and lower lines until an end-of-interrupt command through Write clears it.
 */
#include "pic8259.h"

namespace machine {

Pic8259::Pic8259(std::uint8_t vectorBase, std::uint8_t mask) : imr_(mask), base_(vectorBase) {}

std::uint8_t Pic8259::Read(int a0) {
    if (a0)
        return imr_;
    return readIsr_ ? isr_ : irr_;
}

void Pic8259::Write(int a0, std::uint8_t value) {
    // Accepted in the middle of an initialisation too, which then starts over. lines_ is kept, so
    // a line already high must fall and rise again to make a request.
    if (!a0 && (value & 0x10)) {  // ICW1
        initStep_ = 2;
        needIcw4_ = value & 0x01;
        single_ = value & 0x02;
        imr_ = 0;
        isr_ = 0;
        irr_ = 0;
        readIsr_ = false;
        return;
    }
    if (a0 && initStep_ != 0) {
        switch (initStep_) {
            case 2:
                base_ = value & 0xF8;
                // ICW1 0x11 leads through steps 2, 3, 4 and 0; 0x13 skips step 3.
                initStep_ = single_ ? (needIcw4_ ? 4 : 0) : 3;
                return;
            case 3:
                initStep_ = needIcw4_ ? 4 : 0;
                return;
            default:
                initStep_ = 0;
                return;
        }
    }
    if (a0) {  // OCW1
        imr_ = value;
        return;
    }
    if (value & 0x08) {  // OCW3
        if (value & 0x02)
            readIsr_ = value & 0x01;
        return;
    }
    // OCW2: end of interrupt.
    int cmd = value >> 5;
    if (cmd == 1) {  // non-specific EOI: the highest in-service line
        for (int i = 0; i < 8; ++i)
            if (isr_ & (1 << i)) {
                isr_ &= ~(1 << i);
                break;
            }
    } else if (cmd == 3) {  // specific EOI
        isr_ &= ~(1 << (value & 7));
    }
}

void Pic8259::SetLine(int line, bool level) {
    std::uint8_t bit = 1 << line;
    bool was = lines_ & bit;
    if (level && !was)
        irr_ |= bit;
    if (!level)
        irr_ &= ~bit;  // a request withdrawn before it was served is gone
    lines_ = level ? (lines_ | bit) : (lines_ & ~bit);
}

int Pic8259::Prioritise() const {
    for (int i = 0; i < 8; ++i) {
        std::uint8_t bit = 1 << i;
        if (isr_ & bit)
            return -1;  // a line of this or higher priority is in service
        if ((irr_ & bit) && !(imr_ & bit))
            return i;
    }
    return -1;
}

int Pic8259::Acknowledge() {
    int line = Pending();
    if (line < 0)
        return -1;
    irr_ &= ~(1 << line);
    isr_ |= 1 << line;
    return line;
}

}  // namespace machine
