#include "road.h"

#include <cstdio>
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
#include "golden.h"
#include "scratch.h"
#include "sysconst.h"
#include "video.h"

namespace boxtest {

namespace {

constexpr long kImage = 130048;

// The voted cards of the golden file cards.txt, and the slots their votes are stored in.
struct Cast {
    char category;
    const char* vote;
    int slot;
};
constexpr Cast kCasts[] = {
    {'N', "1:0,2;1:1,2", 1234}, {'N', "blank;blank", 11}, {'S', "none;1:0", 788}};

std::string GoldenPath(const std::string& name) {
    return std::string(URNE_SOURCE_DIR) + "/tests/golden/" + name;
}

// The card record cards.txt gives for a category and vote.
std::string GoldenCard(char category, const std::string& vote) {
    const std::string cards = testsupport::ReadFile(GoldenPath("cards.txt"));
    const std::string head = std::string(1, category) + " " + vote + " \"";
    const std::size_t at = cards.find(head);
    EXPECT_NE(at, std::string::npos) << head;
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t from = at + head.size();
    return cards.substr(from, cards.find('"', from) - from);
}

// The store of the golden election after the three votes, from the layout of the image:
// the identifier at 100, the opened flag at 121, the family marker at 400 (EPROM), the table
// text at 500 (as read, in text mode), and the card positions 6 onwards (V + 5 bytes) of each
// voted card enciphered at 5100 + slot (V + 5).
std::string ExpectedStore(const mkelection::Election& e, const std::string& table, bool orvan) {
    std::string image(kImage, '\xFF');
    std::string text;
    for (char c : table) {
        if (c != '\r') {
            text += c;
        }
    }
    image.replace(100, 15, table.substr(0, 15));
    image[121] = 1;
    if (orvan) {
        image.replace(400, 5, "ORVAN");
    }
    image.replace(500, text.size(), text);
    const int v = mkelection::VoteLength(e);
    const std::string password = e.accessCode.substr(0, 1) + e.accessCode.substr(2, 1) +
                                 e.accessCode.substr(4, 1) + e.accessCode.substr(6, 1) + "2718";
    for (const Cast& c : kCasts) {
        const long address = 5100 + static_cast<long>(c.slot) * (v + 5);
        const std::string content = GoldenCard(c.category, c.vote).substr(6, v + 5);
        image.replace(address, content.size(), RecordCipher(content, address, password));
    }
    return image;
}

}  // namespace

std::string RecordCipher(const std::string& bytes, long address, const std::string& password) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07ld", address);
    std::string key;
    for (int i = 0; i < 8; ++i) {
        key += password[i];
        if (i < 7) {
            key += digits[i];
        }
    }
    std::string out = bytes;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>(out[i] ^ key[i % key.size()]);
    }
    return out;
}

