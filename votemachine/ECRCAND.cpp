/*
 * Runs the candidate screen of one list: Etat_Ecran_Candidats computes the grid, draws the list
 * head, the effective candidates and the substitutes, then hands Touche_Candidat to
 * Attente_Touche. One position number ties everything together: 0 is the list head, then come the
 * effective candidates, then the substitutes, and it indexes both ZONES_CANDIDATS and CHOIX. The
 * drawing functions read the marks from CHOIX, so a mark must be changed there before its box is
 * redrawn.
 */
#include "ECRCAND.h"

#include <cstring>
#include <vector>

#include "ECRLISTE.h"
#include "GRAPHVM.h"
#include "MACHVOTS.h"
#include "MESSAGES.h"
#include "graphics.h"

layout::Rect ZONES_CANDIDATS[kMaxPositions];
int16_t NB_POSITIONS = 0;
layout::CandidateGeometry GEOMETRIE_CANDIDATS = {1, 16, 216, 219, 23, 16};
int16_t BARRE_DESSINEE = 0;
int16_t MARQUE_VUE = 0;
int16_t DEUX_BOUTONS = 0;
int16_t NB_MARQUES = 0;

namespace {

// The candidate whose name Affiche_Nom writes next.
const CandidateRecord* g_name = nullptr;

bool Marquee(int position) {
    return CHOIX[SCRUTIN_COURANT][LISTE_COURANTE][position] != 0;
}

// Box and plain texts of one position, as step 6 and 8 draw them.
void Case(int position, bool numbered) {
    const layout::Rect& box = ZONES_CANDIDATS[position];
    const int height = GEOMETRIE_CANDIDATS.height;
    setfillstyle(SOLID_FILL, WHITE);
    bar(box.left, box.top, box.right, box.bottom);
    if (numbered) {
        char number[8];
        std::snprintf(number, sizeof number, "%d", position);
        Style_Texte(5, CENTER_TEXT, CENTER_TEXT);
        Ecrit(box.left + 10, box.top + height / 2 - 2, number, Trait::Gras);
        Style_Texte(4, CENTER_TEXT, CENTER_TEXT);
        setcolor(BLACK);
        line(box.left + layout::kCandidateNumberArea, box.top,
             box.left + layout::kCandidateNumberArea, box.bottom);
    }
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(box.left + layout::kCandidateGreyFrom, box.top, box.right, box.bottom);
    setfillstyle(SOLID_FILL, WHITE);
}

}  // namespace

void Calcul_Grille_Candidats() {
    layout::CandidateGeometry g{};
    // The layout number counts from 1 and the geometry index from 0, so "03" gives 2.
    const int m = ReadDecimal(SCRUTINS[SCRUTIN_COURANT].layout, 2) - 1;
    // The geometry is replaced only when the index is known; otherwise the previous one stays in
    // force.
    if (layout::CandidateGeometryFor(m, g))
        GEOMETRIE_CANDIDATS = g;
}

layout::Rect Zone_Case(int position) {
    return layout::ColourZone(ZONES_CANDIDATS[position]);
}

void Colore_Case(int position) {
    // The list head has no colour zone, only its circle.
    if (position < 1)
        return;
    const layout::Rect z = Zone_Case(position);
    // Both calls work on the same pair of colours in opposite order, chosen by the mark.
    // Affiche_Rond already calls this for a marked position, and some callers call it once more.
    if (Marquee(position))
        Remplace_Couleur(z.left, z.right, z.top, z.bottom, WHITE, LIGHTGRAY);
    else
        Remplace_Couleur(z.left, z.right, z.top, z.bottom, LIGHTGRAY, WHITE);
}

void Affiche_Rond(int position) {
    settextstyle(SMALL_FONT, HORIZ_DIR, 6);
    setcolor(DARKGRAY);
    // These values are for the list head: the circle sits in the middle of the grey box from 92 to
    // 122 that Etat_Ecran_Candidats draws beforehand.
    int x = 107, y = 15, radius = 11;
    if (position > 0) {
        const layout::Rect& box = ZONES_CANDIDATS[position];
        x = box.right - 15;
        y = box.top + GEOMETRIE_CANDIDATS.height / 2;
        radius = 8;
    }
    circle(x, y, radius);
    if (Marquee(position)) {
        setfillstyle(SOLID_FILL, BLACK);
        // The fill stops at dark grey, so the circle must already be drawn in that colour or the
        // fill would spread beyond it.
        floodfill(x, y, DARKGRAY);
        Colore_Case(position);
    } else {
        setfillstyle(SOLID_FILL, WHITE);
        floodfill(x, y, DARKGRAY);
    }
    // Black pen, white fill and font size 4 are left set for the drawing that follows; the
    // justification is not touched.
    setcolor(BLACK);
    setfillstyle(SOLID_FILL, WHITE);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
}

