// The voting machine's screen and light pen: graphics set-up, the rounded button, one reading
// of the pen with its debounce and the alarm box's voting-enabled input, the pen cursor, and
// the tick-based waits every screen uses.
//
// The pen is a PXL light pen whose driver offers the mouse services (INT 33h) and the BIOS
// light-pen call (INT 10h function 04h). On the ORVAN terminal a touch is a button press
// counted by the driver; on TESSARIO machines a touch is the pen switch going down, and the
// switch must be released before the next touch counts.
#pragma once

#include <cstdint>

#include "DESSIN.h"

// 1 when the last pen reading on a TESSARIO machine found the pen switch released.
extern int16_t CRAYON_RELACHE;

// VGA 640x480 in 16 colours with the linked-in driver and fonts. On failure writes "Graphics
// error: %s\n" and "Press any key to halt:", waits for a key and ends the program (1).
void Init_Ecran();

// A white bar with semicircular ends and a black outline (the caller sets the white fill).
void Dessine_Bouton(int x1, int y1, int x2, int y2);

// One reading of the pen: 1 for a touch (x and y set), 0 for none, -1 when the pen driver was
// lost (TESSARIO only; the pen-fault screen and the alarm have been shown until it answered
// again). Refreshes VOTE_ACTIF from the alarm box's input.
int Lit_Crayon(int& x, int& y);

// 0 hides, 1 shows, 2 parks the cursor outside the screen; nothing unless CURSEUR_CRAYON is 1.
void Curseur_Crayon(int mode);
void Montre_Curseur();
void Cache_Curseur();
void Place_Curseur(int x, int y);
void Set_Curseur(int value);

// Waits of n seconds of 19 BIOS ticks. Attente_Crayon reads the pen on every pass and ends
// early on a touch, a pen failure or VOTE_ACTIF 0; it returns the last reading.
void Attente(int n);
int Attente_Crayon(int n);

// Every pixel of [x0, x1) x [y0, y1) in colour `from` becomes `to`.
void Remplace_Couleur(int x0, int x1, int y0, int y1, int from, int to);
