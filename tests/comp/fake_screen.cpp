/*
 * Records each zone write in call order and hands back a layout chosen by the test, so mirror
 * output can be checked without a display.
 */
#include "fake_screen.h"

#include <cstring>

#include "video.h"

namespace fakescreen {
int layout = 0;
std::vector<std::pair<int, std::string>> writes;
}  // namespace fakescreen

int GetVideoScreen() {
    return fakescreen::layout;
}

void Video_Affiche(int zone, const char* text) {
    fakescreen::writes.emplace_back(zone, text);
}

char (*pszMessage_Point)[kMessageSlotSize] = nullptr;

const char* MessageText(int number) {
    // The result points into one static buffer, so the next call overwrites it. The extra byte
    // terminates slots that use all 20 bytes.
    static char slot[21];
    if (!pszMessage_Point || number < 0 || number >= 130)
        return "";
    std::memcpy(slot, pszMessage_Point[number], 20);
    slot[20] = '\0';
    return slot;
}
