// The count at closing and the result table: a known set of votes of the golden election gives
// a byte-exact TABLE.URN, equal to the generator's table of the counts worked out by hand; a
// vote whose card check fails stops the box; an election whose result table the result buffers
// cannot carry is refused when its table is loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "EPROM.h"
#include "PCURNE.h"
#include "URNBE.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "box.h"
#include "cards.h"
#include "crypto.h"
#include "diskette.h"
#include "dosfile.h"
#include "election.h"
#include "scratch.h"

namespace {

using boxtest::Box;
using boxtest::Family;
using testsupport::ReadFile;

std::string Golden(const std::string& name) {
    return std::string(URNE_SOURCE_DIR) + "/tests/golden/" + name;
}

// The golden election opened on a TESSARIO box: its table, its short password and card-check
// key, an opened store.
class Tally : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(mkelection::ParseElection(ReadFile(Golden("election.txt")), e_, error))
            << error;
        testsupport::WriteFile(box_.drives().c("URNE.TBL"), mkelection::UrneTbl(e_));
        ASSERT_EQ(Lit_Fichier_PCC("c:URNE.TBL"), 0);
        std::strcpy(fullPassword, e_.accessCode.c_str());
        computeMinipassword(CMinipassword, fullPassword);
        ASSERT_EQ(computeCardCheckKey(decryptedMacKeyMini, fullPassword), 0);
        Switch_Support();
        Encode_E_Variable(kAddrOpened, 1);
        Check_Read_Write();
        Recupere_Nb_Cartes();
    }

    // Stores the vote of a voted card as the urn does, in the next free slot.
    void Store(char category, const std::vector<mkelection::BallotVote>& votes) {
        std::string card, error;
        ASSERT_TRUE(mkelection::VotedCard(e_, category, votes, card, error)) << error;
        StoreCard(card);
    }

    void StoreCard(const std::string& card) {
        Recupere_Vote(card.c_str());
        const int slot = Place_Libre(next_);
        ASSERT_GE(slot, 0);
        ::Table[slot] = 1;
        next_ = slot + 37;
        char record[kVoteContentSize + 1];
        std::memcpy(record, szVoteContent, sizeof szVoteContent);
        char key[16];
        Generate_Password(key, slot, 1);
        const unsigned length = static_cast<unsigned>(C_VOTE_MAX_BYTE + 5);
        Encrypt_Decrypt(record, key, length);
        Encode_E_Vote(slot, record, static_cast<int>(length));
        dos::unlink("a:\\CTRLVOTE");
    }

    // A card whose ballots all carry list code 0 (no choice), as a voting machine leaves a
    // ballot the voter was offered and skipped.
    void StoreNoChoice(char category) {
        std::vector<mkelection::BallotVote> blank(2);
        std::string card, error;
        ASSERT_TRUE(mkelection::VotedCard(e_, category, blank, card, error)) << error;
        size_t p = kVoteStringPos;
        for (int j = 0; j < NOMBRE_SCRUTIN; ++j) {
            ASSERT_EQ(card.substr(p, 2), "99");
            card[p] = ' ';
            card[p + 1] = '0';
            p += 2 + static_cast<size_t>(cfgS[TYPE_SCRUTIN[j]].digits);
        }
        char check[5];
        ASSERT_EQ(
            CardCheck(check, card.c_str(), kCategoryPos, C_VOTE_MAX_BYTE, decryptedMacKeyMini), 0);
        card.replace(kCardCheckPos, 4, check);
        StoreCard(card);
    }

    void Store(char category, const std::string& text) {
        std::vector<mkelection::BallotVote> votes;
        std::string error;
        ASSERT_TRUE(mkelection::ParseVote(e_, text, votes, error)) << error;
        Store(category, votes);
    }

    Box box_{Family::Tessario};
    mkelection::Election e_;
    int next_ = 5;
};

