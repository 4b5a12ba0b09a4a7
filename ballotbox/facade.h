// The device facade as the ballot box calls it.
#pragma once

#if __has_include("liburne.h")
#include "liburne.h"
#else
// Until the facade library is in the tree: its functions as the ballot box calls them.
int Getch(char ledState);
int Kbhit(char ledState, int delay);
void Light_LED(char ledState);
void Battery_On();
void Battery_Off();
int Lcd_Affiche(int line, int column, char* text);
#endif
