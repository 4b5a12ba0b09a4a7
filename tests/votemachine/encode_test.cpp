/*
 * Checks how a vote held in the global arrays becomes text on a voter card, and how the card's
 * fixed fields are read and rewritten. Election sets the ballot sizes and clears the choices, a
 * test then marks choices, InsertCard writes the unvoted record and EncodeSelections completes it
 * in CARTE. The order matters, because InsertCard needs the length Election computes and Election
 * wipes earlier choices. A card is five characters of election code, the voted flag, four of
 * check, the category and the vote string.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CARTE.h"
#include "CODEVOTE.h"
#include "ETATMACH.h"
#include "MACHVOTS.h"

namespace {

// The card-check key of access code 1234567896 with MINICODAGE 2718.
constexpr unsigned char kKey[16] = {0x91, 0xF8, 0x9C, 0x41, 0xE4, 0xFF, 0xD6, 0x63,
                                    0x9C, 0xA2, 0x4C, 0x74, 0x03, 0x3C, 0x83, 0x06};

// An election whose ballots have these types and list counts, as the loader leaves it.
void Election(const std::vector<int>& types, int lists = 51) {
    NB_SCRUTINS = static_cast<int16_t>(types.size());
    int v = 0;
    for (size_t b = 0; b < types.size(); ++b) {
        SCRUTINS[b].type = static_cast<int16_t>(types[b]);
        NB_LISTES[b] = static_cast<int16_t>(lists);
        // Two characters of list code plus the type's hex digits: types 5, 6 and 7 give 10 + 16 +
        // 6 = 32, and a card of 43.
        v += 2 + cfgS[types[b]].digits;
    }
    LONGUEUR_VOTE = static_cast<int16_t>(v);
    LONGUEUR_CARTE = static_cast<int16_t>(v + 11);
    std::memcpy(decryptedMacKeyMini, kKey, sizeof kKey);
    Init_Votes();
}

// An empty record of this election, as the validator writes it.
void InsertCard(char category) {
    std::memset(CARTE, 0, sizeof CARTE);
    // The question marks hold the place of the check, so a test that compares the check sees
    // whether EncodeSelections replaced them.
    std::string card = "4Z2C70????";
    card += category;
    card += std::string(static_cast<size_t>(LONGUEUR_VOTE), ' ');
    std::memcpy(CARTE, card.data(), card.size());
}

// Each hex digit packs four positions, the first worth 8 and the fourth 1. In the first case
// position 0 gives 8 and position 5 gives 4 in the second digit, hence 8400 after the list code.
TEST(EncodeScrutin, ListCodesAndMarkDigits) {
    struct Case {
        const char* what;
        int type;
        int state;  // ETAT_SCRUTIN
        int list;   // chosen list entry, from 0
        std::vector<int> marks;
        const char* encoded;
    };
    const std::vector<Case> cases = {
        {"list 3, head and candidate 5", 7, 1, 2, {0, 5}, " 38400"},
        {"blank vote", 1, 0, -1, {}, "9900000000"},
        {"not offered", 1, 2, -1, {}, "9800000000"},
        {"list 12, candidates 1 to 4", 1, 1, 11, {1, 2, 3, 4}, "1278000000"},
        {"positions 8 and 10", 7, 1, 0, {8, 10}, " 100A0"},
        {"last position of type 7", 7, 1, 0, {12}, " 10008"},
        {"last position of type 1", 1, 1, 0, {28}, " 100000008"},
        {"head only", 6, 1, 50, {0}, "5180000000000000"},
        {"marks of a blank ballot are not written", 7, 0, 0, {1, 2}, "990000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Election({c.type});
        ETAT_SCRUTIN[0] = static_cast<unsigned char>(c.state);
        if (c.list >= 0) {
            LISTE_CHOISIE[0][c.list] = 1;
            for (int p : c.marks) {
                CHOIX[0][c.list][p] = 1;
            }
        }
        char card[kCardBuffer];
        std::memset(card, '#', sizeof card);
        int16_t position = 11;
        // Encode_Scrutin is handed the list code, so the test derives it from the state;
        // EncodeSelections below has to reach the same code from the arrays.
        int code = c.state == 0 ? 99 : c.state == 2 ? 98 : c.list + 1;
        ASSERT_EQ(Encode_Scrutin(card, 0, code, position), 0);
        EXPECT_EQ(std::string(card + 11), c.encoded);
        EXPECT_EQ(position, 11 + static_cast<int>(std::strlen(c.encoded)));
        // The whole vote, encoded the way the machine does it.
        InsertCard('N');
        ASSERT_EQ(EncodeSelections(), 0);
        EXPECT_EQ(std::string(CARTE + 11), c.encoded);
    }
}

TEST(EncodeScrutin, RecordThatWouldNotFitTheCardIsRefused) {
    Election({1});
    char card[kCardBuffer];
    std::memset(card, '#', sizeof card);
    int16_t position = kCardBuffer - 10;  // 2 + 8 digits + NUL do not fit
    EXPECT_EQ(Encode_Scrutin(card, 0, 99, position), -1);
    EXPECT_EQ(position, kCardBuffer - 10);
    EXPECT_EQ(card[kCardBuffer - 10], '#');
    // One character earlier is enough: ten characters and the NUL fill the buffer exactly, and
    // position ends on the NUL.
    position = kCardBuffer - 11;
    EXPECT_EQ(Encode_Scrutin(card, 0, 99, position), 0);
    EXPECT_EQ(position, kCardBuffer - 1);
    EXPECT_EQ(Encode_Scrutin(card, 1, 99, position), -1);  // no such ballot
}

TEST(EncodeVote, CardOfTheVectorElection) {
    Election({7});
    InsertCard('N');
    ETAT_SCRUTIN[0] = 1;
    LISTE_CHOISIE[0][2] = 1;
    CHOIX[0][2][0] = 1;
    CHOIX[0][2][5] = 1;
    ASSERT_EQ(EncodeSelections(), 0);
    EXPECT_STREQ(CARTE, "4Z2C71F276N 38400");
    // The same check the ballot box computes over the card.
    char check[5];
    // The check starts at the category, offset 10, and the length passed is that of the vote
    // alone. The voted flag and the check field lie in front of it and do not enter the result.
    ASSERT_EQ(CardCheck(check, CARTE, 10, 6, kKey), 0);
    EXPECT_STREQ(check, "F276");
}

TEST(EncodeVote, VoterWhoChoseNothingGetsAFullValidRecord) {
    Election({5, 6, 7}, 4);
    ETAT_SCRUTIN[2] = 2;  // not offered
    InsertCard('N');
    ASSERT_EQ(EncodeSelections(), 0);
    EXPECT_EQ(static_cast<int>(std::strlen(CARTE)), LONGUEUR_CARTE);
    EXPECT_EQ(std::string(CARTE, 6), "4Z2C71");
    EXPECT_EQ(std::string(CARTE + 10),
              "N"
              "99"
              "00000000"
              "99"
              "00000000000000"
              "98"
              "0000");
    char check[5];
    ASSERT_EQ(CardCheck(check, CARTE, 10, LONGUEUR_VOTE, kKey), 0);
    char stored[5];
    Lit_Crc_Carte(CARTE, stored);
    EXPECT_STREQ(stored, check);
}

// With MODE_DEMO at 0 a blank flag counts as voted, just as '1' does; kModeDemo gives 0 for both
// flags tried. REVUE_VOTE starts at 7, which is neither outcome, to prove that it is written.
TEST(CardRecord, VotedFlag) {
    struct Case {
        char flag;
        uint16_t demo;
        int review;
    };
    const std::vector<Case> cases = {
        {'1', 0, 1}, {'0', 0, 0}, {'1', kModeDemo, 0}, {'0', kModeDemo, 0}, {' ', 0, 1}};
    for (const Case& c : cases) {
        char card[] = "4Z2C70F276N 38400";
        card[5] = c.flag;
        MODE_DEMO = c.demo;
        REVUE_VOTE = 7;
        Test_Carte_Votee(card);
        EXPECT_EQ(REVUE_VOTE, c.review) << c.flag << " " << c.demo;
    }
    // MODE_DEMO is global and outlives this test, so it goes back to 0.
    MODE_DEMO = 0;
    char card[] = "4Z2C70F276N 38400";
    Marque_Carte_Votee(card);
    EXPECT_STREQ(card, "4Z2C71F276N 38400");
}

TEST(CardRecord, CheckAndCodeFields) {
    char card[] = "4Z2C71F276N 38400";
    char jeton[6];
    char check[5];
    Lit_Jeton_Carte(card, jeton);
    Lit_Crc_Carte(card, check);
    EXPECT_STREQ(jeton, "4Z2C7");
    EXPECT_STREQ(check, "F276");
    // Ecrit_Crc_Carte takes the check from this global and must write four characters without a
    // NUL, or the category and vote behind them would be cut off.
    std::strcpy(Crc_Calcul, "0A1B");
    Ecrit_Crc_Carte(card);
    EXPECT_STREQ(card, "4Z2C710A1BN 38400");
}

TEST(CardRecord, InitVotesClearsEveryBallot) {
    CHOIX[2][50][99] = 1;
    LISTE_CHOISIE[1][3] = 1;
    ETAT_SCRUTIN[0] = 2;
    Init_Votes();
    EXPECT_EQ(CHOIX[2][50][99], 0);
    EXPECT_EQ(LISTE_CHOISIE[1][3], 0);
    for (int b = 0; b < kMaxBallots; ++b) {
        EXPECT_EQ(ETAT_SCRUTIN[b], 0);
    }
}

// The call ends the process, so googletest runs it in a child process and looks at the exit code
// there.
TEST(CardRecordDeathTest, FatalErrorEndsWithCodeOne) {
    EXPECT_EXIT(Erreur_Fatale("Technical problem"), ::testing::ExitedWithCode(1), "");
}

}  // namespace
