/*
 * Takes one election through the vote store from end to end: it generates a diskette, loads the
 * messages and the table, derives the card keys, marks the store as opened, then enciphers three
 * voted cards into slots, recounts them and reads them back. The steps hand their results on
 * through globals such as JETON_ETENDU, C_VOTE_MAX_BYTE, szVoteContent and SUPPORT, so their order
 * matters. Both supports share the path, which branches where the EPROM needs its own calls.
 */
#include "road.h"

#include <cstring>
#include <string>
#include <vector>

#include "EPROM.h"
#include "PCURNE.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "cards.h"
#include "crypto.h"
#include "diskette.h"
#include "dosfile.h"
#include "election.h"
#include "scratch.h"
#include "video.h"

namespace boxtest {

void StoreVotesOfAGeneratedElection(Box& box) {
    mkelection::Election e;
    std::string error;
    ASSERT_TRUE(mkelection::ParseElection(
        testsupport::ReadFile(std::string(URNE_SOURCE_DIR) + "/samples/election.txt"), e, error))
        << error;
    const mkelection::KeyMaterial keys = mkelection::MakeKeys(e, true, 7);
    ASSERT_TRUE(mkelection::WriteDiskette(e, keys, 1, box.Diskette(1), error)) << error;

    // Language (French or Dutch: the menu), messages, the election table.
    box.Keys("31");
    ASSERT_EQ(Language_ID(), 1);
    Load_Message(1);
    EXPECT_STREQ(pszMessage_Point[29], "CODE D'ACCES        ");
    ASSERT_EQ(Lit_Fichier_ARR("A:URNE.TBL"), 0);
    EXPECT_EQ(std::string(JETON_ETENDU), mkelection::Identifier(e));
    // Lit_Fichier_ARR has read just the identifier from A:, while Lit_Fichier_PCC parses a copy on
    // C:, so the table is copied there first.
    testsupport::WriteFile(box.drives().c("URNE.TBL"),
                           testsupport::ReadFile(dos::HostPath("a:URNE.TBL")));
    ASSERT_EQ(Lit_Fichier_PCC("C:URNE.TBL"), 0);
    ASSERT_EQ(C_VOTE_MAX_BYTE, mkelection::VoteLength(e));
    EXPECT_EQ(NOMBRE_SCRUTIN, 2);
    EXPECT_EQ(MULTI_ELEC, 'P');
    EXPECT_EQ(GLOBAL_STR, 1);

    // The access code's short password and card-check key.
    const std::string code = e.accessCode;
    // Characters 0, 2, 4 and 6 of the access code come first: 12345678 would give 1357, followed
    // by the Minicodage string.
    std::snprintf(CMinipassword, sizeof CMinipassword, "%c%c%c%c%s", code[0], code[2], code[4],
                  code[6], sysconst::Minicodage());
    ASSERT_EQ(computeCardCheckKey(decryptedMacKeyMini, code.c_str()), 0);

    // The store, opened for this election.
    Switch_Support();
    if (SUPPORT == 'E') {
        Encode_E_Var_String(kAddrFamily, "ORVAN", 5);
        Check_Read_Write();
    }
    Encode_E_Variable(kAddrOpened, 1);
    Check_Read_Write();
    Encode_E_Var_String(kAddrIdentifier, JETON_ETENDU, 15);
    Check_Read_Write();
    Encode_E_Var_String(kAddrTable, Buffer_Par, static_cast<int>(std::strlen(Buffer_Par)));
    Check_Read_Write();
    // Counts the store before the first vote, because Place_Libre searches Table and Table has to
    // match the slots in use.
    Recupere_Nb_Cartes();

    struct Cast {
        char category;
        const char* vote;
    };
    const Cast casts[] = {{'N', "1:0,1;2:0"}, {'S', "none;1:0,2"}, {'N', "blank;blank"}};
    std::vector<std::pair<int, std::string>> stored;
    int from = 1234;
    for (const Cast& c : casts) {
        std::vector<mkelection::BallotVote> votes;
        ASSERT_TRUE(mkelection::ParseVote(e, c.vote, votes, error)) << error;
        std::string card;
        ASSERT_TRUE(mkelection::VotedCard(e, c.category, votes, card, error)) << error;
        Recupere_Vote(card.c_str());
        // On the card the CRC stands at 6 to 9 and covers what follows from 10; in the stored
        // record the same four characters move to 0 and the covered part starts at 4.
        Calcul_Crc(card.c_str(), 10);
        Recupere_Crc(card.c_str(), 6);
        ASSERT_STREQ(Crc_Calcul, Crc_Recup);
        ASSERT_EQ(Verifie_E_Vote(), 0);
        const int slot = Place_Libre(from);
        ASSERT_EQ(slot, from);
        ::Table[slot] = 1;
        // With 2000 slots the starts are 1234, then 2011 wrapped to 11, then 788. They differ, so
        // each search must return the slot it started from.
        from = (from + 777) % kSlots;
        char record[kVoteContentSize + 1];
        std::memcpy(record, szVoteContent, sizeof szVoteContent);
        char key[16];
        Generate_Password(key, slot, 1);
        // The five characters beyond V are the four of the CRC and the category. Enciphering works
        // in place on a copy, so szVoteContent still holds the plain vote for the comparison
        // below.
        const unsigned length = static_cast<unsigned>(C_VOTE_MAX_BYTE + 5);
        Encrypt_Decrypt(record, key, length);
        Encode_E_Vote(slot, record, static_cast<int>(length));
        dos::unlink("a:\\CTRLVOTE");  // the card is in the box
        stored.emplace_back(slot, szVoteContent);
    }

    // The counters are filled from the stored records alone: categories N, S, N give 3 votes, 2
    // and 1. A different copy of each counter is looked at.
    Recupere_Nb_Cartes();
    EXPECT_EQ(*piNOMBRE_VOTES1, 3);
    EXPECT_EQ(*piNOMBRE_NATIO_VOTES2, 2);
    EXPECT_EQ(*piNOMBRE_STR_VOTES3, 1);
    for (const auto& [slot, vote] : stored) {
        char back[kVoteContentSize + 1];
        const int length = C_VOTE_MAX_BYTE + 5;
        Recupere_E_Vote(slot, back, length);
        char key[16];
        Generate_Password(key, slot, 1);
        // Encrypt_Decrypt undoes itself when run again with the key of the same slot.
        Encrypt_Decrypt(back, key, static_cast<unsigned>(length));
        EXPECT_EQ(std::string(back), vote);
        Calcul_Crc(back, 4);
        Recupere_Crc(back, 0);
        EXPECT_STREQ(Crc_Calcul, Crc_Recup);
    }
    EXPECT_EQ(SUPPORT == 'E' ? Compare_Ram_Eprom() : Compare_Ram_Disk(), 0);
    Down_Load_Ind();
    EXPECT_EQ(testsupport::ReadFile(dos::HostPath("a:urne.Ind")),
              mkelection::UrneInd(e).substr(0, 31) + "\r\n");
}

}  // namespace boxtest
