// Hooking and releasing an interrupt line (module UI).
#pragma once

#include <cstdint>

#include "pc.h"

struct ui_irq {
    std::int16_t irq;                // -1: nothing hooked
    std::uint16_t vector;            // interrupt vector number
    dos::InterruptHandler previous;  // the handler found at the vector
    std::uint16_t wasEnabled;        // 1: the line was already unmasked before hooking
};

// Installs the handler on the line's vector (8 + IRQ for 0..7, 0x68 + IRQ for 8..15) and
// unmasks the line (for 8..15 also the master's cascade line 2). 0, or -1 for an IRQ outside
// 0..15, which leaves the record's IRQ at -1.
int ui_init(int irq, dos::InterruptHandler handler, ui_irq* record);
// Puts the previous handler back and masks the line again unless it was unmasked before.
void ui_exit(ui_irq* record);
// Non-specific end of interrupt: to the slave for IRQ 8 and above, then to the master.
void ui_eoi(const ui_irq* record);
