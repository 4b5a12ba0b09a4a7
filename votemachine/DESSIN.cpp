/*
 * Draws text in three weights by repeating it at one-pixel offsets, and builds the list boxes on
 * that. Style_Texte sets the font and justification that later Ecrit calls use, so it has to come
 * before them.
 */
#include "DESSIN.h"

#include "graphics.h"

void Ecrit(int x, int y, const char* text, Trait trait) {
    outtextxy(x, y, text);
    if (trait != Trait::Simple)
        outtextxy(x + 1, y, text);
    if (trait == Trait::Epais)
        outtextxy(x, y + 1, text);
}

void Style_Texte(int size, int horizontal, int vertical) {
    settextstyle(SMALL_FONT, HORIZ_DIR, size);
    settextjustify(horizontal, vertical);
}

void Dessine_Case_Liste(const layout::Rect& box, const char* number, const char* text) {
    // Texts are centred on this line: a box from 100 to 121 gives 110.
    const int middle = box.top + (box.bottom - box.top) / 2;
    setfillstyle(SOLID_FILL, WHITE);
    bar(box.left, box.top, box.right, box.bottom);
    setcolor(BLACK);
    if (number != nullptr) {
        Style_Texte(4, CENTER_TEXT, CENTER_TEXT);
        Ecrit(box.left + 11, middle, number, Trait::Gras);
        settextjustify(LEFT_TEXT, CENTER_TEXT);
        Ecrit(box.left + 28, middle, text, Trait::Gras);
    } else {
        Style_Texte(5, LEFT_TEXT, CENTER_TEXT);
        Ecrit(box.left + 28, middle, text, Trait::Gras);
    }
}
