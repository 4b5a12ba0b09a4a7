/*
 * Reads the BIOS tick count and measures spans from it, adding one day when the count has wrapped.
 */
#include "utt.h"

#include "pc.h"

std::uint32_t utt_get() {
    unsigned flags = dos::pushf();
    dos::disable();
    std::uint32_t ticks = dos::peekl(0x40, 0x6C);
    dos::popf(flags);
    return ticks;
}

std::uint32_t utt_elapsed(std::uint32_t start) {
    std::uint32_t now = utt_get();
    if (now < start)
        now += UTT_TICKS_PER_DAY;
    return now - start;
}