TEST_F(Tally, KnownVotesGiveTheGoldenResultTable) {
    Store('N', "1:0,1;1:1");    // list A head and DUPONT; WILLEMS
    Store('N', "1:2,3;blank");  // MARTIN and the substitute LEROY
    Store('N', "2:0;1:0");      // heads only
    Store('S', "none;1:2");     // a ballot not offered; MAES
    Store('S', "blank;blank");  // blank votes
    StoreNoChoice('N');         // no choice in both ballots
    StoreNoChoice('S');         // a foreign voter: only the type-6 ballot counts it
    Store('N', "1;1:0,1,2");    // a list without marks; head and both candidates
    Store('N', "1:3;none");     // the substitute alone
    Recupere_Nb_Cartes();
    ASSERT_EQ(*piNOMBRE_VOTES1, 9);

    ASSERT_EQ(Transfert_Table_PCC("C:TABLE.URN"), 0);
    const std::string made = ReadFile(box_.drives().c("TABLE.URN"));

    mkelection::ResultCounts expected;
    expected.ballots.resize(2);
    expected.ballots[0].lists = {{4, 0, 1, {1, 1}}, {1, 1, 0, {0}}};
    expected.ballots[0].blank = 1;
    expected.ballots[0].noChoice = 1;
    expected.ballots[1].lists = {{4, 1, 3, {2, 2}}};
    expected.ballots[1].blank = 2;
    expected.ballots[1].noChoice = 2;
    expected.national = 6;
    expected.foreign = 3;
    expected.all = 9;
    EXPECT_EQ(made, mkelection::ResultTable(e_, expected));
    EXPECT_EQ(made, ReadFile(Golden("ballot-box/TABLE.URN")));
    // The substitutes' counts are kept, though the table does not show them.
    EXPECT_EQ(scrutin[0].Listes[0].Candidat[2], 2);
    EXPECT_EQ(scrutin[0].Listes[0].Vote_Suppleants, 1);
}

TEST_F(Tally, AnUnreadableTableIsAskedForAgainAfterAKey) {
    Store('N', "1:1;1:1");
    // C:TABLE.URN is a directory: it cannot be created until the operator makes room.
    std::filesystem::create_directories(box_.drives().c("TABLE.URN"));
    box_.machine().After(5'000'000, [this] {
        std::filesystem::remove(box_.drives().c("TABLE.URN"));
        box_.Keys("x");
    });
    ASSERT_EQ(Transfert_Table_PCC("C:TABLE.URN"), 0);
    EXPECT_EQ(box_.Line(0), "");
    EXPECT_TRUE(testsupport::FileExists(box_.drives().c("TABLE.URN")));
}

TEST_F(Tally, AStoredVoteWhoseCardCheckFailsStopsTheBox) {
    Store('N', "1:1;1:1");
    // The stored check digits no longer match the vote: change one of them.
    const int slot = 5;
    char record[kVoteContentSize + 1] = {};
    const int length = C_VOTE_MAX_BYTE + 5;
    Recupere_E_Vote(slot, record, length);
    char key[16];
    Generate_Password(key, slot, 1);
    Encrypt_Decrypt(record, key, static_cast<unsigned>(length));
    record[0] = record[0] == '0' ? '1' : '0';
    Encrypt_Decrypt(record, key, static_cast<unsigned>(length));
    Encode_E_Vote(slot, record, length);
    EXPECT_THROW(Transfert_Table_PCC("C:TABLE.URN"), boxtest::FatalStop);
    EXPECT_EQ(box_.Line(0), "M027");
    EXPECT_EQ(box_.Line(1), "M007");
    EXPECT_FALSE(testsupport::FileExists(box_.drives().c("TABLE.URN")));
}

// An election of one type-4 ballot (89 positions a list): each list of 88 candidates adds 364
// bytes to the result table.
std::string TypeFourTable(int lists) {
    std::vector<std::pair<int, int>> shape(static_cast<size_t>(lists), {88, 0});
    return boxtest::Table("001002003150624", 4, shape);
}

TEST(ResultTableSize, AnElectionWhoseResultTableIsTooLongIsRefusedWhenLoaded) {
    Box box(Family::Tessario);
    // 43 + 16 + 65 * 364 = 23719 bytes are carried; 66 lists give 24083.
    box.Election(TypeFourTable(65));
    EXPECT_EQ(Taille_Table_PCC(), 23719);
    testsupport::WriteFile(box.drives().c("URNE.TBL"), TypeFourTable(66));
    EXPECT_THROW(Lit_Fichier_PCC("c:URNE.TBL"), boxtest::FatalStop);
    EXPECT_NE(box.Log().find("refused (result table too long) in Lit_Fichier_PCC"),
              std::string::npos);
}

}  // namespace
