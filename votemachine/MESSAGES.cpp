/*
 * Holds the machine's texts in two message tables and draws the full-screen notices from them.
 * Init_Messages must run first, because the loader writes through the pointers it sets; Lit_Langue
 * then reads the language code and fills one or both tables. MESSAGES_COURANTS selects the table
 * Message reads, and Choix_Langue switches it to the voter's choice. Screens shown in both
 * languages use Message_P and Message_S instead, which do not depend on that choice. The screen
 * functions only draw, while Choix_Langue and Confirme_Langue also wait for the pen.
 */
#include "MESSAGES.h"

#include <cstring>

#include "CLES.h"
#include "ETATMACH.h"
#include "GRAPHVM.h"
#include "LAYOUT.h"
#include "MACHVOTS.h"
#include "TERMINAL.h"
#include "dosfile.h"
#include "graphics.h"

char CODE_LANGUE = 0;
char CODE_LANGUE_COURANT = 0;
char LETTRE_LANGUE = 'F';
char* MESSAGES_PRIMAIRES[kMessages];
char* MESSAGES_SECONDAIRES[kMessages];
char** MESSAGES_COURANTS = MESSAGES_PRIMAIRES;

namespace {

// Storage behind the pointer tables; static, so each message reads as empty until a file is
// loaded.
char g_primary[kMessages][kMessageSlot];
char g_secondary[kMessages][kMessageSlot];

constexpr int kLineBuffer = 64;

// Answers an empty string for a number out of range or a table not yet set up, so a screen can
// draw the result without testing it.
const char* Slot(char** table, int n) {
    if (n < 0 || n >= kMessages || table == nullptr || table[n] == nullptr)
        return "";
    return table[n];
}

// The table that is not current (for the screens that show both languages' answers).
const char* Autre(int n) {
    return Slot(MESSAGES_COURANTS == MESSAGES_PRIMAIRES ? MESSAGES_SECONDAIRES : MESSAGES_PRIMAIRES,
                n);
}

void Fond(int colour) {
    setfillstyle(SOLID_FILL, colour);
    bar(0, 0, 639, 479);
}

// Two outlines one pixel apart. On the language screens the box starts at x 108 and Reponse
// accepts from 111, so a touch on the frame does not count.
void Cadre_Double(int left, int top, int right, int bottom) {
    setcolor(BLACK);
    rectangle(left, top, right, bottom);
    rectangle(left + 1, top + 1, right - 1, bottom - 1);
}

// A white screen with black text, centred, of the size.
void Ecran_Blanc(int size) {
    Fond(WHITE);
    setcolor(BLACK);
    Style_Texte(size, CENTER_TEXT, CENTER_TEXT);
}

void Vertical(int vertical) {
    settextjustify(CENTER_TEXT, vertical);
}

// The panel of the language screens: black screen, white panel and the two answer boxes.
void Panneau_Langue() {
    // The boxes are centred on x 195 and 445, where the language screens write their answers.
    // Moving a box means changing those positions, Reponse and the y range tested by its callers
    // too.
    Fond(BLACK);
    setfillstyle(SOLID_FILL, WHITE);
    bar(50, 80, 590, 300);
    Cadre_Double(108, 198, 282, 292);
    Cadre_Double(358, 198, 532, 292);
    Style_Texte(6, CENTER_TEXT, TOP_TEXT);
}

bool Contient(const char* text, const char* word) {
    return std::strstr(text, word) != nullptr;
}

// A touch in one of the two answer boxes of the language screens (200 < y < 290).
int Reponse(int x) {
    if (110 < x && x < 280)
        return 0;
    if (360 < x && x < 530)
        return 1;
    return -1;
}

}  // namespace

const char* Message(int n) {
    return Slot(MESSAGES_COURANTS, n);
}

const char* Message_P(int n) {
    return Slot(MESSAGES_PRIMAIRES, n);
}

const char* Message_S(int n) {
    return Slot(MESSAGES_SECONDAIRES, n);
}

// True for exactly the codes for which Charge_Messages fills the secondary table; a new
// two-language code has to be added in both places.
bool Deux_Langues() {
    return CODE_LANGUE_COURANT == '5' || CODE_LANGUE_COURANT == '6' || CODE_LANGUE_COURANT == '8';
}

