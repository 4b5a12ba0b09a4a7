/*
 * Takes over one interrupt line: ui_init swaps the vector and clears the line's mask bit with
 * interrupts off, and the record keeps what ui_exit needs to undo both.
 */
#include "ui.h"

using dos::inportb;
using dos::outportb;

namespace {

unsigned MaskPort(int irq) {
    return irq < 8 ? 0x21 : 0xA1;
}

std::uint8_t MaskBit(int irq) {
    return static_cast<std::uint8_t>(1 << (irq & 7));
}

}  // namespace

int ui_init(int irq, dos::InterruptHandler handler, ui_irq* record) {
    *record = {-1, 0, nullptr, 0};
    if (irq < 0 || irq > 15)
        return -1;
    // IRQ 3 gives vector 0x0B, IRQ 10 gives 0x72.
    record->vector = static_cast<std::uint16_t>(irq < 8 ? irq + 8 : irq + 0x68);
    unsigned flags = dos::pushf();
    dos::disable();
    record->previous = dos::getvect(record->vector);
    dos::setvect(record->vector, handler);
    std::uint8_t mask = inportb(MaskPort(irq));
    // Has to be read before the unmasking below, or ui_exit could not tell whether to mask the
    // line again.
    record->wasEnabled = !(mask & MaskBit(irq));
    outportb(MaskPort(irq), mask & ~MaskBit(irq));
    if (irq >= 8)
        outportb(0x21, inportb(0x21) & ~0x04);
    record->irq = static_cast<std::int16_t>(irq);
    dos::popf(flags);
    return 0;
}

void ui_exit(ui_irq* record) {
    if (record->irq == -1)
        return;
    unsigned flags = dos::pushf();
    dos::disable();
    dos::setvect(record->vector, record->previous);
    if (!record->wasEnabled)
        outportb(MaskPort(record->irq), inportb(MaskPort(record->irq)) | MaskBit(record->irq));
    // A second ui_exit on the same record now returns at once.
    record->irq = -1;
    dos::popf(flags);
}

void ui_eoi(const ui_irq* record) {
    if (record->irq >= 8)
        outportb(0xA0, 0x20);
    outportb(0x20, 0x20);
}
