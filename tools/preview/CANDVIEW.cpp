/*
 * Reads a candidate list from a fixed-column text file, places one box per candidate on a 640 by
 * 480 screen, draws it in one of four display types and then serves keys for printing and for
 * saving as PCX. Affiche_Fichiers turns the arguments into file names and calls Affiche_Fichier
 * for each, which reads the file before it enters graphics mode. The parsed s_FichierCDT then goes
 * unchanged to the drawing and to the key loop. Both derive the same s_Disposition from M and the
 * display type, so the ranges in the prompt match the layout on screen.
 */
#include "CANDVIEW.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "LAYOUT.h"
#include "PREVIEW.h"
#include "dosfile.h"
#include "graphics.h"
#include "pc.h"
#include "previewtools.h"

namespace candidats {

using preview::Colonnes;
using preview::Ecrit;
using preview::SansBlancs;
using preview::Style;
using preview::Trait;

namespace {

constexpr int kMarque = 30;           // width of the mark zone at the right end of a box
constexpr int kRayon = 8;             // mark circle
constexpr int kRayonListe = 11;       // the list head's mark circle
constexpr int kSuiteSuppleants = 70;  // from this many effective candidates the substitutes
                                      // continue the last column

constexpr const char* kUsage[] = {
    "candview (g like global)",
    "------",
    "Display screen(s) reading .dat files",
    "",
    "",
    "candview cdt1.dat [0 | 1 | 2 | 3]",
    "candview cdt%d.dat [0 | 1 | 2 | 3]",
    "",
    "Where [0 | 1 | 2 | 3] ==  display type",
    "    0 -> num[nom]O",
    "    1 -> [nom]O",
    "    2 -> num[nom]",
    "    3 -> [num nom]",
    "",
    "    if not specified: -> 3",
    "",
    "\"candview CDT%d.DAT [0 | 1 | 2 | 3]\"",
    " -> display CDT1.DAT, CDT2.DAT -> CDT9.DAT from current directoty",
    "",
};

// The literal is split because a hexadecimal escape takes every hexadecimal digit after it, and
// the following 'e' is one.
constexpr char kImprimanteOccupee[] =
    "Imprimante occup\x82"
    "e, pressez une touche.";
constexpr char kOpenError[] = "Open file (%s) ERROR.  press a key ";
constexpr char kReadError[] = "Read file (%s) ERROR.  press a key ";

// Clears the whole field and copies at most 25 characters, so the name ends in a zero byte even
// when the text is longer.
void CopieNom(char (&to)[26], const std::string& text) {
    std::memset(to, 0, sizeof to);
    std::memcpy(to, text.data(), std::min(text.size(), sizeof to - 1));
}

}  // namespace

// Resets `f`, then takes the header, prompt, title and heading lines in that order, and every
// later line as a candidate. Returns 0, -1 when the file cannot be opened, or -2 when it has too
// many candidates. Missing lines at the end are no error: their fields stay at the reset values.
int Lit_Fichier_CDT(const char* name, s_FichierCDT& f) {
    f = s_FichierCDT{};
    dos::File* file = dos::fopen(name, "r");
    if (file == nullptr) {
        return -1;
    }
    std::string line;
    std::string header;
    preview::LitLigne(file, header);
    f.numero = preview::NumeroListe(Colonnes(header, 20, 21));
    f.nom = SansBlancs(Colonnes(header, 22, 46));
    f.M = preview::Nombre(header, 47, 48);
    f.P = preview::Nombre(header, 51, 52);
    f.nomPCX = Colonnes(header, 59, 64);
    if (preview::LitLigne(file, line)) {
        f.invite = SansBlancs(line);
    }
    if (preview::LitLigne(file, line)) {
        f.titre = SansBlancs(Colonnes(line, 0, 59));
    }
    if (preview::LitLigne(file, line)) {
        f.entete = SansBlancs(Colonnes(line, 0, 34));
    }
    int result = 0;
    while (preview::LitLigne(file, line)) {
        // The test runs after a further line has been read, so a file with exactly kMaxCandidats
        // candidates still gives 0. On overflow the candidates read so far stay in `f`.
        if (static_cast<int>(f.candidats.size()) == kMaxCandidats) {
            result = -2;  // more candidates than the table holds
            break;
        }
        s_Candidat c;
        CopieNom(c.szNom1, SansBlancs(Colonnes(line, 3, 27)));
        CopieNom(c.szNom2, SansBlancs(Colonnes(line, 28, 52)));
        CopieNom(c.szNom3, Colonnes(line, 53, 77));
        // A line too short to reach this column gets a zero type, and any type but 'E' counts in
        // S.
        c.cType = line.size() > 78 ? line[78] : '\0';
        if (c.cType == 'E') {
            ++f.E;
        } else {
            ++f.S;
        }
        f.candidats.push_back(c);
    }
    dos::fclose(file);
    return result;
}

// Picks the column count, box size, gaps and prompt range from M; above 57 the last row applies.
// The closing 0 of each row is the width, set below from the type. With M up to 48, sixteen rows
// of 23 + 3 pixels from y 34 end at 446, just above the prompt band that starts at 447; the later
// rows shrink the boxes or gaps to fit more of them.
s_Disposition Calcul_Disposition(int M, int type) {
    s_Disposition d;
    if (M <= 16) {
        d = {1, 226, 34, 23, 3, 216, 1, 16, 0};
    } else if (M <= 32) {
        d = {2, 55, 34, 23, 3, 126, 17, 32, 0};
    } else if (M <= 48) {
        d = {3, 26, 34, 23, 3, 30, 33, 48, 0};
    } else if (M <= 51) {
        d = {3, 26, 34, 21, 3, 30, 49, 51, 0};
    } else if (M <= 54) {
        d = {3, 26, 34, 21, 2, 30, 52, 54, 0};
    } else {
        d = {3, 26, 37, 19, 2, 30, 55, 57, 0};
    }
    // With three columns the left margin depends on the type. Boxes 190 wide with a gap of 30,
    // starting at x 26, would put the third at 466 and run past 639; starting at 6, it lies at 446
    // and ends at 635.
    if (M > 32 && type == kTypeMarque) {
        d.x0 = 19;
    } else if (M > 32 && type == kTypeNum) {
        d.x0 = 6;
    }
    static constexpr int kLargeur[] = {180, 180, 190, 170};
    d.largeur = kLargeur[type >= 0 && type <= 3 ? type : kTypeCase];
    return d;
}

// Returns the boxes in the order of the candidates: the effective ones down each column from left
// to right, then the S substitutes. Dessine_Ecran_Candidats pairs box k with candidate k, so this
// order must hold.
s_Plan Plan_Candidats(const s_Disposition& d, int P, int E, int S) {
    s_Plan plan;
    plan.colonnes = layout::ColumnCounts(d.colonnes, P, E, S);
    const int pas = d.hauteur + d.ecart;
    int x = d.x0;
    // Starts one row above the first box, so that "one row below the last" is the top of the first
    // column when no box has been placed.
    s_Case last = {d.x0, d.y0 - pas};
    for (int n : plan.colonnes) {
        for (int r = 0; r < n; ++r) {
            last = {x, d.y0 + r * pas};
            plan.cases.push_back(last);
        }
        x += d.largeur + d.ecartColonne;
    }
    if (S > 0) {
        // Below the limit, the substitutes get a column of their own whose right edge is as far
        // from 639 as x0 is from 0: x0 26 and width 170 give x 443, ending at 613. From the limit
        // on, they follow the last effective box.
        s_Case at = E < kSuiteSuppleants ? s_Case{639 - (d.x0 + d.largeur), d.y0}
                                         : s_Case{last.x, last.y + pas};
        plan.entete = true;
        plan.caseEntete = at;
        for (int i = 0; i < S; ++i) {
            // The step comes before the box is stored because the heading holds the first place:
            // with the heading at y 34 and a pitch of 26, the first substitute is at 60.
            at.y += pas;
            plan.cases.push_back(at);
        }
    }
    return plan;
}

// Expands the file's prompt by hand instead of passing it to printf. The first three %d take M,
// bas and haut, and the first %s after them takes the word; other %d and %s stay as they are, and
// %% gives one %. With M 20, "%d (%d-%d) %s" becomes "20 (17-32) ONVOLLEDIGE"; with M 32 the word
// is VOLLEDIGE. A prompt without %d comes back untouched, even its %%.
std::string Formate_Invite(const std::string& prompt, const s_Disposition& d, int M) {
    if (prompt.find("%d") == std::string::npos) {
        return prompt;
    }
    const int numbers[3] = {M, d.bas, d.haut};
    const char* word = M == d.haut ? "VOLLEDIGE" : "ONVOLLEDIGE";
    int next = 0;  // 0 to 2: the numbers, 3: the word
    std::string out;
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        const char c = prompt[i];
        const char after = i + 1 < prompt.size() ? prompt[i + 1] : '\0';
        if (c == '%' && after == 'd' && next < 3) {
            out += std::to_string(numbers[next++]);
            ++i;
        } else if (c == '%' && after == 's' && next == 3) {
            out += word;
            ++next;
            ++i;
        } else if (c == '%' && after == '%') {
            out += '%';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

int Type_Affichage(int argc, char* argv[]) {
    if (argc < 3) {
        return kTypeCase;
    }
    char* end = nullptr;
    const long type = std::strtol(argv[2], &end, 10);
    // Text that does not start with a number, or a number outside 0 to 3, falls back to kTypeCase.
    // Characters after the number are ignored, so "2x" gives 2.
    return (end != argv[2] && type >= 0 && type <= 3) ? static_cast<int>(type) : kTypeCase;
}

void Affiche_Usage() {
    std::fputs("candvw: almost one parameter expected.\n", stderr);
    for (const char* line : kUsage) {
        std::printf("%s\n", line);
    }
    std::fflush(stdout);
}

// A mark circle outlined in dark grey, filled white.
void Dessine_Cercle(int x, int y, int rayon) {
    // The outline must come first and in the colour given to floodfill, which spreads from the
    // centre until it meets that colour.
    setcolor(DARKGRAY);
    circle(x, y, rayon);
    setfillstyle(SOLID_FILL, WHITE);
    floodfill(x, y, DARKGRAY);
}

void Ecrit_Nom_Candidat(const s_Candidat& c, int x, int y, const s_Disposition& d, int type) {
    const bool marque = type == kTypeNumMarque || type == kTypeMarque;
    Style(4, LEFT_TEXT, BLACK);
    if (c.szNom1[0] == '\0' && c.szNom2[0] == '\0') {
        return;
    }
    // Without a mark zone the first name starts at 22, clear of the number centred at x + 10. With
    // one it starts at the left edge, and the second name is centred in what the zone leaves: (180
    // - 30) / 2 = 75.
    outtextxy(x + (marque ? 1 : 22), y + d.hauteur / 3 - 2, c.szNom1);
    if (c.szNom2[0] != '\0') {
        settextjustify(CENTER_TEXT, CENTER_TEXT);
        outtextxy(x + (marque ? (d.largeur - kMarque) / 2 : d.largeur / 2), y + 2 * d.hauteur / 3,
                  c.szNom2);
    }
}

void Case_Blanche(int x1, int y1, int x2, int y2) {
    setfillstyle(SOLID_FILL, WHITE);
    bar(x1, y1, x2, y2);
}

// Paints over the right end of a box, so Case_Blanche must have drawn the box before.
void Zone_Marque(int x, int y, const s_Disposition& d) {
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(x + d.largeur - kMarque, y, x + d.largeur - 1, y + d.hauteur - 1);
    Dessine_Cercle(x + d.largeur - 16, y + d.hauteur / 2, kRayon);
}

void Numero(int x, int y, int i, int colour, int dx) {
    Style(5, CENTER_TEXT, colour);
    Ecrit(x, y, std::to_string(i), Trait::Gras, dx);
}

void Entete_Liste(const s_FichierCDT& f, const s_Disposition& d, int type) {
    const int W = d.largeur;
    if (type == kTypeNumMarque || type == kTypeMarque) {
        // `h` anchors the group: the number ends at h - 10, the mark square spans h + 10 to h + 40
        // and the name starts at h + 60. The limits 16 and 32 are those at which
        // Calcul_Disposition changes its column count.
        const int h = f.M <= 16 ? 280 : f.M <= 32 ? 110 : (type == kTypeMarque ? 73 : 80);
        setfillstyle(SOLID_FILL, LIGHTGRAY);
        bar(h + 10, 2, h + 40, 27);
        Dessine_Cercle(h + 25, 15, kRayonListe);
        Style(6, RIGHT_TEXT, WHITE);
        Ecrit(h - 10, 13, f.numero, Trait::Epais, -1);
        Style(6, LEFT_TEXT, WHITE);
        Ecrit(h + 60, 13, f.nom, Trait::Epais, 1);
    } else {
        // Keeps the title box above the first column, so these values follow x0 of
        // Calcul_Disposition to within a pixel and must move with it.
        const int h = f.M <= 16 ? 226 : f.M <= 32 ? 56 : (type == kTypeNum ? 6 : 26);
        Case_Blanche(h, 2, h + W, 27);
        Style(6, LEFT_TEXT, BLACK);
        Ecrit(h + 5, 13, f.numero, Trait::Epais, -1);
        Style(6, RIGHT_TEXT, BLACK);
        Ecrit(h + W - 5, 13, f.nom, Trait::Epais, -1);
    }
}

// Draws the candidate screen of a file in the display type.
void Dessine_Ecran_Candidats(const s_FichierCDT& f, int type) {
    const s_Disposition d = Calcul_Disposition(f.M, type);
    const int W = d.largeur;
    const int rh = d.hauteur;
    setfillstyle(SOLID_FILL, BLACK);
    bar(0, 0, 639, 479);

    Entete_Liste(f, d, type);
    Style(5, RIGHT_TEXT, WHITE);
    Ecrit(630, 13, f.titre, Trait::Gras, -1);
    setcolor(WHITE);
    line(0, 30, 639, 30);

    const s_Plan plan = Plan_Candidats(d, f.P, f.E, f.S);
    // The plan's box count comes from P, E and S, and the shorter of the two lists bounds the
    // loop, so neither is read past its end.
    const int total =
        std::min(static_cast<int>(plan.cases.size()), static_cast<int>(f.candidats.size()));
    for (int k = 0; k < total; ++k) {
        const int i = k + 1;
        const int x = plan.cases[k].x;
        const int y = plan.cases[k].y;
        // Position decides this, not cType: the first E lines of the file are taken as the
        // effective candidates, so the file must list them before the substitutes.
        const bool effectif = k < f.E;
        // The box is narrowed by 20 pixels at each side, and the number stands left of it in white
        // on the black background. Substitutes of this type take the branch below, with a full box
        // and a black number inside. Numbering runs on: after 10 effective candidates the first
        // substitute is 11.
        if (type == kTypeNum && effectif) {
            Case_Blanche(x + 20, y, x + W - 20, y + rh - 1);
            Numero(x + 10, y + rh / 2 - 2, i, WHITE, 1);
        } else {
            Case_Blanche(x, y, x + W - 1, y + rh - 1);
            if (type == kTypeNumMarque || type == kTypeMarque) {
                Zone_Marque(x, y, d);
                if (type == kTypeNumMarque && effectif) {
                    Numero(x - 10, y + rh / 2 - 2, i, WHITE, -1);
                }
            } else {
                Numero(x + 10, y + rh / 2 - 2, i, BLACK, 1);
            }
        }
        Ecrit_Nom_Candidat(f.candidats[k], x, y, d, type);
    }
    if (plan.entete) {
        Style(6, CENTER_TEXT, WHITE);
        Ecrit(plan.caseEntete.x + (W + 30) / 2, plan.caseEntete.y + rh / 2 - (d.ecart + 1),
              f.entete, Trait::Gras, 1);
    }
}

// The keys of one screen; returns when the screen ends.
void Touches_Ecran(const s_FichierCDT& f, int type) {
    // The prompt band is cleared and written again on each turn, which also removes the printer
    // message. Saving keeps the screen open, while printing or any key without a function ends it.
    const s_Disposition d = Calcul_Disposition(f.M, type);
    const std::string invite = Formate_Invite(f.invite, d, f.M);
    for (;;) {
        setfillstyle(SOLID_FILL, BLACK);
        bar(0, 447, 639, 479);
        Style(6, CENTER_TEXT, WHITE);
        outtextxy(320, 470, invite.c_str());
        const int key = preview::Attend_Touche();
        if (key == 'P' || key == 'p' || key == 'I' || key == 'i') {
            // Any status but 0x90 counts as busy: the message waits for a key, that key is
            // dropped, and the user must ask for the print again.
            if (preview::Etat_Imprimante() != 0x90) {
                setfillstyle(SOLID_FILL, BLACK);
                bar(0, 438, 639, 479);
                Style(6, CENTER_TEXT, WHITE);
                outtextxy(320, 470, kImprimanteOccupee);
                preview::Attend_Touche();
                continue;
            }
            preview::Imprime_Ecran();
            return;
        }
        if (key == 'F' || key == 'f') {
            preview::Sauve_PCX(preview::NomFichierSur(f.nomPCX) + ".pcx");
            continue;
        }
        return;
    }
}

// A file that cannot be shown: the message on the error stream, then a key.
void Erreur_Fichier(const char* format, const char* name) {
    // `format` must hold exactly one %s, as kOpenError and kReadError do. The flush puts the
    // message out before the wait for a key.
    std::fprintf(stderr, format, name);
    std::fflush(stderr);
    preview::Attend_Touche();
}

void Affiche_Ecran_Candidats(const s_FichierCDT& f, int type) {
    Dessine_Ecran_Candidats(f, type);
    Touches_Ecran(f, type);
}

// Shows one file; false when it cannot be opened (nothing is shown then).
bool Affiche_Fichier(const char* name, int type) {
    s_FichierCDT f;
    const int read = Lit_Fichier_CDT(name, f);
    // Stays silent because Affiche_Fichiers tries up to nine names and reports only when none
    // opened. A file with too many candidates has its own message and returns true, so it is not
    // reported a second time.
    if (read == -1) {
        return false;
    }
    if (read < 0) {
        Erreur_Fichier(kReadError, name);
        return true;
    }
    // Graphics mode starts only after a successful read, so the error messages above come out
    // before the switch.
    preview::Init_Graphique();
    preview::Init_GX();
    Affiche_Ecran_Candidats(f, type);
    preview::Ferme_Graphique();
    return true;
}

// Returns 1 after showing the usage and 0 otherwise, even when no file could be opened.
int Affiche_Fichiers(int argc, char* argv[]) {
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "-help") == 0 ||
        std::strcmp(argv[1], "-h") == 0) {
        Affiche_Usage();
        return 1;
    }
    const int type = Type_Affichage(argc, argv);
    const std::string pattern = argv[1];
    const std::size_t at = pattern.find("%d");
    // A name with "%d" stands for those of its nine files that exist.
    bool opened = false;
    // Without "%d" the loop runs once with the name as given. "cdt%d.dat" gives cdt1.dat to
    // cdt9.dat; only the first "%d" is replaced.
    for (int n = 1; n <= 9 && (n == 1 || at != std::string::npos); ++n) {
        std::string name = pattern;
        if (at != std::string::npos) {
            name.replace(at, 2, std::to_string(n));
        }
        // The call stands left of the || so that it runs for every name; the other way round, the
        // first file opened would stop the rest from being shown.
        opened = Affiche_Fichier(name.c_str(), type) || opened;
    }
    if (!opened) {
        Erreur_Fichier(kOpenError, pattern.c_str());
    }
    return 0;
}

}  // namespace

}  // namespace candidats

int candview(int argc, char* argv[]) {
    return candidats::Affiche_Fichiers(argc, argv);
}
