// The ballot box's side of a card, for the voting machine's tests: a card prepared with the
// ballot box's validator functions, and a voted card checked with its urn functions. A separate
// program, since the two programs' card modules share their names.
//
//   boxcard prepare TABLE CODE CATEGORY CARD [tessario]
//       writes the validator's empty record for the election table TABLE (a host path),
//       opened with access code CODE, for voter category N or S, into the card file CARD
//   boxcard accept TABLE CODE CARD [tessario]
//       checks a voted card as the urn does (election check code, card check, vote against the
//       election) and prints the vote the box keeps (check, category, vote string); exit 0
//       when accepted, 1 when refused
//
// With `tessario` the card file holds the TESSARIO reader's digits.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "PCURNE.h"
#include "VOTE.h"
#include "crypto.h"
#include "transcod.h"

namespace {

bool Open(const char* table, const char* code) {
    if (Lit_Fichier_ARR(table) != 0 || Lit_Fichier_PCC(table) != 0) {
        std::fprintf(stderr, "boxcard: cannot read %s\n", table);
        return false;
    }
    Calcul_Jeton(JETON_ETENDU, JETON);
    return computeCardCheckKey(decryptedMacKeyMini, code) == 0;
}

int Prepare(const char* table, const char* code, char category, const char* path, bool tessario) {
    if (!Open(table, code))
        return 2;
    char card[kVoteContentSize] = {};
    Initialise_Carte(card);
    Encode_Jeton(card, JETON);
    card[kVotedFlagPos] = '0';
    card[kCategoryPos] = category;
    if (Calcul_Crc(card, kCategoryPos) != 0)
        return 2;
    Encode_Crc(card);
    const char* text = tessario ? CTransCodeTessario::Instance()->Encoding(card) : card;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << (text ? text : "") << '\n';
    return out ? 0 : 2;
}

int Accept(const char* table, const char* code, const char* path, bool tessario) {
    if (!Open(table, code))
        return 2;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    const char* text =
        tessario ? CTransCodeTessario::Instance()->Decoding(line.c_str()) : line.c_str();
    if (text == nullptr || std::strlen(text) != static_cast<std::size_t>(C_VOTE_MAX_BYTE + 11)) {
        std::puts("refused: length");
        return 1;
    }
    char card[kVoteContentSize] = {};
    std::strcpy(card, text);
    char jeton[6];
    Recupere_Jeton(card, jeton);
    if (std::strcmp(jeton, JETON) != 0) {
        std::puts("refused: election");
        return 1;
    }
    Calcul_Crc(card, kCategoryPos);
    Recupere_Crc(card, kCardCheckPos);
    if (std::strcmp(Crc_Calcul, Crc_Recup) != 0) {
        std::puts("refused: card check");
        return 1;
    }
    Recupere_Vote(card);
    if (Verifie_E_Vote() != 0) {
        std::puts("refused: vote");
        return 1;
    }
    std::printf("%s\n", szVoteContent);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc >= 6 && std::strcmp(argv[1], "prepare") == 0)
        return Prepare(argv[2], argv[3], argv[4][0], argv[5],
                       argc > 6 && std::strcmp(argv[6], "tessario") == 0);
    if (argc >= 5 && std::strcmp(argv[1], "accept") == 0)
        return Accept(argv[2], argv[3], argv[4], argc > 5 && std::strcmp(argv[5], "tessario") == 0);
    std::fputs(
        "usage: boxcard prepare TABLE CODE CATEGORY CARD [tessario]\n"
        "       boxcard accept TABLE CODE CARD [tessario]\n",
        stderr);
    return 2;
}
