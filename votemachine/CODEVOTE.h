// Encoding of the voter's selections onto the card record, and the card check.
//
// For each ballot in table order the vote string holds a list code written "%2d" (1 to 51 the
// chosen list entry, 99 a blank vote, 98 a ballot not offered) and the type's mark digits:
// digit k covers positions 4k .. 4k + 3 of the chosen list, position 4k in bit 3.
#pragma once

#include <cstdint>

// The card check last computed: four upper-case hexadecimal digits and a NUL.
extern char Crc_Calcul[5];
// The card-check key, derived at start-up from the short password of the access code.
extern unsigned char decryptedMacKeyMini[16];

// The card check of card positions offset .. offset + LONGUEUR_VOTE into Crc_Calcul.
// Returns 0, or a negative code with Crc_Calcul empty.
int Calcul_Crc(const char* card, int offset);

// Appends one ballot's list code and mark digits at card[position], advances position past
// them and writes a NUL there. Returns 0, or -1 (nothing written) for an unknown ballot, a
// list code outside 0 to 99, or a record that would not fit the card buffer.
int Encode_Scrutin(char* card, int ballot, int listCode, int16_t& position);

// The work of Etat_Encode_Vote: voted flag, vote string of every ballot, card check, all in
// CARTE. Returns 0 or a negative code.
int EncodeSelections();
