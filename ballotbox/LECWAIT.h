// Waits of the polling loop's module: on the BIOS tick count, which the machine sees as a
// waiting program, so a wait sleeps instead of burning the CPU.
#pragma once

#include "liburne.h"

namespace loopwait {

inline constexpr unsigned long kMidnightTicks = 0x1800B0;

// Ticks since `start`, across the midnight wrap of the counter.
inline unsigned long Since(unsigned long start) {
    const unsigned long now = CurrentTime();
    return now >= start ? now - start : now + kMidnightTicks - start;
}

// Waits until the tick count has advanced by at least n.
inline void Ticks(unsigned long n) {
    const unsigned long start = CurrentTime();
    while (Since(start) < n) {
    }
}

// Calls a collecting reader call until it no longer answers -1 (no answer yet), moving the
// reader's queue on between tries; gives up after `limit` ticks with -1.
template <typename Call>
int Collect(Call call, unsigned char* port, unsigned long limit = 100) {
    const unsigned long start = CurrentTime();
    for (;;) {
        CheckQueue(port);
        const int r = call();
        if (r != -1) {
            return r;
        }
        if (Since(start) > limit) {
            return -1;
        }
    }
}

}  // namespace loopwait
