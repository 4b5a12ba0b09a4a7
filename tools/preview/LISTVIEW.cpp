#include "LISTVIEW.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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
constexpr int kFirstX = 4;

void Copie(char* to, std::size_t room, const std::string& text) {
    std::memset(to, 0, room);
    std::memcpy(to, text.data(), std::min(text.size(), room - 1));
}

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
        complete = preview::LitLigne(file, line) && complete;
    }
    const std::string& first = lines[0];
    std::string stem(5, '\0');
    for (std::size_t i = 0; i < 5; ++i) {
        stem[i] = Colonne(first, 1 + i);
    }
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
        if (!preview::LitLigne(file, line) || line.empty() || line[0] != ' ') {
            result = -2;
        } else {
            s_Liste closing;
            closing.cLettre = Colonne(first, 6);
            Copie(closing.szNumero, sizeof closing.szNumero, "--");
            Copie(closing.szNom, sizeof closing.szNom, SansBlancs(Colonnes(line, 1, 25)));
            f.listes.push_back(closing);
        }
    }
    dos::fclose(file);
    return result;
}

bool Calcul_Colonnes(int cases, s_Colonnes& c) {
    if (cases < 1 || cases > kMaxCases) {
        return false;
    }
    struct Row {
        int y0, hauteur, ecart;
    };
    static constexpr Row kRows[] = {
        {60, 60, 3}, {60, 60, 3}, {60, 60, 3}, {60, 60, 3}, {60, 60, 3},  // r = 1 to 5
        {60, 56, 3}, {55, 50, 3}, {55, 42, 3}, {55, 36, 3}, {55, 32, 3},  // 6 to 10
        {55, 30, 3}, {55, 25, 3}, {55, 25, 3}, {55, 25, 2},               // 11 to 14
    };
    const int r = (cases + 2) / 3;
    c = {3, 208, kRows[r - 1].hauteur, 3, kRows[r - 1].ecart, kRows[r - 1].y0, r};
    return true;
}

std::vector<s_Case> Place_Cases(int cases) {
    std::vector<s_Case> placed;
    s_Colonnes c;
    if (!Calcul_Colonnes(cases, c)) {
        return placed;
    }
    const bool fullSecond = cases == 3 * c.rangs || cases == 3 * c.rangs - 1;
    int x = kFirstX;
    for (int column = 0; column < c.colonnes && static_cast<int>(placed.size()) < cases; ++column) {
        const int rows = column == 1 && !fullSecond ? c.rangs - 1 : c.rangs;
        for (int row = 0; row < rows && static_cast<int>(placed.size()) < cases; ++row) {
            placed.push_back({x, c.y0 + row * (c.hauteur + c.ecart)});
        }
        x += c.largeur + c.ecartColonne;
    }
    return placed;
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
    outtextxy(320, 11, f.titre.c_str());
    outtextxy(320, 35, f.sousTitre.c_str());

    // The lists of the chosen letter, then the closing record, which is always drawn.
    std::vector<const s_Liste*> drawn;
    for (std::size_t k = 0; k + 1 < f.listes.size(); ++k) {
        if (f.listes[k].cLettre == f.L) {
            drawn.push_back(&f.listes[k]);
        }
    }
    drawn.push_back(&f.listes.back());
    s_Colonnes c = {};
    Calcul_Colonnes(static_cast<int>(drawn.size()), c);
    const std::vector<s_Case> boxes = Place_Cases(static_cast<int>(drawn.size()));
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        const int x = boxes[k].x;
        const int y = boxes[k].y;
        const int mid = y + c.hauteur / 2;
        setfillstyle(SOLID_FILL, WHITE);
        bar(x, y, x + c.largeur, y + c.hauteur);
        if (k + 1 < boxes.size()) {
            const std::string number = preview::NumeroListe(drawn[k]->szNumero);
            preview::Style(4, CENTER_TEXT, BLACK);
            preview::Ecrit(x + 11, mid, number, preview::Trait::Gras);
            settextjustify(LEFT_TEXT, CENTER_TEXT);
            preview::Ecrit(x + 28, mid, drawn[k]->szNom, preview::Trait::Gras);
        } else {
            preview::Style(5, LEFT_TEXT, BLACK);
            preview::Ecrit(x + 28, mid, drawn[k]->szNom, preview::Trait::Gras);
        }
    }
}

void Affiche_Listes(const char* name) {
    s_FichierListes f;
    const int read = Lit_Fichier_Listes(name, f);
    if (read == -1) {
        Erreur_Fichier(kOpenError, name);
        return;
    }
    int shown = 1;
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
        bar(0, 438, 639, 479);
        preview::Style(6, CENTER_TEXT, WHITE);
        outtextxy(320, 470, f.invite.c_str());
        const int key = preview::Attend_Touche();
        if (key != 'F' && key != 'f') {
            break;
        }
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
