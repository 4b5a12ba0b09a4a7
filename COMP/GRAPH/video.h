// The ballot box's screen as the application and the display mirrors see it: graphics
// start, the caption language, the choice of layout and the writing of screen zones.
//
// Layouts: 0 start-up (header, message box, output line), 1 polling (urn and validator
// panels), 2 access-code entry, 3 closing (urn panel), 5 polling in recount mode; 4 only
// becomes the current number.
#pragma once

// Enters graphics mode (VGA, 640x480, 16 colours) with the linked driver and fonts.
void Init_Graph();
// Sets the captions for the language (1 French, 2 Dutch, 3 German) and the arrangement for
// the number of ballots (one, or several when it is not 1).
void Video_Init(int language, int elections);
// Draws layout 0, 1, 2, 3 or 5 and makes it current.
void Video_Screen(int layout);
// The current layout number (0 at start).
int GetVideoScreen();
// Writes a text into a screen zone (0..20).
void Video_Affiche(int zone, const char* text);

// The ballot box's message table: 130 slots of 21 bytes (20 characters and a NUL). The
// application loads it and points this at it; null until then.
inline constexpr int kMessageSlots = 130;
inline constexpr int kMessageSlotSize = 21;
extern char (*pszMessage_Point)[kMessageSlotSize];
// Message n of the table (its slot, terminated after 20 characters), or "" when the table is
// not set or n is outside it.
const char* MessageText(int number);
