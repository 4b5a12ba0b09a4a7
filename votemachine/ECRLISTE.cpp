/*
 * Draws the list boxes of the ballot in SCRUTIN_COURANT and turns a pen touch into the next state.
 * Etat_Ecran_Listes has the grid computed, stores the boxes in ZONES_LISTES and hands Touche_Liste
 * to Attente_Touche, which polls the pen until the callback has set ETAT_COURANT. Hit test and
 * drawing share the same boxes, so ZONES_LISTES and NB_CASES must be filled before the loop
 * starts.
 */
#include "ECRLISTE.h"

#include "GRAPHVM.h"
#include "MACHVOTS.h"
#include "MESSAGES.h"
#include "graphics.h"

layout::Rect ZONES_LISTES[kMaxLists];
int16_t NB_CASES = 0;
int16_t NB_RANGEES = 0;

void Calcul_Grille_Listes(int& columns, int& width, int& height, int& columnGap, int& rowGap,
                          int& top) {
    layout::ListGrid g{};
    const int entries =
        SCRUTIN_COURANT >= 0 && SCRUTIN_COURANT < kMaxBallots ? NB_LISTES[SCRUTIN_COURANT] : 0;
    // On a refusal the six arguments, NB_CASES and NB_RANGEES keep their earlier values.
    if (!layout::ListGridFor(entries, g))
        return;  // the tables refuse such ballots at load
    columns = g.columns;
    width = g.width;
    height = g.height;
    columnGap = g.columnGap;
    rowGap = g.rowGap;
    top = g.top;
    NB_CASES = static_cast<int16_t>(g.entries);
    NB_RANGEES = static_cast<int16_t>(g.rows);
}

int Attente_Touche(int (*touche)(int x, int y)) {
    // Lit_Crayon refreshes VOTE_ACTIF during the pass, which is how this loop comes to its end; a
    // touch that hits nothing (touche returns 0) just leads to another reading.
    while (VOTE_ACTIF != 0) {
        Curseur_Crayon(1);
        int x = 0, y = 0;
        const int r = Lit_Crayon(x, y);
        if (r == -1) {
            CODE_MESSAGE = 28;
            ETAT_COURANT = Etat_Message;
            return 0;
        }
        if (r == 1) {
            Curseur_Crayon(0);
            if (touche(x, y) == 1)
                return 0;
        }
    }
    Curseur_Crayon(0);
    CODE_MESSAGE = 13;
    ETAT_COURANT = Etat_Message;
    return 0;
}

int Touche_Liste(int x, int y) {
    const std::vector<layout::Rect> boxes(ZONES_LISTES, ZONES_LISTES + NB_CASES);
    const int hit = layout::ListTouched(boxes, x, y);
    if (hit < 0)
        return 0;
    // With 5 boxes, hit 4 is the blank vote; LISTE_COURANTE then keeps its value.
    if (hit == NB_CASES - 1) {
        ETAT_COURANT = Etat_Confirme_Blanc;
        return 1;
    }
    LISTE_COURANTE = static_cast<int16_t>(hit);
    ETAT_COURANT = Etat_Ecran_Candidats;
    return 1;
}

int Etat_Ecran_Listes() {
    setfillstyle(SOLID_FILL, BLACK);
    bar(0, 0, 639, 479);
    setcolor(WHITE);
    Style_Texte(6, CENTER_TEXT, CENTER_TEXT);
    Ecrit(320, 10, Message(Titre_Scrutin()));
    Ecrit(319, 10, Message(Titre_Scrutin()));
    Ecrit(320, 35, Message(54));

    int columns = 0, width = 0, height = 0, columnGap = 0, rowGap = 0, top = 0;
    // Must come before ListBoxes, because it sets NB_CASES; the six values themselves are not used
    // further here.
    Calcul_Grille_Listes(columns, width, height, columnGap, rowGap, top);
    const std::vector<layout::Rect> boxes = layout::ListBoxes(NB_CASES);
    const int b = SCRUTIN_COURANT;
    for (int j = 0; j < static_cast<int>(boxes.size()) && j < kMaxLists; ++j) {
        ZONES_LISTES[j] = boxes[j];
        const bool blank = j == static_cast<int>(boxes.size()) - 1;
        Dessine_Case_Liste(boxes[j], blank ? nullptr : LISTES[b][j].number,
                           blank ? Message(46) : LISTES[b][j].name);
    }

    Curseur_Crayon(2);
    return Attente_Touche(Touche_Liste);
}
