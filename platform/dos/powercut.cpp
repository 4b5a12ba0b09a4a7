#include "powercut.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace power {

namespace {
long g_count = 0;
long g_target = 0;
bool g_tear = false;
bool g_cutting = false;
bool g_settingRead = false;
bool g_fromSetting = false;

// MACHINE_POWER_CUT=N[,torn], read at the first write point of the run.
void ReadSetting() {
    if (g_settingRead) {
        return;
    }
    g_settingRead = true;
    const char* text = std::getenv("MACHINE_POWER_CUT");
    if (text == nullptr || *text == 0) {
        return;
    }
    const std::string setting(text);
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    const std::string rest(end);
    if (end == text || n < 1 || (!rest.empty() && rest != ",torn")) {
        std::fprintf(stderr, "MACHINE_POWER_CUT must be a write point N, or N,torn.\n");
        std::exit(2);
    }
    g_target = n;
    g_tear = rest == ",torn";
    g_fromSetting = true;
}

}  // namespace

void Arm(long n, bool tear) {
    g_settingRead = true;
    g_fromSetting = false;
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
    ReadSetting();
    ++g_count;
    g_cutting = g_target > 0 && g_count == g_target;
    return g_cutting && g_tear ? size / 2 : size;
}

void Finish() {
    if (g_cutting) {
        g_cutting = false;
        const long at = g_count;
        g_target = 0;
        if (g_fromSetting) {
            std::fprintf(stderr, "power cut at write point %ld%s\n", at, g_tear ? " (torn)" : "");
            std::fflush(stderr);
            std::_Exit(kExitPowerCut);
        }
        throw Cut{at};
    }
}

}  // namespace power
