// The BIOS tick counter and the DOS date and time, both read off the machine's clock.
//
// The counter steps 1193182 / 65536 times a second and goes back to 0 after kTicksPerDay
// ticks at midnight, which sets the BIOS midnight flag and moves the DOS date on. Setting the
// counter or the time moves the origin, never the clock: the date and time belong to the
// program and never touch the host's.
#pragma once

#include <cstdint>

#include "clock.h"

namespace machine {

inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;

struct DosDate {
    int year, month, day;
};

class TimeOfDay {
  public:
    // The date and time of day at machine time 0; an impossible date is taken as 2000-01-03.
    TimeOfDay(const EventClock& clock, DosDate date, int hour, int minute, int second);

    // Ticks since midnight.
    std::uint32_t Ticks() const;
    void SetTicks(std::uint32_t ticks);
    // Whether the counter has passed midnight since the flag was last taken; clears it.
    bool MidnightPassed() const;
    bool TakeMidnightFlag();
    // Machine time at which the counter next steps.
    Micros NextTickAt() const;

    DosDate Today() const;
    int SetToday(const DosDate& date);  // 0, or -1 for an impossible date
    // Time of day in hundredths of a second.
    std::uint32_t Hundredths() const;
    int SetTime(int hour, int minute, int second, int hundredths);  // 0, or -1
    // Seconds since 1970-01-01 00:00 of the DOS date and time.
    std::int64_t CalendarSeconds() const;

  private:
    // Ticks of the clock since machine time 0; the tick the clock is in is kept, so that the
    // many reads of a waiting program divide only when the count steps.
    std::int64_t ClockTicks() const;
    std::int64_t AbsoluteTicks() const;

    const EventClock& clock_;
    std::int64_t tickOrigin_ = 0;         // absolute ticks at machine time 0
    std::int64_t startDay_ = 0;           // DOS date of day index 0, days since 1970-01-01
    std::int64_t flagDay_ = 0;            // day index when the midnight flag was last taken
    mutable std::int64_t tickCount_ = 0;  // ClockTicks() from tickFrom_ up to tickUntil_
    mutable Micros tickFrom_ = 1;
    mutable Micros tickUntil_ = 0;
    mutable std::int64_t dayTicksOf_ = -1;  // Ticks() of the absolute count dayTicksOf_
    mutable std::uint32_t dayTicks_ = 0;
};

}  // namespace machine
