/*
 * Reads a list file into one s_FichierListes record and draws the list screen from it.
 * Affiche_Listes sets the order: the file is read and its boxes are counted before graphics start,
 * so an error message still goes out as plain text; then come the screen and a key loop that can
 * save it. Lit_Fichier_Listes puts the closing record at the end of the vector, and the counting
 * and drawing loops rely on that place.
 */
#include "LISTVIEW.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "DESSIN.h"
#include "PREVIEW.h"
#include "dosfile.h"
#include "graphics.h"
#include "previewtools.h"

namespace listes {

using preview::Colonnes;
using preview::SansBlancs;

namespace {

constexpr char kDefaultName[] = "listes";
constexpr char kOpenError[] = "Open file (%s) ERROR.  press a key ";
constexpr char kReadError[] = "Read file (%s) ERROR.  press a key ";
constexpr std::size_t kListLine = 22;  // a list line's characters without its line end

// Cuts the text to room - 1 characters; the zero fill supplies the terminating NUL.
void Copie(char* to, std::size_t room, const std::string& text) {
    std::memset(to, 0, room);
    std::memcpy(to, text.data(), std::min(text.size(), room - 1));
}

// A column past the line's end reads as NUL, so a short first line needs no length check.
char Colonne(const std::string& line, std::size_t i) {
    return i < line.size() ? line[i] : '\0';
}

}  // namespace

int Lit_Fichier_Listes(const char* name, s_FichierListes& f) {
    f = s_FichierListes{};
    dos::File* file = dos::fopen(name, "r");
    if (file == nullptr) {
        return -1;
    }
    std::string lines[10];
    bool complete = true;
    for (std::string& line : lines) {
        // LitLigne stands before &&, so all ten lines are read even after one has failed.
        complete = preview::LitLigne(file, line) && complete;
    }
    const std::string& first = lines[0];
    std::string stem(5, '\0');
    for (std::size_t i = 0; i < 5; ++i) {
        stem[i] = Colonne(first, 1 + i);
    }
    // With "ABCDEF1A" as the first line the name is "ABCDEF.1Al". A missing column arrives as NUL
    // and NomFichierSur makes it '_'.
    f.nomPCX = preview::NomFichierSur(std::string(1, Colonne(first, 0)) + stem + "." +
                                      Colonne(first, 6) + Colonne(first, 7) + "l");
    f.L = Colonne(first, 7);
    f.N = preview::Nombre(lines[1], 25, 26);
    f.titre = SansBlancs(Colonnes(lines[2], 0, 59));
    f.sousTitre = SansBlancs(Colonnes(lines[3], 0, 69));
    f.invite = SansBlancs(Colonnes(lines[4], 0, 69));

    // The table holds the N lists and the closing record.
    int result = complete && f.N + 1 <= kMaxEnregistrements ? 0 : -2;
    std::string line;
    for (int k = 0; result == 0 && k < f.N; ++k) {
        // Only the length is tested: 22 characters leave 19 for the name, and Colonnes copes with
        // the columns that are not there.
        if (!preview::LitLigne(file, line) || line.size() < kListLine) {
            result = -2;
            break;
        }
        s_Liste l;
        l.cLettre = line[0];
        Copie(l.szNumero, sizeof l.szNumero, Colonnes(line, 1, 2));
        Copie(l.szNom, sizeof l.szNom, SansBlancs(Colonnes(line, 3, 27)));
        f.listes.push_back(l);
    }
    if (result == 0) {
        // The closing line must start with a blank. This also catches an N that is too small,
        // since a list line with a letter then stands here.
        if (!preview::LitLigne(file, line) || line.empty() || line[0] != ' ') {
            result = -2;
        } else {
            s_Liste closing;
            // The closing box's letter comes from the first line of the file, not from its own
            // line.
            closing.cLettre = Colonne(first, 6);
            Copie(closing.szNumero, sizeof closing.szNumero, "--");
            Copie(closing.szNom, sizeof closing.szNom, SansBlancs(Colonnes(line, 1, 25)));
            f.listes.push_back(closing);
        }
    }
    dos::fclose(file);
    return result;
}

bool Calcul_Colonnes(int cases, layout::ListGrid& grid) {
    return layout::ListGridFor(cases, grid);
}

std::vector<layout::Rect> Place_Cases(int cases) {
    return layout::ListBoxes(cases);
}

namespace {

void Erreur_Fichier(const char* format, const char* name) {
    std::fprintf(stderr, format, name);
    std::fflush(stderr);
    preview::Attend_Touche();
}

void Dessine_Ecran_Listes(const s_FichierListes& f) {
    setfillstyle(SOLID_FILL, BLACK);
    bar(0, 0, 639, 479);
    preview::Style(6, CENTER_TEXT, WHITE);
    outtextxy(320, 10, f.titre.c_str());
    // The second drawing, one pixel lower, thickens the title.
    outtextxy(320, 11, f.titre.c_str());
    outtextxy(320, 35, f.sousTitre.c_str());

    // The lists of the chosen letter, then the closing record, which is always drawn.
    std::vector<const s_Liste*> drawn;
    // The bound leaves out the closing record, so its letter is never compared and it cannot be
    // drawn twice.
    for (std::size_t k = 0; k + 1 < f.listes.size(); ++k) {
        if (f.listes[k].cLettre == f.L) {
            drawn.push_back(&f.listes[k]);
        }
    }
    drawn.push_back(&f.listes.back());
    // The boxes are placed for the boxes drawn, so the closing box always has its place.
    const std::vector<layout::Rect> boxes = Place_Cases(static_cast<int>(drawn.size()));
    // The loop runs over the boxes, not the records: a count the layout refuses gives no boxes and
    // draws nothing. Affiche_Listes has already turned away counts above kMaxCases.
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const bool closing = k + 1 == boxes.size();
        const std::string number = preview::NumeroListe(drawn[k]->szNumero);
        Dessine_Case_Liste(boxes[k], closing ? nullptr : number.c_str(), drawn[k]->szNom);
    }
}

void Affiche_Listes(const char* name) {
    s_FichierListes f;
    const int read = Lit_Fichier_Listes(name, f);
    if (read == -1) {
        Erreur_Fichier(kOpenError, name);
        return;
    }
    // Starts at 1 for the closing box: 41 lists of the chosen letter make 42 boxes, which still
    // fit, and 42 lists make 43, which is a read error.
    int shown = 1;
    // Written as k + 1 < size() because the vector may be empty after a failed read, where size()
    // - 1 would wrap round.
    for (std::size_t k = 0; k + 1 < f.listes.size(); ++k) {
        shown += f.listes[k].cLettre == f.L ? 1 : 0;
    }
    if (read < 0 || shown > kMaxCases) {
        Erreur_Fichier(kReadError, name);
        return;
    }
    preview::Init_Graphique();
    preview::Init_GX();
    Dessine_Ecran_Listes(f);
    for (;;) {
        setfillstyle(SOLID_FILL, BLACK);
        // Clears the strip at the bottom before the prompt is drawn again; the boxes above stay as
        // they are.
        bar(0, 438, 639, 479);
        preview::Style(6, CENTER_TEXT, WHITE);
        outtextxy(320, 470, f.invite.c_str());
        const int key = preview::Attend_Touche();
        if (key != 'F' && key != 'f') {
            break;
        }
        // The prompt is on the screen at this point, so the picture contains it.
        preview::Sauve_PCX(f.nomPCX);
    }
    preview::Ferme_Graphique();
}

}  // namespace

}  // namespace listes

int listview(int argc, char* argv[]) {
    listes::Affiche_Listes(argc >= 2 ? argv[1] : listes::kDefaultName);
    return 0;
}
