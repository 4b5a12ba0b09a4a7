#include "video.h"

#include <graphics.h>

#include "scr_urne.h"

char (*pszMessage_Point)[kMessageSlotSize] = nullptr;

const char* MessageText(int number) {
    if (pszMessage_Point == nullptr || number < 0 || number >= kMessageSlots) {
        return "";
    }
    // The slot itself, so the texts of several messages can be used together; it shows at
    // most 20 characters, even one whose terminator was overwritten.
    char* slot = pszMessage_Point[number];
    slot[kMessageSlotSize - 1] = '\0';
    return slot;
}

void Init_Graph() {
    // Registration has to precede initgraph, which can then use the linked-in driver.
    registerbgidriver(EGAVGA_driver);
    registerbgifont(small_font);
    registerbgifont(sansserif_font);
    int driver = VGA;
    int mode = VGAHI;
    initgraph(&driver, &mode, "");
}

void Video_Init(int language, int elections) {
    Init_Msg(language, elections);
}

void Video_Screen(int layout) {
    ScreenU_Select(layout);
}

int GetVideoScreen() {
    return ScreenU_Current();
}

void Video_Affiche(int zone, const char* text) {
    ScreenU_WriteText(zone, text);
}
