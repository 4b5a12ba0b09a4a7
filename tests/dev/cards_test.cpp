// Card records of the generator, and its diskette tables as the voting machine loads them:
// the machine's own reader and vote encoder are the references.
#include "cards.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "CARTE.h"
#include "CODEVOTE.h"
#include "ETATMACH.h"
#include "MACHVOTS.h"
#include "crypto.h"
#include "diskette.h"
#include "scratch.h"
#include "testelection.h"

namespace {

// Runs in the diskette's directory, as the voting machine does.
class InDirectory {
  public:
    // The working directory belongs to the whole process, so the old one is restored at the end of
    // the scope. Tests hold this object as a local, and it is therefore gone before the fixture
    // destroys the scratch directory.
    explicit InDirectory(const std::string& dir) {
        getcwd(old_, sizeof old_);
        EXPECT_EQ(::chdir(dir.c_str()), 0);
    }
    ~InDirectory() { EXPECT_EQ(::chdir(old_), 0); }

  private:
    char old_[4096];
};

TEST(Cards, BlankCardIsTheValidatorsRecord) {
    const mkelection::Election e = testsupport::TestElection();
    const int v = mkelection::VoteLength(e);
    for (char category : {'N', 'S'}) {
        SCOPED_TRACE(std::string("category ") + category);
        const std::string card = mkelection::BlankCard(e, category);
        // The 11 characters before the vote are the token (0 to 4), a flag (5), the check (6 to 9)
        // and the category (10).
        ASSERT_EQ(card.size(), 11u + v);
        char jeton[6];
        Calcul_Jeton(mkelection::Identifier(e).c_str(), jeton);
        EXPECT_EQ(card.substr(0, 5), jeton);
        EXPECT_EQ(card[5], '0');
        EXPECT_EQ(card[10], category);
        EXPECT_EQ(card.substr(11), std::string(static_cast<std::size_t>(v), ' '));
        unsigned char key[16];
        // The check is worked out again with the crypto module's own calls, under a key derived
        // from the access code.
        ASSERT_EQ(computeCardCheckKey(key, e.accessCode.c_str()), 0);
        char check[5];
        ASSERT_EQ(CardCheck(check, card.c_str(), 10, v, key), 0);
        EXPECT_EQ(card.substr(6, 4), check);
    }
}

TEST(Cards, VoteStringsAndTheirRefusals) {
    const mkelection::Election e = testsupport::TestElection();  // types 1 (8 digits), 6 (14)
    std::vector<mkelection::BallotVote> votes;
    std::string error;
    std::string out;
    ASSERT_TRUE(mkelection::ParseVote(e, "2:0,1;blank", votes, error)) << error;
    ASSERT_TRUE(mkelection::VoteString(e, votes, out, error));
    // The list code takes two characters, then each hex digit holds four positions, the first in
    // its highest bit: positions 0 and 1 give C, and position 3 alone gives 1. Codes 99 and 98
    // stand for a blank ballot and for none.
    EXPECT_EQ(out,
              " 2C0000000"
              "99" +
                  std::string(14, '0'));
    ASSERT_TRUE(mkelection::ParseVote(e, "1:3;none", votes, error));
    ASSERT_TRUE(mkelection::VoteString(e, votes, out, error));
    EXPECT_EQ(out,
              " 110000000"
              "98" +
                  std::string(14, '0'));
    // In turn: a list the ballot lacks, a position past the end of list 1, a missing second
    // ballot, a position that is no number, and positions on a blank vote.
    for (const char* bad : {"3;blank", "1:4;blank", "1", "1:x;blank", "blank:1;blank"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(mkelection::ParseVote(e, bad, votes, error));
    }
}

class VotingMachineTables : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(mkelection::WriteDiskette(election, testsupport::TestKeys(election), 1,
                                              dir.path(), error))
            << error;
    }
    testsupport::ScratchDir dir;
    mkelection::Election election = testsupport::TestElection();
};

