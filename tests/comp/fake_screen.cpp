/*
 * Stands in for the screen: writes are recorded in order instead of drawn, tests set the layout
 * directly, and message texts come from the table they point to.
 */
#include "fake_screen.h"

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
    if (!pszMessage_Point || number < 0 || number >= kMessageSlots)
        return "";
    pszMessage_Point[number][kMessageSlotSize - 1] = '\0';
    return pszMessage_Point[number];
}
