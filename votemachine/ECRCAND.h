// The candidate screen: the chosen list's head (position 0), its effective candidates
// (1 to E) and substitutes (E + 1 to E + S), each with a mark circle, and the button bar. The
// voter marks positions with the pen; the same drawing without bar and input shows a recorded
// vote in the review of a voted card.
#pragma once

#include <cstdint>

#include "ETATMACH.h"
#include "LAYOUT.h"

// The boxes of the screen on show, positions 0 to E + S.
extern layout::Rect ZONES_CANDIDATS[kMaxPositions];
extern int16_t NB_POSITIONS;  // E + S + 1
extern layout::CandidateGeometry GEOMETRIE_CANDIDATS;
// Screen flags, cleared when the screen is built, and the marks made on it.
extern int16_t BARRE_DESSINEE;
extern int16_t MARQUE_VUE;
extern int16_t DEUX_BOUTONS;
extern int16_t NB_MARQUES;

// The geometry of the current ballot (its field N, from M = N - 1); for M above 51 the
// geometry stays as it was (the tables refuse such ballots at load).
void Calcul_Grille_Candidats();
// Hit test of a touch: 1 when it chose the next state, else 0.
int Touche_Candidat(int x, int y);
void Marque_Vote(int ballot, int list, int position);
void Efface_Votes_Liste(int ballot, int list, int redraw);
void Affiche_Boutons(int position);
void Affiche_Rond(int position);
void Colore_Case(int position);
void Affiche_Nom(int x, int y);
void Barre_Boutons(int two);
layout::Rect Zone_Case(int position);
