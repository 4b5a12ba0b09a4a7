/*
 * Derives the BIOS tick count, the DOS date and the time of day from one number: the machine clock
 * converted to ticks, plus an adjustable origin. Dividing that absolute count by kTicksPerDay
 * gives a day index, and the remainder is the count since midnight. Setters change the origin or
 * the start day, so nothing has to run at midnight. Const readers refresh the cached conversions,
 * which are mutable for that reason.
 */
#include "time_of_day.h"

#include <chrono>
#include <cstdint>

namespace machine {

namespace {

constexpr std::int64_t kTickRate = 1193182;  // ticks per 65536 seconds
constexpr std::int64_t kTickMicros = std::int64_t{65536} * 1'000'000;
// Below these the products fit in 64 bits (about 178 days of machine time).
constexpr std::int64_t kSmallMicros = INT64_MAX / kTickRate;
// Keeping ticks below this leaves room for the kTickRate - 1 added when rounding up, since that is
// less than one kTickMicros.
constexpr std::int64_t kSmallTicks = INT64_MAX / kTickMicros;

// Ticks after the given microseconds: 1193182 / 65536 ticks a second.
std::int64_t TicksOfMicros(std::int64_t us) {
    if (us >= 0 && us < kSmallMicros)
        return us * kTickRate / kTickMicros;
    return static_cast<std::int64_t>((static_cast<__int128>(us) * kTickRate) / kTickMicros);
}
// First microsecond at which the tick count reaches `ticks`.
std::int64_t MicrosOfTicks(std::int64_t ticks) {
    // Rounds up where TicksOfMicros rounds down, so the two agree at each step: tick 1 begins at
    // 54925.4 microseconds, which gives 54926, and 54925 still counts as tick 0.
    if (ticks >= 0 && ticks < kSmallTicks)
        return (ticks * kTickMicros + kTickRate - 1) / kTickRate;
    __int128 num = static_cast<__int128>(ticks) * kTickMicros;
    return static_cast<std::int64_t>((num + kTickRate - 1) / kTickRate);
}

std::int64_t DaysFromCivil(int y, int m, int d) {
    using namespace std::chrono;
    return sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}}
        .time_since_epoch()
        .count();
}

bool ValidDate(int y, int m, int d) {
    using namespace std::chrono;
    if (y < 1980 || y > 2099)
        return false;
    return year_month_day{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}}
        .ok();
}

}  // namespace

TimeOfDay::TimeOfDay(const EventClock& clock, DosDate date, int hour, int minute, int second)
    : clock_(clock) {
    if (!ValidDate(date.year, date.month, date.day))
        date = {2000, 1, 3};
    startDay_ = DaysFromCivil(date.year, date.month, date.day);
    std::int64_t secs = hour * 3600 + minute * 60 + second;
    tickOrigin_ = TicksOfMicros(secs * 1'000'000) % kTicksPerDay;
}

std::int64_t TimeOfDay::ClockTicks() const {
    const Micros now = clock_.Now();
    // The initial range, from 1 until 0, holds no time, so the first call computes.
    if (now < tickFrom_ || now >= tickUntil_) {
        const auto us = static_cast<std::int64_t>(now);
        tickCount_ = TicksOfMicros(us);
        tickFrom_ = static_cast<Micros>(MicrosOfTicks(tickCount_));
        tickUntil_ = static_cast<Micros>(MicrosOfTicks(tickCount_ + 1));
    }
    return tickCount_;
}

std::int64_t TimeOfDay::AbsoluteTicks() const {
    return tickOrigin_ + ClockTicks();
}

std::uint32_t TimeOfDay::Ticks() const {
    const std::int64_t abs = AbsoluteTicks();
    // Keyed by the absolute count, so a moved origin needs no separate invalidation.
    if (abs != dayTicksOf_) {
        dayTicksOf_ = abs;
        dayTicks_ = static_cast<std::uint32_t>(abs % kTicksPerDay);
    }
    return dayTicks_;
}

void TimeOfDay::SetTicks(std::uint32_t ticks) {
    std::int64_t abs = AbsoluteTicks();
    std::int64_t day = abs / kTicksPerDay;
    // Keeps the day index, so neither the date nor the midnight flag moves. With abs 1573140 (day
    // 1, tick 100), SetTicks(5) lowers the origin by 95 and abs becomes 1573045.
    tickOrigin_ += day * kTicksPerDay + (ticks % kTicksPerDay) - abs;
}

bool TimeOfDay::MidnightPassed() const {
    return AbsoluteTicks() / kTicksPerDay > flagDay_;
}

bool TimeOfDay::TakeMidnightFlag() {
    std::int64_t day = AbsoluteTicks() / kTicksPerDay;
    // Several midnights since the last call are reported as one.
    bool passed = day > flagDay_;
    flagDay_ = day;
    return passed;
}

Micros TimeOfDay::NextTickAt() const {
    // Called for its side effect: tickUntil_ is right only once the cached range covers the
    // present.
    ClockTicks();
    return tickUntil_;
}

DosDate TimeOfDay::Today() const {
    using namespace std::chrono;
    std::int64_t day = startDay_ + AbsoluteTicks() / kTicksPerDay;
    year_month_day ymd{sys_days{days{day}}};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

int TimeOfDay::SetToday(const DosDate& date) {
    if (!ValidDate(date.year, date.month, date.day))
        return -1;
    // The days already elapsed are taken off because Today adds them again.
    startDay_ = DaysFromCivil(date.year, date.month, date.day) - AbsoluteTicks() / kTicksPerDay;
    return 0;
}

std::uint32_t TimeOfDay::Hundredths() const {
    std::int64_t t = Ticks();
    return static_cast<std::uint32_t>(t * 65536 * 100 / 1193182);
}

int TimeOfDay::SetTime(int hour, int minute, int second, int hundredths) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        hundredths < 0 || hundredths > 99)
        return -1;
    std::int64_t us = ((hour * 3600 + minute * 60 + second) * 100 + hundredths) * 10'000LL;
    // The first tick at or after that time, so the time read back is never earlier.
    std::int64_t ticks = (us * 1193182 + 65536LL * 1'000'000 - 1) / (65536LL * 1'000'000);
    // One second is 18.2 ticks and becomes 19, read back as 1.04 s; 18 would read back as 0.98 s.
    SetTicks(static_cast<std::uint32_t>(ticks));
    return 0;
}

std::int64_t TimeOfDay::CalendarSeconds() const {
    std::int64_t day = startDay_ + AbsoluteTicks() / kTicksPerDay;
    return day * 86400 + Hundredths() / 100;
}

}  // namespace machine