void Barre_Boutons(int two) {
    setfillstyle(SOLID_FILL, BLACK);
    // The whole strip is blackened first, because the single wide button and the two narrow ones
    // overlap.
    bar(0, 447, 639, 479);
    setfillstyle(SOLID_FILL, WHITE);
    if (two) {
        Dessine_Bouton(10, 452, 310, 479);
        Dessine_Bouton(330, 452, 630, 479);
        setcolor(BLACK);
        Style_Texte(5, CENTER_TEXT, CENTER_TEXT);
        Ecrit(160, 462, Message(50), Trait::Gras);
        Ecrit(480, 462, Message(49), Trait::Gras);
    } else {
        Dessine_Bouton(110, 452, 530, 479);
        setcolor(BLACK);
        Style_Texte(5, CENTER_TEXT, CENTER_TEXT);
        Ecrit(320, 464, Message(48));
    }
    Style_Texte(4, LEFT_TEXT, CENTER_TEXT);
}

void Affiche_Boutons(int position) {
    // In review the voting buttons are not drawn; Etat_Ecran_Candidats calls Bouton_Revue instead.
    if (REVUE_VOTE)
        return;
    // The bar is drawn as rarely as possible while positions are visited in turn. An unmarked
    // first position draws the single button; the first marked one replaces it with two, and
    // MARQUE_VUE keeps later marks from drawing it again.
    if (Marquee(position)) {
        if (!MARQUE_VUE) {
            MARQUE_VUE = 1;
            if (!DEUX_BOUTONS) {
                DEUX_BOUTONS = 1;
                BARRE_DESSINEE = 1;
                Barre_Boutons(1);
            }
        }
    } else if (!BARRE_DESSINEE) {
        Barre_Boutons(DEUX_BOUTONS);
        BARRE_DESSINEE = 1;
    }
}

void Affiche_Nom(int x, int y) {
    // The caller sets g_name before each call; with null nothing is written.
    if (g_name == nullptr)
        return;
    settextjustify(LEFT_TEXT, CENTER_TEXT);
    outtextxy(x + 22, y + layout::kCandidateName1Offset, g_name->name1);
    if (g_name->name2[0] != 0)
        outtextxy(x + 22, y + GEOMETRIE_CANDIDATS.name2Offset, g_name->name2);
}

void Marque_Vote(int ballot, int list, int position) {
    // The three tables change together: the position, its list as chosen and the ballot as voted.
    CHOIX[ballot][list][position] = 1;
    LISTE_CHOISIE[ballot][list] = 1;
    ETAT_SCRUTIN[ballot] = 1;
}

void Efface_Votes_Liste(int ballot, int list, int redraw) {
    ETAT_SCRUTIN[ballot] = 0;
    LISTE_CHOISIE[ballot][list] = 0;
    // Every possible position is cleared, but only those on the screen are redrawn.
    for (int p = 0; p < kMaxPositions; ++p) {
        if (CHOIX[ballot][list][p] == 0)
            continue;
        // The mark goes first, since the three drawing calls below read it to choose the unmarked
        // look.
        CHOIX[ballot][list][p] = 0;
        if (redraw && p < NB_POSITIONS) {
            Affiche_Boutons(p);
            Affiche_Rond(p);
            Colore_Case(p);
        }
    }
}

int Touche_Candidat(int x, int y) {
    const int b = SCRUTIN_COURANT;
    const int l = LISTE_COURANTE;
    // Touches below this height belong to the button bar and are never matched against candidates.
    // The function returns 1 when it has set a new ETAT_COURANT, else 0.
    if (y > 452) {
        switch (layout::ButtonBarTouched(NB_MARQUES > 0, x, y)) {
            case layout::BarTouch::Validate:
                SCRUTIN_COURANT = static_cast<int16_t>(SCRUTIN_COURANT + 1);
                ETAT_COURANT = Etat_Scrutin_Suivant;
                return 1;
            case layout::BarTouch::Clear:
                NB_MARQUES = 0;
                // The flags are reset before the marks are erased, so that the first position
                // erased makes Affiche_Boutons draw the single-button bar again.
                BARRE_DESSINEE = MARQUE_VUE = DEUX_BOUTONS = 0;
                Efface_Votes_Liste(b, l, 1);
                return 0;
            case layout::BarTouch::Back:
                // Going back leaves the marks in CHOIX as they are.
                ETAT_COURANT = Etat_Ecran_Listes;
                return 1;
            default:
                return 0;
        }
    }
    const std::vector<layout::Rect> boxes(ZONES_CANDIDATS, ZONES_CANDIDATS + NB_POSITIONS);
    const int p = layout::CandidateTouched(boxes, x, y);
    // A marked candidate touched again is ignored: it is neither unmarked nor counted twice.
    if (p >= 0 && !Marquee(p)) {
        ++NB_MARQUES;
        Marque_Vote(b, l, p);
        Affiche_Boutons(p);
        Affiche_Rond(p);
        Colore_Case(p);
    }
    return 0;
}

