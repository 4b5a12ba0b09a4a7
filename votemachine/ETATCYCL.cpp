/*
 * Carries one voter's card through its cycle: wait and read, offer the ballots in turn, confirm a
 * blank vote, write the card, show the outcome. Each state stores its successor in ETAT_COURANT
 * and returns 0, and CODE_MESSAGE tells Etat_Message which screen, alarm and ejection to run. Code
 * 0 is no outcome: it sends the message state on to Etat_Ecrit_Carte, which sets 17 or 3 and comes
 * back. Apart from 11, which can lead to the review, the other codes return to Etat_Attente_Carte,
 * where the voter's state is reset.
 */
#include <cstring>

#include "CARTE.h"
#include "CODEVOTE.h"
#include "ETATMACH.h"
#include "GRAPHVM.h"
#include "LECTEUR.h"
#include "MACHVOTS.h"
#include "MESSAGES.h"
#include "TERMINAL.h"
#include "VOTEMACH.h"
#include "graphics.h"

namespace {

// Answers of CardReaderWaitCard: 97 ends the wait, 200 and 1 let it go on, and any other value is
// passed on as a message number. Ejecte_Carte also compares with 200 and 1.
constexpr int kCardInserted = 97;
constexpr int kCardInside = 200;
constexpr int kNoCard = 1;
constexpr int kReads = 3;
constexpr int kWrites = 3;
constexpr char kVersion[] = "V. 9.03";

void Reinit_Lecteur() {
    // Lecteur_Init gets the address of a local copy, so it cannot change s_ParametersMachine
    // through this pointer.
    s_Parameters params = s_ParametersMachine;
    Lecteur_Init(&params);
}

// The pen loop of the message state: the screen stays while voting is enabled.
void Boucle_Crayon() {
    // Touches are dropped; the reading is made for its refresh of VOTE_ACTIF. With VOTE_ACTIF
    // already 0 the loop does not run at all.
    while (VOTE_ACTIF != 0) {
        int x = 0, y = 0;
        Lit_Crayon(x, y);
    }
}

int Vers_Message(int outcome) {
    CODE_MESSAGE = static_cast<int16_t>(outcome);
    ETAT_COURANT = Etat_Message;
    return 0;
}

// Outcome 11: the voter chooses to see the recorded vote or not.
void Demande_Revue() {
    // Leaves only through one of the two buttons or a pen failure; a touch elsewhere starts
    // another reading. The state set here replaces the Etat_Attente_Carte that Etat_Message stored
    // beforehand.
    for (;;) {
        Curseur_Crayon(1);
        int x = 0, y = 0;
        const int r = Lit_Crayon(x, y);
        if (r == -1) {
            CODE_MESSAGE = 28;
            ETAT_COURANT = Etat_Message;
            return;
        }
        if (r != 1)
            continue;
        Curseur_Crayon(0);
        if (375 < y && y < 445) {
            if (108 < x && x < 282) {
                REVUE_VOTE = 1;
                ETAT_COURANT = Etat_Revue_Vote;
                return;
            }
            if (358 < x && x < 532) {
                REVUE_VOTE = 0;
                CODE_MESSAGE = 16;
                ETAT_COURANT = Etat_Message;
                return;
            }
        }
    }
}

}  // namespace

