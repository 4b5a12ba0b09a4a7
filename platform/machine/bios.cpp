#include "bios.h"

#include "bios_data_area.h"
#include "machine.h"
#include "uart8250.h"

namespace machine {

void Bios::PowerOn() {
    int fitted = 0;
    for (int i = 0; i < 4; ++i) {
        Uart8250* uart = m_.Com(i);
        m_.PokeWord(bda::kComBases + 2 * i, uart ? uart->base() : 0);
        if (uart)
            ++fitted;
        m_.PokeByte(bda::kComTimeouts + i, 1);
    }
    m_.PokeWord(bda::kLptBases, 0x378);
    m_.PokeWord(bda::kEquipment,
                static_cast<std::uint16_t>(bda::kEquipmentDiskettes | bda::kEquipmentColour80 |
                                           (fitted << bda::kEquipmentComShift) |
                                           (1 << bda::kEquipmentLptShift)));
    // The key buffer: 16 words from 0040:001E, empty.
    m_.PokeWord(bda::kKeyHead, 0x1E);
    m_.PokeWord(bda::kKeyTail, 0x1E);
    m_.PokeWord(bda::kKeyBufferStart, 0x1E);
    m_.PokeWord(bda::kKeyBufferEnd, 0x3E);

    for (int v = 0x08; v < 0x10; ++v)
        m_.SetVector(v, UnclaimedInterrupt);
    for (int v = 0x70; v < 0x78; ++v)
        m_.SetVector(v, UnclaimedInterrupt);
    m_.SetVector(0x09, KeyboardInterrupt);
}

void Bios::UnclaimedInterrupt() {
    Machine& m = Machine::Get();
    if (m.pic(1).isr())
        m.Out(0xA0, 0x20);
    m.Out(0x20, 0x20);
}

}  // namespace machine
