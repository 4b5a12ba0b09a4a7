/*
 * Encodes the voter's selections into the card text in CARTE. EncodeSelections takes the ballots
 * in order and Encode_Scrutin appends each at a shared running position; the check is calculated
 * only once the text is complete. The key in decryptedMacKeyMini must be set beforehand.
 */
#include "CODEVOTE.h"

#include <cstdio>

#include "CARTE.h"
#include "ETATMACH.h"
#include "MACHVOTS.h"

char Crc_Calcul[5];
unsigned char decryptedMacKeyMini[16];

namespace {
constexpr int kBlankVote = 99;
constexpr int kNotOffered = 98;
}  // namespace

int Calcul_Crc(const char* card, int offset) {
    return CardCheck(Crc_Calcul, card, offset, LONGUEUR_VOTE, decryptedMacKeyMini);
}

int Encode_Scrutin(char* card, int ballot, int listCode, int16_t& position) {
    if (ballot < 0 || ballot >= NB_SCRUTINS || ballot >= kMaxBallots || listCode < 0 ||
        listCode > 99 || SCRUTINS[ballot].type < 0 || SCRUTINS[ballot].type > 9) {
        return -1;
    }
    const BallotType& type = cfgS[SCRUTINS[ballot].type];
    const int at = position;
    // Room is needed for two code characters, the mark digits and the closing zero: 3 digits take
    // 6 bytes.
    if (at < 0 || at + 2 + type.digits + 1 > kCardBuffer) {
        return -1;
    }
    char code[3];
    // Codes below 10 are padded with a space, so 5 becomes " 5".
    std::snprintf(code, sizeof code, "%2d", listCode);
    card[at] = code[0];
    card[at + 1] = code[1];
    const unsigned char* marks =
        listCode >= 1 && listCode <= kMaxLists ? CHOIX[ballot][listCode - 1] : nullptr;
    for (int k = 0; k < type.digits; ++k) {
        int nibble = 0;
        for (int bit = 0; bit < 4; ++bit) {
            const int p = 4 * k + bit;
            if (marks != nullptr && p < kMaxPositions && marks[p] != 0) {
                // The lowest position takes the highest bit: marks at positions 0 and 3 give 8 + 1
                // = 9.
                nibble |= 8 >> bit;
            }
        }
        card[at + 2 + k] = MarkDigitChar(nibble);
    }
    position = static_cast<int16_t>(at + 2 + type.digits);
    // The next ballot overwrites this terminator, since `position` points at it.
    card[position] = 0;
    return 0;
}

int EncodeSelections() {
    int16_t position = kVoteStringPos;
    Marque_Carte_Votee(CARTE);
    for (int b = 0; b < NB_SCRUTINS; ++b) {
        int code = 0;
        if (ETAT_SCRUTIN[b] == 0) {
            code = kBlankVote;
        } else if (ETAT_SCRUTIN[b] == 2) {
            code = kNotOffered;
        } else {
            for (int j = 0; j < NB_LISTES[b] && j < kMaxLists; ++j) {
                // List codes count from 1; with no list chosen the code stays 0.
                if (LISTE_CHOISIE[b][j] == 1) {
                    code = j + 1;
                }
            }
        }
        const int r = Encode_Scrutin(CARTE, b, code, position);
        if (r < 0) {
            return r;
        }
    }
    const int r = Calcul_Crc(CARTE, kCategoryPos);
    if (r < 0) {
        return r;
    }
    Ecrit_Crc_Carte(CARTE);
    return 0;
}
