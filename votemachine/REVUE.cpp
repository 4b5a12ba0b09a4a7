/*
 * Replays the votes held in CARTE, ballot by ballot, and turns the result into a message code.
 * Revue first checks the length of the vote string, then walks it with p, which has to pass two
 * code digits plus the ballot's mark digits before the next ballot is read. Etat_Revue_Vote stores
 * the code and hands control to Etat_Message.
 */
#include <cstring>

#include "CARTE.h"
#include "ETATMACH.h"
#include "GRAPHVM.h"
#include "MACHVOTS.h"
#include "MESSAGES.h"
#include "graphics.h"

namespace {

constexpr int kNotOffered = 98;
constexpr int kBlank = 99;

int BitsSet(int nibble) {
    int n = 0;
    for (int bit = 0; bit < 4; ++bit)
        n += (nibble >> bit) & 1;
    return n;
}

// The ballot's title for three seconds.
void Titre_Revue() {
    setfillstyle(SOLID_FILL, WHITE);
    bar(0, 0, 639, 479);
    setcolor(BLACK);
    Style_Texte(9, CENTER_TEXT, CENTER_TEXT);
    Ecrit(320, 200, Message(Titre_Scrutin()), Trait::Gras);
    Attente_Crayon(3);
}

int Revue() {
    int v = 0;
    for (int b = 0; b < NB_SCRUTINS; ++b)
        v += 2 + cfgS[SCRUTINS[b].type].digits;
    // The string must end exactly where the ballots' digit counts put it: with two ballots of 3
    // and 5 digits, v is 5 + 7 = 12, so CARTE[22] must be filled and CARTE[23] must be zero.
    if (kCardHeaderLength + v >= kCardBuffer || CARTE[10 + v] == 0 || CARTE[11 + v] != 0)
        return 12;
    int p = kVoteStringPos;
    for (int b = 0; b < NB_SCRUTINS; ++b) {
        // Titre_Scrutin goes by the current ballot, so this must be set before Titre_Revue.
        SCRUTIN_COURANT = static_cast<int16_t>(b);
        const int digits = cfgS[SCRUTINS[b].type].digits;
        const int code = ReadDecimal(CARTE + p, 2);
        const int entries = NB_LISTES[b];
        if (code != kNotOffered && code != kBlank && (code < 0 || code > entries - 1))
            return 12;
        if (code == kNotOffered) {
            p += 2 + digits;
            continue;
        }
        Titre_Revue();
        p += 2;
        if (code >= 1) {
            if (code != kBlank) {
                const int list = code - 1;
                LISTE_COURANTE = static_cast<int16_t>(list);
                const int last = NB_EFFECTIFS[b][list] + NB_SUPPLEANTS[b][list] + 1;
                int errors = 0;
                // The loop below writes at most 4 * digits positions; without the clearing, older
                // marks past them would stay.
                std::memset(CHOIX[b][list], 0, sizeof CHOIX[b][list]);
                for (int k = 0; k < digits; ++k) {
                    const int nibble = MarkDigitValue(CARTE[p + k]);
                    // The high bit comes first: a value of 10 in digit k = 1 marks positions 4 and
                    // 6.
                    for (int bit = 0; bit < 4 && 4 * k + bit < kMaxPositions; ++bit)
                        CHOIX[b][list][4 * k + bit] = (nibble & (8 >> bit)) ? 1 : 0;
                    if (4 * k > last)
                        errors += BitsSet(nibble);
                }
                p += digits;
                if (errors > 0)
                    return 12;
                Etat_Ecran_Candidats();
            } else {
                p += digits;
                Ecran_Revue_Blanc();
                Bouton_Revue();
                Attente_Crayon(10);
            }
        } else {
            // Code 0 selects no list: the title has been shown and the mark digits are passed
            // over.
            p += digits;
        }
        if (VOTE_ACTIF == 0)
            return 13;
    }
    return 16;
}

}  // namespace

// The review of a voted card: each offered ballot's title, then the recorded list with its
// marks, or the blank-vote screen. The card is not changed.
int Etat_Revue_Vote() {
    CODE_MESSAGE = static_cast<int16_t>(Revue());
    ETAT_COURANT = Etat_Message;
    return 0;
}