void Init_Messages() {
    for (int i = 0; i < kMessages; ++i) {
        MESSAGES_PRIMAIRES[i] = g_primary[i];
        MESSAGES_SECONDAIRES[i] = g_secondary[i];
    }
    MESSAGES_COURANTS = MESSAGES_PRIMAIRES;
}

void Lit_Fichier_Messages(const char* name, char** table) {
    dos::File* file = dos::fopen(name, "r");
    // The lines below use file without another test, so they rely on Erreur_Fatale not returning.
    if (file == nullptr)
        Erreur_Fatale("MESSAGE FILE ERROR");
    // Emptied first, so that a file with fewer lines leaves its last messages empty instead of
    // keeping those of an earlier load.
    for (int i = 0; i < kMessages; ++i)
        table[i][0] = 0;
    char line[kLineBuffer];
    // A message's number is its line's place in the file, counted from 0, so an empty line still
    // takes up a number.
    for (int slot = 0; slot < kMessages && dos::fgets(line, sizeof line, file) != nullptr; ++slot) {
        std::size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] == '\n') {
            line[--n] = 0;
        } else if (n == sizeof line - 1) {
            // An over-long line: the rest of it is passed over.
            int c;
            // Without this the rest would be read as the next message and shift all later numbers.
            // A line of exactly 63 characters comes here too: only its line end is left to pass
            // over.
            do {
                c = dos::fgetc(file);
            } while (c != '\n' && c != EOF);
        }
        if (n > static_cast<std::size_t>(kMessageText))
            line[kMessageText] = 0;
        std::strncpy(table[slot], line, kMessageSlot - 1);
        table[slot][kMessageSlot - 1] = 0;
    }
    dos::fclose(file);
}

void Charge_Messages() {
    // With codes '3' and '7' the secondary table is not touched.
    switch (CODE_LANGUE) {
        case '3':
            Lit_Fichier_Messages("messagea", MESSAGES_PRIMAIRES);
            break;
        case '5':
            Lit_Fichier_Messages("messagef", MESSAGES_PRIMAIRES);
            Lit_Fichier_Messages("messagea", MESSAGES_SECONDAIRES);
            break;
        case '6':
            Lit_Fichier_Messages("messagef", MESSAGES_PRIMAIRES);
            Lit_Fichier_Messages("messagen", MESSAGES_SECONDAIRES);
            break;
        case '7':
            Lit_Fichier_Messages("messagef", MESSAGES_PRIMAIRES);
            break;
        case '8':
            Lit_Fichier_Messages("messagea", MESSAGES_PRIMAIRES);
            Lit_Fichier_Messages("messagef", MESSAGES_SECONDAIRES);
            break;
        default:
            Erreur_Fatale("Unknow language");
    }
}

void Lit_Langue() {
    dos::File* file = dos::fopen("machvots.tbl", "r");
    if (file == nullptr)
        Erreur_Fatale("Machvots.tbl FILE ERROR");
    char header[16] = {};
    const std::size_t got = dos::fread(header, 1, sizeof header, file);
    dos::fclose(file);
    // The code is the header's 16th character. A short header gives 0, which Charge_Messages
    // treats as an unknown language.
    CODE_LANGUE = got == sizeof header ? header[15] : 0;
    CODE_LANGUE_COURANT = CODE_LANGUE;
    LETTRE_LANGUE = CODE_LANGUE == '3' || CODE_LANGUE == '8' ? 'A' : 'F';
    Charge_Messages();
    // Back to the primary table, so a choice made before a reload does not carry over.
    MESSAGES_COURANTS = MESSAGES_PRIMAIRES;
}

int Choix_Langue() {
    Ecran_Choix_Langue();
    Curseur_Crayon(2);
    for (;;) {
        Curseur_Crayon(1);
        int x = 0, y = 0;
        const int r = Lit_Crayon(x, y);
        // A negative result from the pen ends the wait and is passed on to the caller; a touch
        // outside both boxes just goes round the loop again.
        if (r < 0)
            return r;
        if (r == 1 && 200 < y && y < 290) {
            Curseur_Crayon(0);
            const int answer = Reponse(x);
            // Right is the secondary table and left the primary one, matching the sides on which
            // Ecran_Choix_Langue writes them.
            if (answer == 1) {
                LETTRE_LANGUE = 'N';
                MESSAGES_COURANTS = MESSAGES_SECONDAIRES;
                return 1;
            }
            if (answer == 0) {
                LETTRE_LANGUE = 'F';
                MESSAGES_COURANTS = MESSAGES_PRIMAIRES;
                return 1;
            }
        }
    }
}

