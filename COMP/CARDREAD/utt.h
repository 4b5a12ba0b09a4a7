// The BIOS tick counter (module UTT): about 18.2 ticks a second, back to 0 at midnight after
// 0x1800B0 ticks.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t UTT_TICKS_PER_DAY = 0x1800B0;

// The tick count at 0040:006C, read with interrupts off.
std::uint32_t utt_get();
// Ticks since `start`, counting across midnight.
std::uint32_t utt_elapsed(std::uint32_t start);