TEST_F(VotingMachineTables, LoadInTheVotingMachine) {
    InDirectory here(dir.path());
    const char* fatal = nullptr;
    // This call fills the global tables that the checks below read, and it must succeed before
    // Lit_Candidats is used.
    ASSERT_EQ(Lit_Fichier_Machvots(&fatal), 0) << (fatal ? fatal : "");
    EXPECT_EQ(std::string(JETON_ETENDU), mkelection::Identifier(election));
    EXPECT_EQ(std::string(JETON), mkelection::BlankCard(election, 'N').substr(0, 5));
    ASSERT_EQ(NB_SCRUTINS, 2);
    EXPECT_EQ(LONGUEUR_VOTE, mkelection::VoteLength(election));
    EXPECT_EQ(NB_LISTES[0], 3);  // two lists and the blank vote
    EXPECT_STREQ(LISTES[0][1].name, "LISTE B");
    EXPECT_EQ(NB_EFFECTIFS[0][0], 2);
    EXPECT_EQ(NB_SUPPLEANTS[0][0], 1);

    // Lit_Candidats takes its ballot and list from these two globals, so they are set before each
    // call. It returns the number of entries read into CANDIDATS, here two effective candidates
    // and one substitute.
    SCRUTIN_COURANT = 0;
    LISTE_COURANTE = 0;
    ASSERT_EQ(Lit_Candidats(&fatal), 3);
    EXPECT_STREQ(CANDIDATS[1].name1, "MARTIN");
    EXPECT_STREQ(CANDIDATS[1].name2, "Marie");
    EXPECT_STREQ(CANDIDATS[2].name1, "LEROY");
    LISTE_COURANTE = 1;
    ASSERT_EQ(Lit_Candidats(&fatal), 1);
    EXPECT_STREQ(CANDIDATS[0].name1, "PEETERS");
}

// A voted record the generator writes equals the one the voting machine encodes from the
// same choices on the generator's blank card.
TEST_F(VotingMachineTables, VotedCardAsTheVotingMachineEncodesIt) {
    InDirectory here(dir.path());
    const char* fatal = nullptr;
    ASSERT_EQ(Lit_Fichier_Machvots(&fatal), 0);
    // EncodeSelections has no parameters: the key, the choices and the card reach it through
    // globals, and the finished record is left in CARTE.
    ASSERT_EQ(computeCardCheckKey(decryptedMacKeyMini, election.accessCode.c_str()), 0);

    struct Case {
        const char* vote;
        char category;
    };
    for (const Case& c : {Case{"1:0,2,3;1:1", 'N'}, Case{"blank;blank", 'N'}, Case{"none;1:0", 'S'},
                          Case{"2;1", 'N'}}) {
        SCOPED_TRACE(c.vote);
        std::vector<mkelection::BallotVote> votes;
        std::string error;
        std::string record;
        ASSERT_TRUE(mkelection::ParseVote(election, c.vote, votes, error)) << error;
        ASSERT_TRUE(mkelection::VotedCard(election, c.category, votes, record, error)) << error;

        // These globals outlive a case, so they are initialised before the new choices are marked.
        Init_Votes();
        for (std::size_t b = 0; b < votes.size(); ++b) {
            const int code = votes[b].listCode;
            // Codes 99, 98 and a list become states 0, 2 and 1. List codes count from 1 and the
            // machine's arrays from 0, so "1:0,2,3" marks LISTE_CHOISIE[0][0] and entries 0, 2 and
            // 3 of CHOIX[0][0].
            ETAT_SCRUTIN[b] = code == 99 ? 0 : code == 98 ? 2 : 1;
            if (code < 98) {
                LISTE_CHOISIE[b][code - 1] = 1;
                for (int p : votes[b].positions) {
                    CHOIX[b][code - 1][p] = 1;
                }
            }
        }
        // The blank card is copied without a terminator; the zeros left behind it end the string
        // compared below.
        std::memset(CARTE, 0, sizeof CARTE);
        const std::string blank = mkelection::BlankCard(election, c.category);
        std::memcpy(CARTE, blank.data(), blank.size());
        ASSERT_EQ(EncodeSelections(), 0);
        EXPECT_EQ(std::string(CARTE), record);
    }
}

}  // namespace
