/*
 * Counts write points and throws Cut at the armed one; a medium calls Begin, writes the bytes it
 * was granted, then calls Finish.
 */
#include "powercut.h"

namespace power {

namespace {
long g_count = 0;
long g_target = 0;
bool g_tear = false;
bool g_cutting = false;
}  // namespace

void Arm(long n, bool tear) {
    g_count = 0;
    g_target = n;
    g_tear = tear;
    g_cutting = false;
}

void Disarm() {
    Arm(0);
}

long Count() {
    return g_count;
}

std::size_t Begin(std::size_t size) {
    ++g_count;
    g_cutting = g_target > 0 && g_count == g_target;
    return g_cutting && g_tear ? size / 2 : size;
}

void Finish() {
    if (g_cutting) {
        g_cutting = false;
        const long at = g_count;
        // Disarmed before the throw, so that writes made after the cut just count.
        g_target = 0;
        throw Cut{at};
    }
}

}  // namespace power
