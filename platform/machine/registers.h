// The CPU registers a software interrupt passes to the BIOS or a resident driver, and takes
// back: the services of the machine's devices work on these.
#pragma once

#include <cstdint>

namespace machine {

struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
    bool carry = false;
    bool zero = false;

    std::uint8_t ah() const { return High(ax); }
    std::uint8_t al() const { return Low(ax); }
    std::uint8_t bh() const { return High(bx); }
    std::uint8_t bl() const { return Low(bx); }
    std::uint8_t ch() const { return High(cx); }
    std::uint8_t cl() const { return Low(cx); }
    std::uint8_t dh() const { return High(dx); }
    std::uint8_t dl() const { return Low(dx); }
    void SetAh(std::uint8_t v) { ax = Join(v, al()); }
    void SetAl(std::uint8_t v) { ax = Join(ah(), v); }
    void SetDh(std::uint8_t v) { dx = Join(v, dl()); }
    void SetDl(std::uint8_t v) { dx = Join(dh(), v); }

    static std::uint8_t High(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
    static std::uint8_t Low(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
    static std::uint16_t Join(std::uint8_t high, std::uint8_t low) {
        return static_cast<std::uint16_t>((high << 8) | low);
    }
};

}  // namespace machine
