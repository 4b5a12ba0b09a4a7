// The ballot box's screen as the display and lamp mirrors use it. The screen module itself
// (layouts and zones) lives here too and is linked by the programs.
#pragma once

#if __has_include("video.h")
#include "video.h"
#else
int GetVideoScreen();
void Video_Affiche(int zone, const char* text);
extern char (*pszMessage_Point)[21];
const char* MessageText(int number);
#endif
