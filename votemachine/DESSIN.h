// Drawing that the voting machine's screens share with the screen previewers: texts in the
// small stroked font and the list screen's boxes.
#pragma once

#include "LAYOUT.h"

// Screen texts: drawn once, bold (again one pixel to the right) or heavy (also one pixel
// below).
enum class Trait { Simple, Gras, Epais };

// Text in the current style at (x, y), drawn as the weight asks.
void Ecrit(int x, int y, const char* text, Trait trait = Trait::Simple);
// Small stroked font of the size, with the justification (BGI constants).
void Style_Texte(int size, int horizontal, int vertical);

// One box of the list screen, on the black screen: a list's number (a leading '0' already
// shown as a blank) and name, or (number null) the text of the last box.
void Dessine_Case_Liste(const layout::Rect& box, const char* number, const char* text);
