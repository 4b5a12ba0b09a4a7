/*
 * Holds the state that the voting states share, with the helpers that clear the selections, end
 * the program and read or patch single fields of the card record. The card helpers work at fixed
 * positions and check no length, so they need a full record.
 */
#include "ETATMACH.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CARTE.h"
#include "CODEVOTE.h"

Etat ETAT_COURANT;
int16_t CODE_MESSAGE;
uint16_t MODE_DEMO;
uint16_t CURSEUR_CRAYON;
char CARTE[kCardBuffer];
int16_t SCRUTIN_COURANT;
int16_t LISTE_COURANTE;
unsigned char REVUE_VOTE;
int16_t VOTE_ACTIF;
int16_t ECHECS_LECTURE;
unsigned char CHOIX[kMaxBallots][kMaxLists][kMaxPositions];
unsigned char LISTE_CHOISIE[kMaxBallots][kMaxLists];
unsigned char ETAT_SCRUTIN[kMaxBallots];

void Init_Votes() {
    std::memset(CHOIX, 0, sizeof CHOIX);
    std::memset(LISTE_CHOISIE, 0, sizeof LISTE_CHOISIE);
    std::memset(ETAT_SCRUTIN, 0, sizeof ETAT_SCRUTIN);
}

bool PROGRAMME_ACTIF = false;

void EndProgram(int code) {
    std::fflush(stdout);
    // The throw lets destructors run on the way up to VoteMachine; without that catcher it would
    // end in terminate.
    if (PROGRAMME_ACTIF)
        throw ProgramEnd{code};
    std::exit(code);
}

void Erreur_Fatale(const char* text) {
    std::fputs(text, stdout);
    std::fputs("\n", stdout);
    EndProgram(1);
}

void Lit_Jeton_Carte(const char* card, char* out) {
    Recupere_Jeton(card, out);
}

void Lit_Crc_Carte(const char* card, char* out) {
    std::strncpy(out, card + kCardCheckPos, 4);
    // strncpy adds no NUL after four copied characters.
    out[4] = 0;
}

void Test_Carte_Votee(const char* card) {
    // Any character but '0' counts as voted.
    REVUE_VOTE = card[kVotedFlagPos] != '0' ? 1 : 0;
    if (MODE_DEMO == kModeDemo) {
        REVUE_VOTE = 0;
    }
}

void Marque_Carte_Votee(char* card) {
    card[kVotedFlagPos] = '1';
}

void Ecrit_Crc_Carte(char* card) {
    // Copies four characters without a NUL, so the rest of the record stays; Calcul_Crc must have
    // run first.
    std::memcpy(card + kCardCheckPos, Crc_Calcul, 4);
}
