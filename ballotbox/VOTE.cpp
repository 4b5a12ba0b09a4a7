/*
 * Moves fields of the voter card between a caller's buffer and the globals of this election.
 * C_VOTE_MAX_BYTE must be set first, because the blanking, the check and the vote copy take their
 * lengths from it. Encode_Crc writes whatever the last Calcul_Crc left, so the two run in that
 * order.
 */
#include "VOTE.h"

#include <cstring>

char JETON[6];
char JETON_ETENDU[16];
char Crc_Calcul[5];
char Crc_Recup[5];
char Statut_Vote;
char Statut_Val;
char szVoteContent[kVoteContentSize];
int16_t C_VOTE_MAX_BYTE;
unsigned char decryptedMacKeyMini[16];

const BallotType cfgS[10] = {
    {0, 0, 0},  {1, 29, 8},  {1, 46, 12}, {1, 40, 10}, {1, 89, 23},
    {1, 32, 8}, {1, 56, 14}, {1, 13, 4},  {1, 34, 9},  {1, 12, 3},
};

int VoteStringLength(const int16_t* types, int count) {
    int length = 0;
    for (int i = 0; i < count; ++i) {
        const int t = types[i];
        // The range test comes first so that a type outside 0 to 9 does not index cfgS.
        if (t >= 0 && t <= 9 && cfgS[t].defined == 1) {
            length += 2 + cfgS[t].digits;
        }
    }
    return length;
}

void Initialise_Carte(char* card) {
    // A negative length would turn into a huge size_t in memset.
    const int v = C_VOTE_MAX_BYTE < 0 ? 0 : C_VOTE_MAX_BYTE;
    std::memset(card, ' ', static_cast<size_t>(v + kCardHeaderLength));
}

int Calcul_Crc(const char* data, int offset) {
    return CardCheck(Crc_Calcul, data, offset, C_VOTE_MAX_BYTE, decryptedMacKeyMini);
}

void Encode_Crc(char* card) {
    std::memcpy(card + kCardCheckPos, Crc_Calcul, 4);
}

void Recupere_Crc(const char* data, int offset) {
    std::strncpy(Crc_Recup, data + offset, 4);
    Crc_Recup[4] = 0;
}

void Recupere_Vote(const char* card) {
    std::memset(szVoteContent, 0, sizeof szVoteContent);
    int length = C_VOTE_MAX_BYTE + 5;
    // Keeps the last byte NUL: of 76 bytes at most 75 are filled, so a V above 70 is cut.
    if (length > kVoteContentSize - 1) {
        length = kVoteContentSize - 1;
    }
    if (length > 0) {
        std::strncpy(szVoteContent, card + kCardCheckPos, static_cast<size_t>(length));
    }
}

void Recupere_stat(const char* card) {
    Statut_Vote = card[kCategoryPos];
}

void Recupere_stat_Val(const char* card) {
    Statut_Val = card[kCategoryPos];
}
