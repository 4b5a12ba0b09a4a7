// Built without SDL2: there is no window; SCREEN_WINDOW=1 says so once.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screenstate.h"

namespace graphics::detail {

bool WindowWanted() {
    const char* v = std::getenv("SCREEN_WINDOW");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

bool WindowStart() {
    std::fprintf(stderr, "screen window: this build has no SDL2; use PNG snapshots\n");
    return false;
}

void WindowShow(const std::vector<std::uint8_t>&, const std::array<std::uint32_t, 16>&) {}

void WindowEvents() {}

void WindowTitle(const std::string&) {}

void WindowTone(int) {}

bool WindowIsOpen() {
    return false;
}

void WindowStop() {}

}  // namespace graphics::detail