std::string StoreDump(const std::string& image) {
    std::string out = std::to_string(image.size()) + " bytes, all 0xFF but for\n";
    static const char kHex[] = "0123456789ABCDEF";
    for (std::size_t at = 0; at < image.size();) {
        if (image[at] == '\xFF') {
            ++at;
            continue;
        }
        char address[32];
        std::snprintf(address, sizeof address, "%06zu ", at);
        out += address;
        for (std::size_t n = 0; n < 32 && at < image.size() && image[at] != '\xFF'; ++n, ++at) {
            const auto b = static_cast<unsigned char>(image[at]);
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
        out += '\n';
    }
    return out;
}

void StoreVotesOfAGeneratedElection(Box& box) {
    ASSERT_STREQ(sysconst::Minicodage(), "2718") << "the golden store takes MINICODAGE 2718";
    mkelection::Election e;
    std::string error;
    ASSERT_TRUE(
        mkelection::ParseElection(testsupport::ReadFile(GoldenPath("election.txt")), e, error))
        << error;
    const mkelection::KeyMaterial keys = mkelection::MakeKeys(e, false, 0);
    ASSERT_TRUE(mkelection::WriteDiskette(e, keys, 1, box.Diskette(1), error)) << error;
    // Its bytes are pinned by tests/golden/election-diskette/SHA256SUMS.
    const std::string table = testsupport::ReadFile(box.Diskette(1) + "/URNE.TBL");

    // Language (French or Dutch: the menu), messages, the election table.
    box.Keys("31");
    ASSERT_EQ(Language_ID(), 1);
    Load_Message(1);
    EXPECT_STREQ(pszMessage_Point[29], "MESSAGE 29          ");
    ASSERT_EQ(Lit_Fichier_ARR("A:URNE.TBL"), 0);
    EXPECT_EQ(std::string(JETON_ETENDU), mkelection::Identifier(e));
    testsupport::WriteFile(box.drives().c("URNE.TBL"),
                           testsupport::ReadFile(dos::HostPath("a:URNE.TBL")));
    ASSERT_EQ(Lit_Fichier_PCC("C:URNE.TBL"), 0);
    ASSERT_EQ(C_VOTE_MAX_BYTE, mkelection::VoteLength(e));
    EXPECT_EQ(NOMBRE_SCRUTIN, 2);
    EXPECT_EQ(MULTI_ELEC, 'P');

    // The access code's short password and card-check key.
    const std::string code = e.accessCode;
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
    Recupere_Nb_Cartes();

    // Each card's vote checked as the urn checks it and stored at its slot.
    std::vector<std::pair<int, std::string>> stored;
    for (const Cast& c : kCasts) {
        std::vector<mkelection::BallotVote> votes;
        ASSERT_TRUE(mkelection::ParseVote(e, c.vote, votes, error)) << error;
        std::string card;
        ASSERT_TRUE(mkelection::VotedCard(e, c.category, votes, card, error)) << error;
        Recupere_Vote(card.c_str());
        Calcul_Crc(card.c_str(), 10);
        Recupere_Crc(card.c_str(), 6);
        ASSERT_STREQ(Crc_Calcul, Crc_Recup);
        ASSERT_EQ(Verifie_E_Vote(), 0);
        ASSERT_EQ(Place_Libre(c.slot), c.slot);
        ::Table[c.slot] = 1;
        char record[kVoteContentSize + 1];
        std::memcpy(record, szVoteContent, sizeof szVoteContent);
        char key[16];
        Generate_Password(key, c.slot, 1);
        const unsigned length = static_cast<unsigned>(C_VOTE_MAX_BYTE + 5);
        Encrypt_Decrypt(record, key, length);
        Encode_E_Vote(c.slot, record, static_cast<int>(length));
        dos::unlink("a:\\CTRLVOTE");  // the card is in the box
        stored.emplace_back(c.slot, szVoteContent);
    }

    // The store's bytes: both copies equal the golden image, and the golden image is the
    // layout worked out by hand.
    const bool orvan = SUPPORT == 'E';
    const std::string name = std::string("vote-store/") + (orvan ? "ORVAN" : "TESSARIO") + ".txt";
    const std::string ram = box.Ram();
    ASSERT_EQ(ram.size(), static_cast<std::size_t>(kImage));
    testsupport::ExpectGolden(GoldenPath(""), GOLDEN_PRODUCED, name, StoreDump(ram));
    EXPECT_EQ(orvan ? box.Eprom() : box.Disk(), ram);
    EXPECT_EQ(testsupport::ReadFile(GoldenPath(name)), StoreDump(ExpectedStore(e, table, orvan)));

    // Read back and counted by the box.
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
        Encrypt_Decrypt(back, key, static_cast<unsigned>(length));
        EXPECT_EQ(std::string(back), vote);
        Calcul_Crc(back, 4);
        Recupere_Crc(back, 0);
        EXPECT_STREQ(Crc_Calcul, Crc_Recup);
    }
    EXPECT_EQ(orvan ? Compare_Ram_Eprom() : Compare_Ram_Disk(), 0);
    Down_Load_Ind();
    EXPECT_EQ(testsupport::ReadFile(dos::HostPath("a:urne.Ind")),
              mkelection::UrneInd(e).substr(0, 31) + "\r\n");
}

}  // namespace boxtest
