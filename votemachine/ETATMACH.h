// The voting machine's program-wide state: the state loop's current state, the switches, the
// card in the reader and the voter's selections, and the small functions on the card record.
#pragma once

#include <cstdint>

// Dimensions of the selections: ballots, list entries per ballot (the blank-vote entry
// included) and positions per list (the list head included).
inline constexpr int kMaxBallots = 3;
inline constexpr int kMaxLists = 51;
inline constexpr int kMaxPositions = 100;
// The card record buffer: 11 + V characters and a NUL.
inline constexpr int kCardBuffer = 75;

// MODE_DEMO when the switch "-NOCARD" is given.
inline constexpr uint16_t kModeDemo = 0x5555;

// A state of the state loop: it does its work, sets ETAT_COURANT and returns 0.
using Etat = int (*)();

extern Etat ETAT_COURANT;
extern int16_t CODE_MESSAGE;
extern uint16_t MODE_DEMO;
extern uint16_t CURSEUR_CRAYON;
extern char CARTE[kCardBuffer];
extern int16_t SCRUTIN_COURANT;
extern int16_t LISTE_COURANTE;
extern unsigned char REVUE_VOTE;
extern int16_t VOTE_ACTIF;
extern int16_t ECHECS_LECTURE;
// Per ballot, list and position: 1 = marked.
extern unsigned char CHOIX[kMaxBallots][kMaxLists][kMaxPositions];
// Per ballot and list: 1 = the list carries marks.
extern unsigned char LISTE_CHOISIE[kMaxBallots][kMaxLists];
// Per ballot: 0 no list chosen (blank vote), 1 a list chosen, 2 ballot not offered.
extern unsigned char ETAT_SCRUTIN[kMaxBallots];

// The states of the state loop.
int Etat_Attente_Carte();
int Etat_Scrutin_Suivant();
int Etat_Ecran_Listes();
int Etat_Ecran_Candidats();
int Etat_Confirme_Blanc();
int Etat_Encode_Vote();
int Etat_Ecrit_Carte();
int Etat_Message();
int Etat_Revue_Vote();

// Clears CHOIX, LISTE_CHOISIE and ETAT_SCRUTIN.
void Init_Votes();

// Writes the text and a line end to the standard output and ends the program with exit
// code 1.
[[noreturn]] void Erreur_Fatale(const char* text);

// Ends the program with the exit code. While VoteMachine (the program's entry) runs, the end
// unwinds to it as a ProgramEnd and it returns the code; elsewhere the process exits.
struct ProgramEnd {
    int code;
};
[[noreturn]] void EndProgram(int code);
// Set by VoteMachine while it runs.
extern bool PROGRAMME_ACTIF;

// Card positions 0-4 into out (6 bytes), positions 6-9 into out (5 bytes).
void Lit_Jeton_Carte(const char* card, char* out);
void Lit_Crc_Carte(const char* card, char* out);
// REVUE_VOTE := 1 when the voted flag is not '0', else 0; always 0 in demonstration mode.
void Test_Carte_Votee(const char* card);
// Voted flag := '1'.
void Marque_Carte_Votee(char* card);
// Card positions 6-9 := the card check last computed (Crc_Calcul).
void Ecrit_Crc_Carte(char* card);