int Etat_Attente_Carte() {
    CODE_MESSAGE = 0;
    SCRUTIN_COURANT = 0;
    LISTE_COURANTE = 0;
    REVUE_VOTE = 0;
    VOTE_ACTIF = 1;
    char buffer[kCardBuffer] = {};
    Set_Alarm(kAlarmOff, 0);

    bool preRead = false;
    if (Orvan_Terminal()) {
        // A card already in the reader is read at once.
        Reinit_Lecteur();
        const int r = CardReaderRead(buffer);
        // Only 0 and 2 are acted on here; any other answer falls through to the ordinary wait for
        // a card.
        if (r == 0)
            preRead = true;
        else if (r == 2)
            return Vers_Message(2);
    }
    Init_Votes();
    Ecran_Attente_Carte();

    int state = preRead ? kCardInserted : CardReaderWaitCard();
    while (state != kCardInserted) {
        if (state != kCardInside && state != kNoCard)
            return Vers_Message(state);
        int x = 0, y = 0;
        const int pen = Lit_Crayon(x, y);
        if (pen == 1 && y > 450 && x > 535) {
            Style_Texte(5, LEFT_TEXT, TOP_TEXT);
            outtextxy(30, 40, kVersion);
            outtextxy(30, 60, JETON_ETENDU);
        } else if (pen == 1 && y <= 35 && x >= 550) {
            // This reading is made for its refresh of VOTE_ACTIF: a touch in the top right corner
            // ends the wait with message 13 once voting is disabled.
            Lit_Crayon(x, y);
            if (VOTE_ACTIF == 0)
                return Vers_Message(13);
        }
        if (pen == -1)
            return Vers_Message(28);
        state = CardReaderWaitCard();
    }

    int result = 0;
    // A pre-read record of the right length is used as it is. Otherwise up to three reads follow:
    // a wrong length is tried again, while a reader error ends the loop with its own code.
    if (!(preRead && static_cast<int>(std::strlen(buffer)) == LONGUEUR_CARTE)) {
        result = 12;  // three reads of the wrong length
        for (int i = 0; i < kReads; ++i) {
            // Cleared before each read, so that characters left by a longer earlier read cannot
            // count in the strlen below.
            std::memset(buffer, 0, sizeof buffer);
            const int r = CardReaderRead(buffer);
            if (r != 0) {
                result = r;
                break;
            }
            if (static_cast<int>(std::strlen(buffer)) == LONGUEUR_CARTE) {
                result = 0;
                break;
            }
        }
    }

    // The language is settled before the read result is judged, so the refusals below also come
    // after the choice. Choice and confirmation repeat until the answer is 1; a negative one is a
    // pen failure.
    if (Deux_Langues()) {
        for (;;) {
            if (Choix_Langue() < 0)
                return Vers_Message(28);
            const int confirmed = Confirme_Langue();
            if (confirmed < 0)
                return Vers_Message(28);
            if (confirmed == 1)
                break;
        }
    }

    if (result == 10 || result == 12) {
        ECHECS_LECTURE = 0;
        return Vers_Message(result);
    }
    // ECHECS_LECTURE lives on from card to card. Three failures with code 4 in a row give messages
    // 4, 4 and 41, and the count then starts again at 0; codes 10 and 12 and a successful read
    // also reset it.
    if (result != 0) {
        if (ECHECS_LECTURE < 2) {
            ++ECHECS_LECTURE;
            return Vers_Message(result);
        }
        ECHECS_LECTURE = 0;
        return Vers_Message(41);
    }

    ECHECS_LECTURE = 0;
    std::memcpy(CARTE, buffer, sizeof CARTE);
    char jeton[6];
    char check[5];
    Lit_Jeton_Carte(CARTE, jeton);
    Lit_Crc_Carte(CARTE, check);
    // The order matters: Calcul_Crc leaves its result in Crc_Calcul, so it must run before the
    // comparison with the card's own check. A wrong token, a failed computation or a differing
    // check all give message 12.
    if (std::strcmp(jeton, JETON) != 0 || Calcul_Crc(CARTE, kCategoryPos) != 0 ||
        std::strcmp(Crc_Calcul, check) != 0)
        return Vers_Message(12);

    // Sets REVUE_VOTE from the card's voted flag. In demonstration mode it stays 0, so a card
    // already voted goes on to the ballots.
    Test_Carte_Votee(CARTE);
    if (MODE_DEMO != kModeDemo && REVUE_VOTE == 1)
        return Vers_Message(11);
    ETAT_COURANT = Etat_Scrutin_Suivant;
    return 0;
}

int Etat_Scrutin_Suivant() {
    const char category = CARTE[kCategoryPos];
    // Resumes at SCRUTIN_COURANT, so whoever finishes a ballot must advance it first, as
    // Etat_Confirme_Blanc does. With category 'S' and ballot types 1, 6, 1, ballot 0 gets state 2
    // and ballot 1 is shown; the next call gives ballot 2 state 2 and passes on to encoding. A
    // category other than 'N' or 'S' is offered no ballot.
    while (SCRUTIN_COURANT < NB_SCRUTINS) {
        if (category == 'N' || (category == 'S' && SCRUTINS[SCRUTIN_COURANT].type == 6)) {
            ETAT_COURANT = Etat_Ecran_Listes;
            return 0;
        }
        ETAT_SCRUTIN[SCRUTIN_COURANT] = 2;
        SCRUTIN_COURANT = static_cast<int16_t>(SCRUTIN_COURANT + 1);
    }
    ETAT_COURANT = Etat_Encode_Vote;
    return 0;
}

int Etat_Confirme_Blanc() {
    Ecran_Vote_Blanc();
    Curseur_Crayon(2);
    while (VOTE_ACTIF != 0) {
        Curseur_Crayon(1);
        int x = 0, y = 0;
        const int r = Lit_Crayon(x, y);
        if (r == -1)
            return Vers_Message(28);  // as from every other screen
        if (r != 1)
            continue;
        Curseur_Crayon(0);
        if (200 < y && y < 290) {
            if (40 < x && x < 300) {
                // Nothing is recorded for the blank vote: the 0 that Init_Votes put in
                // ETAT_SCRUTIN already stands for it.
                SCRUTIN_COURANT = static_cast<int16_t>(SCRUTIN_COURANT + 1);
                ETAT_COURANT = Etat_Scrutin_Suivant;
                return 0;
            }
            if (340 < x && x < 600) {
                ETAT_COURANT = Etat_Ecran_Listes;
                return 0;
            }
        }
    }
    Curseur_Crayon(0);
    return Vers_Message(13);
}

