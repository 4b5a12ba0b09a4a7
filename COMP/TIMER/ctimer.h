// Stopwatch over the BIOS tick counter (about 18.2 ticks a second; the programs count 19
// ticks as one second). Handles the counter's wrap at midnight.
#pragma once

#include <cstdint>

class CTimer {
  public:
    CTimer() = default;

    // Starts the stopwatch at the current tick count and returns it.
    std::uint32_t SetTimer();
    std::uint32_t GetTimer() const { return m_ulStart; }
    // 1 while no more than `ticks` ticks have passed since SetTimer, else 0.
    char TimerCompare(std::uint32_t ticks) const;
    // BIOS ticks since midnight.
    static std::uint32_t CurrentTime();

  private:
    std::uint32_t m_ulStart = 0;
};
