// A card record at the ballot box: an election table, then a card's text (first input byte
// odd: the TESSARIO reader's digits, decoded as the reader driver does) checked as the urn
// does: election check code, card check, the vote against the election, the category.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "CARTE.h"
#include "ERREUR.h"
#include "PCURNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "dosfile.h"
#include "fuzzkeys.h"
#include "fuzzsupport.h"
#include "psswd.h"
#include "transcod.h"

namespace {
struct FatalStop {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    static fuzzsupport::Station station;
    const bool digits = (data[0] & 1) != 0;
    const auto parts = fuzzsupport::Split(data + 1, size - 1, 2);
    fuzzsupport::ResetDrives();
    fuzzsupport::Put('c', "URNE.TBL", parts[0]);
    Boucle_Erreur_Hook = [] { throw FatalStop{}; };
    Free_Mem();
    Alloc_Mem();
    try {
        if (Lit_Fichier_ARR("c:URNE.TBL") != 0 || Lit_Fichier_PCC("c:URNE.TBL") != 0) {
            return 0;
        }
    } catch (const FatalStop&) {
        return 0;
    }
    Calcul_Jeton(JETON_ETENDU, JETON);
    computeCardCheckKey(decryptedMacKeyMini, fuzzkeys::kAccessCode);

    const std::string raw(parts[1]);
    const char* text = digits ? CTransCodeTessario::Instance()->Decoding(raw.c_str()) : raw.c_str();
    if (text == nullptr) {
        return 0;
    }
    char card[kVoteContentSize] = {};
    std::strncpy(card, text, sizeof card - 1);
    char jeton[6];
    Recupere_Jeton(card, jeton);
    Calcul_Crc(card, kCategoryPos);
    Recupere_Crc(card, kCardCheckPos);
    Recupere_Vote(card);
    Verifie_E_Vote();
    Recupere_stat(card);
    Recupere_stat_Val(card);
    return 0;
}