int Etat_Ecran_Candidats() {
    BARRE_DESSINEE = MARQUE_VUE = DEUX_BOUTONS = NB_MARQUES = 0;
    Calcul_Grille_Candidats();
    const char* fatal = nullptr;
    if (Lit_Candidats(&fatal) < 0)
        Erreur_Fatale(fatal);
    const int b = SCRUTIN_COURANT;
    const int l = LISTE_COURANTE;
    const int e = NB_EFFECTIFS[b][l];
    const int s = NB_SUPPLEANTS[b][l];
    const layout::CandidatePlan plan = layout::PlanCandidates(GEOMETRIE_CANDIDATS, e, s);
    // The count is capped so that the copy stays inside ZONES_CANDIDATS; the drawing loops test
    // NB_POSITIONS for the same reason.
    NB_POSITIONS =
        static_cast<int16_t>(plan.boxes.size() < kMaxPositions ? plan.boxes.size() : kMaxPositions);
    for (int p = 0; p < NB_POSITIONS; ++p)
        ZONES_CANDIDATS[p] = plan.boxes[static_cast<std::size_t>(p)];

    // The list head and the header.
    setfillstyle(SOLID_FILL, BLACK);
    bar(0, 0, 639, 479);
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(92, 2, 122, 27);
    g_name = nullptr;
    Affiche_Rond(0);
    setcolor(WHITE);
    Style_Texte(5, RIGHT_TEXT, CENTER_TEXT);
    Ecrit(630, 13, Message(Titre_Scrutin() + 1));
    Ecrit(629, 13, Message(Titre_Scrutin() + 1));
    Style_Texte(6, RIGHT_TEXT, CENTER_TEXT);
    const char* number = LISTES[b][l].number;
    // Four copies, shifted by one pixel across and down, make the number heavy; the name below is
    // drawn the same way.
    Ecrit(72, 13, number);
    Ecrit(71, 13, number);
    Ecrit(72, 14, number);
    Ecrit(71, 14, number);
    settextjustify(LEFT_TEXT, CENTER_TEXT);
    const char* name = LISTES[b][l].name;
    Ecrit(142, 13, name);
    Ecrit(143, 13, name);
    Ecrit(142, 14, name);
    Ecrit(143, 14, name);
    line(0, 30, 639, 30);

    // Effective candidates.
    setcolor(BLACK);
    Style_Texte(4, CENTER_TEXT, CENTER_TEXT);
    for (int i = 1; i <= e && i < NB_POSITIONS; ++i) {
        Case(i, true);
        // CANDIDATS has no entry for the list head, so position 1 is record 0.
        g_name = &CANDIDATS[i - 1];
        setcolor(BLACK);
        Affiche_Nom(ZONES_CANDIDATS[i].left, ZONES_CANDIDATS[i].top);
        settextjustify(CENTER_TEXT, CENTER_TEXT);
        Affiche_Boutons(i);
        Affiche_Rond(i);
    }

    // Substitutes, under their heading.
    if (plan.substitutesHeading) {
        setcolor(WHITE);
        Style_Texte(6, CENTER_TEXT, CENTER_TEXT);
        const int y = plan.headingY + GEOMETRIE_CANDIDATS.height / 2 - 3;
        Ecrit(plan.headingX + 116, y, Message(47), Trait::Gras);
    }
    setcolor(BLACK);
    Style_Texte(4, LEFT_TEXT, CENTER_TEXT);
    // Substitutes continue the numbering: with 5 effective candidates and 3 substitutes they take
    // positions 6 to 8 and records 5 to 7. Their boxes carry no number.
    for (int i = e + 1; i <= e + s && i < NB_POSITIONS; ++i) {
        Case(i, false);
        g_name = &CANDIDATS[i - 1];
        setcolor(BLACK);
        Affiche_Nom(ZONES_CANDIDATS[i].left, ZONES_CANDIDATS[i].top);
        Affiche_Boutons(i);
        Affiche_Rond(i);
        Colore_Case(i);
    }
    g_name = nullptr;
    // A list of its head alone still gets the bar, so that the voter can go back.
    if (e + s == 0)
        Affiche_Boutons(0);

    Curseur_Crayon(2);
    // A review only shows the list: it returns after the pen wait without setting VOTE_ACTIF or
    // passing touches to Touche_Candidat, so no mark can change.
    if (REVUE_VOTE == 1) {
        Bouton_Revue();
        Attente_Crayon(10);
        return 0;
    }
    VOTE_ACTIF = 1;
    return Attente_Touche(Touche_Candidat);
}
