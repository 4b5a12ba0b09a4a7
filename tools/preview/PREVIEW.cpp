/*
 * Gives the previewers their file reading, text drawing, key and printer calls and picture saving.
 * The text helpers work on plain strings and keep no state, while the drawing calls use the
 * graphics library's current settings. Init_Graphique has to come before any drawing, and Init_GX
 * before Sauve_PCX.
 */
#include "PREVIEW.h"

#include <cctype>
#include <cstring>

#include "dosfile.h"
#include "graphics.h"
#include "pc.h"
#include "pcx.h"

namespace preview {

namespace {
constexpr int kLineLimit = 80;        // characters of a line, its line end included
constexpr unsigned kGxBuffer = 5000;  // the picture kit's work buffer
}  // namespace

bool LitLigne(dos::File* file, std::string& line) {
    char buffer[kLineLimit + 1];
    // fgets takes at most 80 characters here. A line of exactly 80 leaves its line end unread, and
    // the next call returns that as an empty line.
    if (dos::fgets(buffer, sizeof buffer, file) == nullptr) {
        return false;
    }
    line = buffer;
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return true;
}

std::string Colonnes(const std::string& line, std::size_t first, std::size_t last) {
    // substr throws when its start lies beyond the text, so such a field is returned empty.
    if (first >= line.size()) {
        return std::string();
    }
    return line.substr(first, last + 1 - first);
}

std::string SansBlancs(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

int Nombre(const std::string& line, std::size_t first, std::size_t last) {
    const std::string field = Colonnes(line, first, last);
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') {
        ++i;
    }
    int value = 0;
    // Stops at the first character that is no digit: " 7" gives 7 and "1 2" gives 1. The value is
    // not checked for overflow, so fields must stay short.
    for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

std::string NumeroListe(const std::string& number) {
    std::string shown = number;
    if (!shown.empty() && shown[0] == '0') {
        shown[0] = ' ';
    }
    return shown;
}

std::string NomFichierSur(const std::string& name) {
    std::string safe = name;
    for (char& c : safe) {
        const unsigned char u = static_cast<unsigned char>(c);
        // NUL is among the characters replaced; left in, it would end the name early at c_str().
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) {
            c = '_';
        }
    }
    return safe;
}

void Style(int size, int horizontal, int colour) {
    settextstyle(SMALL_FONT, HORIZ_DIR, size);
    // The vertical setting is centred, so the y of a text is its middle, not its top.
    settextjustify(horizontal, CENTER_TEXT);
    setcolor(colour);
}

void Ecrit(int x, int y, const std::string& text, Trait trait, int dx) {
    outtextxy(x, y, text.c_str());
    if (trait == Trait::Simple) {
        return;
    }
    outtextxy(x + dx, y, text.c_str());
    if (trait == Trait::Epais) {
        outtextxy(x, y + 1, text.c_str());
        outtextxy(x + dx, y + 1, text.c_str());
    }
}

int Init_Graphique() {
    // The driver and fonts must be registered before initgraph, which then needs no driver file on
    // disk.
    registerbgidriver(EGAVGA_driver);
    registerbgifont(small_font);
    registerbgifont(sansserif_font);
    int driver = VGA;
    int mode = VGAHI;
    initgraph(&driver, &mode, "");
    return graphresult();
}

int Init_GX() {
    // Static, so the buffer stays in place after the return.
    static char work[kGxBuffer];
    const int r = gxSetBuffer(work, sizeof work);
    return r != gxSUCCESS ? r : gxSetDisplay(gxVGA_12);
}

void Ferme_Graphique() {
    closegraph();
}

int Attend_Touche() {
    const int key = dos::getch();
    if (key == 0) {
        // Left unread, the second byte would pass for the next key: Down arrow sends 0 and then
        // 80, the code of 'P'.
        dos::getch();
    }
    return key;
}

int Etat_Imprimante() {
    dos::REGS r = {};
    r.h.ah = 0x02;
    r.x.dx = 0;  // printer 0
    dos::int86(0x17, &r, &r);
    return r.h.ah;
}

void Imprime_Ecran() {
    dos::REGS r = {};
    dos::int86(0x05, &r, &r);
    dos::File* printer = dos::fopen("PRN", "w");
    if (printer != nullptr) {
        dos::fputs("\f", printer);
        dos::fclose(printer);
    }
}

int Sauve_PCX(const std::string& name) {
    return pcxSaveScreen(name.c_str(), 0, 0, 639, 479, 0, gxVGA_12);
}

}  // namespace preview
