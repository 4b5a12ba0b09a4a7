// Languages, message tables and the voting machine's message screens.
//
// Every text a voter sees comes from the message files of the election diskette, by message
// number: line n of a file is message n. The language code (machvots.tbl, position 15) chooses
// the files:
//
//   code  primary   secondary  letter at start
//   '3'   messagea  -          'A'
//   '5'   messagef  messagea   'F'
//   '6'   messagef  messagen   'F'
//   '7'   messagef  -          'F'
//   '8'   messagea  messagef   'A'
//
// Codes '5', '6' and '8' hold two languages: the screens before a card is read show both, and
// each voter chooses one when the card is inserted.
#pragma once

#include <cstdint>

inline constexpr int kMessages = 141;  // numbers 0 to 140
inline constexpr int kMessageSlot = 65;
inline constexpr int kMessageText = 62;  // characters kept of a line

extern char CODE_LANGUE;          // as read from machvots.tbl
extern char CODE_LANGUE_COURANT;  // the same during the whole run
// 'F' when the voter took the first language, 'N' the second; at start 'A' for the codes
// '3' and '8', 'F' otherwise. Chooses the layout of the blank-vote confirmation.
extern char LETTRE_LANGUE;
extern char* MESSAGES_PRIMAIRES[kMessages];
extern char* MESSAGES_SECONDAIRES[kMessages];
// The current table: the primary one, or the voter's choice.
extern char** MESSAGES_COURANTS;

// Message n of the current, primary or secondary table; "" outside the table.
const char* Message(int n);
const char* Message_P(int n);
const char* Message_S(int n);
// The language code holds two languages.
bool Deux_Langues();

// Points the tables at their slots (first thing at start).
void Init_Messages();
// Reads the language code, loads its files (Charge_Messages) and makes the primary table
// current. Ends the program with "Machvots.tbl FILE ERROR", "Unknow language" or
// "MESSAGE FILE ERROR".
void Lit_Langue();
void Charge_Messages();
// Loads a message file into a table: each line into the next slot, its line end dropped and
// its text cut at kMessageText characters (the rest of an over-long line is passed over, so
// the numbering holds); lines past the last slot are passed over; slots without a line stay
// empty. A missing file ends the program with "MESSAGE FILE ERROR".
void Lit_Fichier_Messages(const char* name, char** table);

// The language choice of a two-language election: 1, or a negative pen result.
int Choix_Langue();
// Its confirmation: 1 confirmed, 0 choose again, or a negative pen result.
int Confirme_Langue();
// The ballot title's message number by the current ballot's type: 5 -> 12, 6 -> 15,
// 8 -> 134, 9 -> 137, any other -> 0.
int Titre_Scrutin();

// Screens.
void Ecran_Bienvenue();
void Ecran_Erreur_Disquette();  // ends with the alarm 255 and its beep
void Ecran_Code_Acces();        // the keypad; stores its keys in CODE_KEYS
void Ecran_Attente_Carte();
void Ecran_Choix_Langue();
void Ecran_Confirme_Langue();
void Ecran_Vote_Blanc();
void Ecran_Deja_Vote();
void Ecran_Ecriture();
void Ecran_Vote_Enregistre();
void Ecran_Ecriture_Erreur();
void Ecran_Carte_Illisible();
void Ecran_Carte_Invalide();
void Ecran_Carte_Refusee();
void Ecran_Vote_Interrompu();
void Ecran_Fin_Revue();
// 0: the pen driver is lost (messages 26, 44); 1: outcome 28 (messages 27, 133).
void Ecran_Crayon(int which);
void Ecran_Revue_Blanc();
void Bouton_Revue();