int Etat_Ecrit_Carte() {
    Ecran_Ecriture();
    CODE_MESSAGE = 17;
    if (MODE_DEMO != kModeDemo) {
        char copy[kCardBuffer];
        // The reference is taken before the first write, so the comparison does not depend on what
        // CardReaderWrite does with its buffer.
        std::memcpy(copy, CARTE, sizeof copy);
        // Only a write read back equal counts: an unverified write is never reported written.
        bool verified = false;
        for (int i = 0; i < kWrites && !verified; ++i) {
            if (CardReaderWrite(CARTE) != 0) {
                CODE_MESSAGE = 3;
                continue;
            }
            char back[kCardBuffer] = {};
            if (CardReaderRead(back) == 0 && std::strcmp(back, copy) == 0) {
                CODE_MESSAGE = 17;
                verified = true;
            }
        }
        if (!verified) {
            // Needed although a failed write has set 3 already: when the writes succeed but no
            // read back matches, CODE_MESSAGE would still be the 17 set at the start.
            CODE_MESSAGE = 3;
            CardReaderWrite(" ");  // the card no longer holds a valid record
        }
    }
    ETAT_COURANT = Etat_Message;
    return 0;
}

int Etat_Message() {
    // Stored first so that code 0 and Demande_Revue can replace it; an unknown code simply returns
    // to the wait for a card.
    ETAT_COURANT = Etat_Attente_Carte;
    switch (CODE_MESSAGE) {
        case 0:
            ETAT_COURANT = Etat_Ecrit_Carte;
            break;
        case 2:
        case 4:
            Set_Alarm(kAlarmLine2, 0);
            Ecran_Carte_Illisible();
            Attente(2);
            Ejecte_Carte();
            Attente(2);
            break;
        case 3: {
            Ecran_Ecriture_Erreur();
            char card[kCardBuffer] = {};
            CardReaderRead(card);
            Set_Alarm(kAlarmBoth, 1);
            // Forces at least one pass of Boucle_Crayon, whose reading then fetches the real
            // input; the error screen and alarm stay until that input is 0.
            VOTE_ACTIF = 1;
            Boucle_Crayon();
            Ejecte_Carte();
            Attente(8);
            break;
        }
        case 5:
        case 6:
        case 9:
            Reinit_Lecteur();
            Ecran_Ecriture_Erreur();
            Set_Alarm(kAlarmLine1, 0);
            Attente(2);
            Ejecte_Carte();
            Attente(2);
            break;
        case 8:
            Attente(1);
            break;
        case 10:
        case 12:
            Ecran_Carte_Invalide();
            Set_Alarm(kAlarmBoth, 1);
            // The card stays in the reader until voting is disabled at the alarm box; only then is
            // it ejected.
            Boucle_Crayon();
            Ejecte_Carte();
            break;
        case 11:
            Set_Alarm(kAlarmLine1, 0);
            Ecran_Deja_Vote();
            Demande_Revue();
            break;
        case 13:
            Set_Alarm(kAlarmBoth, 0);
            Ecran_Vote_Interrompu();
            Attente(2);
            Ejecte_Carte();
            Attente(2);
            break;
        case 14:
            Set_Alarm(kAlarmBoth, 0);
            Ejecte_Carte();
            Attente(5);
            break;
        case 16:
            Ecran_Fin_Revue();
            Ejecte_Carte();
            Attente(2);
            break;
        case 17:
            Ecran_Vote_Enregistre();
            Ejecte_Carte();
            Attente(6);
            break;
        case 28:
            Ecran_Crayon(1);
            Set_Alarm(kAlarmLine1, 0);
            Boucle_Crayon();
            Reinit_Lecteur();
            Ejecte_Carte();
            Attente(2);
            break;
        case 41:
            Ecran_Carte_Refusee();
            Set_Alarm(kAlarmLine1, 1);
            Boucle_Crayon();
            Ejecte_Carte();
            break;
        default:
            break;
    }
    return 0;
}

int Ejecte_Carte() {
    // Blocks until the card is out and returns 1 in each case. Both branches look once a second,
    // and after five looks in vain eject again and sound the alarm. The sign for "card gone"
    // differs: CardReaderStatus gives 1 on the other machines but 0 on the ORVAN terminal.
    int result = CardReaderEject(0);
    if (!Orvan_Terminal()) {
        while (result == kCardInside) {
            for (int i = 0; i < 5; ++i) {
                Attente(1);
                if (CardReaderStatus() == kNoCard)
                    return 1;
            }
            result = CardReaderEject(0);
            Set_Alarm(kAlarmLine2, 0);
        }
        return 1;
    }
    if (result == 1)
        return 1;
    for (;;) {
        for (int i = 0; i < 5; ++i) {
            Attente(1);
            if (CardReaderStatus() == 0)
                return 1;
        }
        CardReaderEject(0);
        Set_Alarm(kAlarmLine2, 0);
    }
}
