// The ballot box's side of the voter card record: this election's check code, the card check
// of a card or a stored vote, and the fields the validator and the urn take from a card.
#pragma once

#include <cstdint>

#include "CARTE.h"

// Size of szVoteContent: card check, category and vote string (V + 5 characters) and a NUL.
inline constexpr int kVoteContentSize = 76;

// This election's check code and identifier (the first 15 characters of the election table).
extern char JETON[6];
extern char JETON_ETENDU[16];
// The card check last computed (Calcul_Crc) and the one last taken from a card or a vote
// (Recupere_Crc): four hexadecimal digits and a NUL. A check is valid when they are equal.
extern char Crc_Calcul[5];
extern char Crc_Recup[5];
// Category of the card being recorded (urn) and of the card being prepared (validator).
extern char Statut_Vote;
extern char Statut_Val;
// The vote as the box keeps it: card positions 6 .. 10 + V (check, category, vote string).
extern char szVoteContent[kVoteContentSize];
// Vote-string length V of the election, set when the election table is read.
extern int16_t C_VOTE_MAX_BYTE;
// The card-check key, derived at opening from the short password of the access code.
extern unsigned char decryptedMacKeyMini[16];

// The ballot box's ballot types 0 to 9.
extern const BallotType cfgS[10];

// Vote-string length of an election whose ballots have these types: 2 + the type's digits for
// each ballot of a defined type; other types add nothing.
int VoteStringLength(const int16_t* types, int count);

// Writes V + 11 spaces from card position 0; writes no NUL.
void Initialise_Carte(char* card);
// The card check of the V + 1 characters at data + offset into Crc_Calcul (cards offset 10,
// stored votes offset 4). Returns 0, or a negative code with Crc_Calcul empty.
int Calcul_Crc(const char* data, int offset);
// Copies the four characters of Crc_Calcul to card positions 6 to 9.
void Encode_Crc(char* card);
// Copies the four characters at data + offset into Crc_Recup (cards offset 6, votes 0).
void Recupere_Crc(const char* data, int offset);
// szVoteContent := V + 5 characters from card position 6, the rest of its 76 bytes NUL.
void Recupere_Vote(const char* card);
// Statut_Vote, Statut_Val := card position 10.
void Recupere_stat(const char* card);
void Recupere_stat_Val(const char* card);
