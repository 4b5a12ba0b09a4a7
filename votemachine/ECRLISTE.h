// The list screen: the list entries of the current ballot as white boxes in three columns on
// a black screen, the last box being the blank vote. A touch on a list leads to its
// candidates, on the blank box to the blank-vote confirmation.
#pragma once

#include <cstdint>

#include "DESSIN.h"
#include "ETATMACH.h"
#include "LAYOUT.h"

// The boxes of the screen on show, in entry order, and their number.
extern layout::Rect ZONES_LISTES[kMaxLists];
extern int16_t NB_CASES;    // n: boxes (the ballot's list entries)
extern int16_t NB_RANGEES;  // r: rows

// The grid of the current ballot, through the six arguments; sets NB_CASES and NB_RANGEES.
void Calcul_Grille_Listes(int& columns, int& width, int& height, int& columnGap, int& rowGap,
                          int& top);
// The pen loop of a voting screen: hands each touch to `touche` until it chooses the next
// state (1), the pen fails (message 28) or voting is stopped (message 13). Returns 0.
int Attente_Touche(int (*touche)(int x, int y));
// Hit test of a touch: 1 after choosing the next state (and LISTE_COURANTE for a list), else 0.
int Touche_Liste(int x, int y);