int Confirme_Langue() {
    Ecran_Confirme_Langue();
    Curseur_Crayon(2);
    for (;;) {
        Curseur_Crayon(1);
        int x = 0, y = 0;
        const int r = Lit_Crayon(x, y);
        if (r < 0)
            return r;
        if (r == 1) {
            Curseur_Crayon(0);
            if (200 < y && y < 290) {
                const int answer = Reponse(x);
                // Left confirms with 1 and right declines with 0, so a caller must tell 0 apart
                // from the negative pen errors.
                if (answer == 0)
                    return 1;
                if (answer == 1)
                    return 0;
            }
        }
    }
}

// Gives the number of the message that titles the current ballot. For other types, or an index
// outside SCRUTINS, it is 0, which Message treats as the file's first line and not as "no title".
int Titre_Scrutin() {
    if (SCRUTIN_COURANT < 0 || SCRUTIN_COURANT >= kMaxBallots)
        return 0;
    switch (SCRUTINS[SCRUTIN_COURANT].type) {
        case 5:
            return 12;
        case 6:
            return 15;
        case 8:
            return 134;
        case 9:
            return 137;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------- screens

void Ecran_Bienvenue() {
    Ecran_Blanc(13);
    if (Deux_Langues()) {
        Ecrit(320, 160, Message_P(88), Trait::Gras);
        Ecrit(320, 340, Message_S(88), Trait::Gras);
    } else {
        Ecrit(320, 240, Message_P(88), Trait::Gras);
    }
}

void Ecran_Erreur_Disquette() {
    Ecran_Blanc(13);
    // The upper text hangs down from y 160 and the lower one stands on y 340. With a single
    // language the same message fills both places.
    Vertical(TOP_TEXT);
    Ecrit(320, 160, Message_P(87), Trait::Gras);
    Vertical(BOTTOM_TEXT);
    Ecrit(320, 340, Deux_Langues() ? Message_S(87) : Message_P(87), Trait::Gras);
    Set_Alarm(kAlarmBoth, 1);
}

void Ecran_Code_Acces() {
    Fond(BLACK);
    setcolor(WHITE);
    Style_Texte(12, CENTER_TEXT, CENTER_TEXT);
    if (Deux_Langues()) {
        Ecrit(160, 50, Message_P(89), Trait::Gras);
        Ecrit(480, 50, Message_S(89), Trait::Gras);
    } else {
        Ecrit(320, 50, Message_P(89), Trait::Gras);
    }
    static const char* const kLabels[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    setfillstyle(SOLID_FILL, WHITE);
    Style_Texte(6, CENTER_TEXT, CENTER_TEXT);
    for (int key = 0; key < layout::kKeypadKeys; ++key) {
        const layout::Rect r = layout::KeypadKey(key);
        // Keeps the rectangle exactly as drawn for this key.
        CODE_KEYS[key] = r;
        bar(r.left, r.top, r.right, r.bottom);
        setcolor(BLACK);
        // kLabels has ten entries, so key 10, the erase key, must not reach it; its label comes
        // from message 94.
        if (key < 10) {
            Ecrit(r.left + 10, r.top + 10, kLabels[key], Trait::Gras);
        } else if (Deux_Langues()) {
            Ecrit(r.left + 64, r.top + 16, Message_P(94));
            Ecrit(r.left + 64, r.top + 48, Message_S(94));
        } else {
            Ecrit(r.left + 64, r.top + 32, Message_P(94));
        }
    }
}

void Ecran_Attente_Carte() {
    Ecran_Blanc(9);
    // Both languages are shown whichever table is current: the primary in the upper half, the
    // secondary 200 pixels lower.
    if (Deux_Langues()) {
        Ecrit(320, 120, Message_P(30), Trait::Gras);
        Ecrit(320, 150, Message_P(31), Trait::Gras);
        Ecrit(320, 180, Message_P(107), Trait::Gras);
        Ecrit(320, 320, Message_S(30), Trait::Gras);
        Ecrit(320, 350, Message_S(31), Trait::Gras);
        Ecrit(320, 380, Message_S(107), Trait::Gras);
    } else {
        Ecrit(320, 210, Message(30), Trait::Gras);
        Ecrit(320, 240, Message(31), Trait::Gras);
        Ecrit(320, 270, Message(107), Trait::Gras);
    }
    if (MODE_DEMO == kModeDemo)
        Ecrit(300, 40, "Demo");
}

void Ecran_Choix_Langue() {
    Panneau_Langue();
    Ecrit(195, 240, Message_P(45), Trait::Gras);
    Ecrit(445, 240, Message_S(45), Trait::Gras);
    Ecrit(320, 110, Message_P(52), Trait::Gras);
    Ecrit(320, 140, Message_S(52), Trait::Gras);
}

void Ecran_Confirme_Langue() {
    Panneau_Langue();
    // Each box carries its answer in the chosen language and, 20 pixels lower, in the other one,
    // so Choix_Langue should have set the current table before.
    Ecrit(195, 230, Message(74), Trait::Gras);
    Ecrit(195, 250, Autre(74), Trait::Gras);
    Ecrit(445, 230, Message(75), Trait::Gras);
    Ecrit(445, 250, Autre(75), Trait::Gras);
    Ecrit(320, 120, Message(65), Trait::Gras);
    if (CODE_LANGUE_COURANT == '5' || CODE_LANGUE_COURANT == '8')
        Ecrit(320, 140, Message(76), Trait::Gras);
    else if (CODE_LANGUE_COURANT == '6')
        Ecrit(320, 140, Message(29), Trait::Gras);
}

void Ecran_Vote_Blanc() {
    setfillstyle(SOLID_FILL, BLACK);
    // Starts at y 30, leaving whatever stands in the top 30 rows on screen.
    bar(0, 30, 639, 479);
    setfillstyle(SOLID_FILL, WHITE);
    bar(20, 80, 620, 300);
    Cadre_Double(38, 198, 302, 292);
    Cadre_Double(338, 198, 602, 292);
    Style_Texte(6, CENTER_TEXT, TOP_TEXT);
    // The two boxes share one line of their text and differ in the other: here the second line
    // differs (58 or 59), in the other branch the first (57 or 59).
    if (CODE_LANGUE_COURANT == '6' && LETTRE_LANGUE == 'N') {
        Ecrit(170, 220, Message(57));
        Ecrit(170, 260, Message(58));
        Ecrit(470, 220, Message(57));
        Ecrit(470, 260, Message(59));
        // Writes the one word a second time at a fixed x of its own, 39 pixels right of the box's
        // centre. The position suits one wording of the message, so a changed text needs a new x;
        // without the word nothing is added.
        if (Contient(Message(58), "bevestigen"))
            Ecrit(209, 260, "bevestigen");
    } else {
        Ecrit(170, 220, Message(57));
        Ecrit(170, 260, Message(58));
        Ecrit(470, 220, Message(59));
        Ecrit(470, 260, Message(58));
        if (Contient(Message(57), "confirmer"))
            Ecrit(252, 220, "confirmer");
        else if (Contient(Message(57), "Best\x84tigen"))
            Ecrit(191, 220, "Best\x84tigen");
    }
    Style_Texte(7, CENTER_TEXT, TOP_TEXT);
    Ecrit(320, 110, Message(55));
    Ecrit(320, 140, Message(56));
}

void Ecran_Deja_Vote() {
    Ecran_Blanc(8);
    Ecrit(320, 160, Message(32), Trait::Epais);
    Ecrit(320, 230, Message(33), Trait::Epais);
    Ecrit(320, 320, Message(90), Trait::Epais);
    Cadre_Double(107, 374, 283, 446);
    Ecrit(195, 407, Message(74), Trait::Gras);
    Cadre_Double(357, 374, 533, 446);
    Ecrit(445, 407, Message(91), Trait::Gras);
}

void Ecran_Ecriture() {
    Ecran_Blanc(12);
    Ecrit(320, 240, Message(38), Trait::Gras);
}

void Ecran_Vote_Enregistre() {
    Ecran_Blanc(10);
    Ecrit(320, 80, Message(38), Trait::Epais);
    Style_Texte(7, CENTER_TEXT, CENTER_TEXT);
    Ecrit(320, 150, Message(39), Trait::Epais);
    Ecrit(320, 200, Message(40), Trait::Epais);
    Ecrit(320, 250, Message(108), Trait::Epais);
    Ecrit(320, 300, Message(109), Trait::Epais);
    Ecrit(320, 350, Message(110), Trait::Epais);
}

void Ecran_Ecriture_Erreur() {
    Ecran_Blanc(10);
    Vertical(TOP_TEXT);
    Ecrit(320, 200, Message(53), Trait::Epais);
    // Also replaces the TOP_TEXT alignment set above, so this line stands on y 300 instead of
    // hanging from it.
    Style_Texte(7, CENTER_TEXT, BOTTOM_TEXT);
    Ecrit(320, 300, Message(44), Trait::Gras);
}

void Ecran_Carte_Illisible() {
    Ecran_Blanc(8);
    Ecrit(320, 150, Message(34), Trait::Epais);
    Ecrit(320, 250, Message(35), Trait::Epais);
    Ecrit(320, 350, Message(36), Trait::Epais);
}

void Ecran_Carte_Invalide() {
    Ecran_Blanc(10);
    // The first text ends at y 180 and the third begins at y 280, which leaves the middle one 100
    // pixels centred on y 230.
    Vertical(BOTTOM_TEXT);
    Ecrit(320, 180, Message(41), Trait::Epais);
    Vertical(CENTER_TEXT);
    Ecrit(320, 230, Message(42), Trait::Epais);
    Vertical(TOP_TEXT);
    Ecrit(320, 280, Message(43), Trait::Epais);
    Style_Texte(7, CENTER_TEXT, BOTTOM_TEXT);
    Ecrit(320, 400, Message(44));
    // The same text one pixel lower, which thickens its horizontal strokes.
    Ecrit(320, 401, Message(44));
}

void Ecran_Carte_Refusee() {
    Ecran_Blanc(8);
    Ecrit(320, 200, Message(17), Trait::Epais);
    Ecrit(320, 300, Message(20), Trait::Epais);
}

void Ecran_Vote_Interrompu() {
    Ecran_Blanc(10);
    Ecrit(320, 240, Message(37), Trait::Epais);
}

void Ecran_Fin_Revue() {
    Ecran_Blanc(9);
    Ecrit(320, 160, Message(39), Trait::Epais);
    Ecrit(320, 300, Message(40), Trait::Epais);
}

void Ecran_Crayon(int which) {
    Ecran_Blanc(10);
    Vertical(TOP_TEXT);
    // 0 selects messages 26 and 44; any other value gives 27 and 133.
    Ecrit(320, 200, Message(which == 0 ? 26 : 27), Trait::Epais);
    Style_Texte(7, CENTER_TEXT, BOTTOM_TEXT);
    Ecrit(320, 300, Message(which == 0 ? 44 : 133), Trait::Gras);
}

void Ecran_Revue_Blanc() {
    Fond(BLACK);
    setcolor(WHITE);
    Style_Texte(7, CENTER_TEXT, CENTER_TEXT);
    Ecrit(320, 10, Message(Titre_Scrutin()), Trait::Gras);
    setfillstyle(SOLID_FILL, WHITE);
    bar(20, 80, 620, 300);
    setcolor(BLACK);
    Style_Texte(9, CENTER_TEXT, CENTER_TEXT);
    Ecrit(320, 190, Message(55));
    Ecrit(320, 191, Message(55));
}

void Bouton_Revue() {
    setfillstyle(SOLID_FILL, WHITE);
    // These edges must agree with layout::ButtonBarTouched, which takes "back" for 110 < x < 530
    // below y 452; the label's x 320 is the middle of that span.
    Dessine_Bouton(110, 452, 530, 479);
    setcolor(BLACK);
    Style_Texte(7, CENTER_TEXT, CENTER_TEXT);
    Ecrit(320, 464, Message(92), Trait::Gras);
}
