/*
 * Measures elapsed time as the difference between two readings of the BIOS tick counter.
 */
#include "ctimer.h"

#include "pc.h"

namespace {
constexpr std::uint32_t kTicksPerDay = 0x1800B0;
}

std::uint32_t CTimer::CurrentTime() {
    return static_cast<std::uint32_t>(dos::biostime(0, 0));
}

std::uint32_t CTimer::SetTimer() {
    m_ulStart = CurrentTime();
    return m_ulStart;
}

char CTimer::TimerCompare(std::uint32_t ticks) const {
    std::uint32_t now = CurrentTime();
    // Start 0x1800A0 and now 0x10 give 0x1800C0 - 0x1800A0, or 32 ticks.
    if (m_ulStart > now)
        now += kTicksPerDay;  // the counter passed midnight
    return now - m_ulStart <= ticks ? 1 : 0;
}
