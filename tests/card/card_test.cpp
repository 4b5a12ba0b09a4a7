#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VOTE.h"
#include "crypto.h"
#include "sysconst.h"

namespace {

// The card-check key of access code 1234567896 with MINICODAGE 2718.
constexpr unsigned char kKey[16] = {0x91, 0xF8, 0x9C, 0x41, 0xE4, 0xFF, 0xD6, 0x63,
                                    0x9C, 0xA2, 0x4C, 0x74, 0x03, 0x3C, 0x83, 0x06};

std::string Jeton(const char* id) {
    char out[6];
    // The filler makes a position that Calcul_Jeton leaves unwritten show up as '#' in the
    // comparison; the sixth byte is for the terminator that the conversion to std::string relies
    // on.
    std::memset(out, '#', sizeof out);
    Calcul_Jeton(id, out);
    return out;
}

// One ballot of type 7: V = 6, cards of 17 characters.
class CardCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        C_VOTE_MAX_BYTE = 6;
        std::memcpy(decryptedMacKeyMini, kKey, sizeof kKey);
    }
    std::string Check(const std::string& card) {
        // Offset 10 is the category. The result is returned as a copy because the next call
        // overwrites Crc_Calcul.
        EXPECT_EQ(Calcul_Crc(card.c_str(), 10), 0);
        return Crc_Calcul;
    }
};

TEST(Jeton, VectorsAndTheDatedExample) {
    struct Case {
        const char* id;
        const char* jeton;
    };
    // 31 December 1999: month 12 -> alphabet[12], year 99 -> alphabet[29], day + A; each
    // following row changes one field of it.
    const std::vector<Case> cases = {
        {"ABC123456311299", "4Z2C7"}, {"XYZ007012150624", "C3089"},
        {"ABC000456311299", "4ZSC7"},  // A = 0: character 2 = alphabet[31]
        {"ABC123456310199", "3Z2C7"},  // January: character 0 only
        {"ABC123456011299", "4Z5C7"},  // day 1: character 2 = alphabet[(1 + 123) mod 35]
        {"ABC123456311200", "4Z2CE"},  // year 00: character 4 = alphabet[0]
        {"ABC123456311235", "4Z2CE"},  // year 35 wraps onto year 00
        {"ABC123456311234", "4Z2C6"},  // year 34: alphabet[34], the last symbol reached
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Jeton(c.id), c.jeton);
    }
}

TEST(Jeton, NegativeFieldsMapIntoTheAlphabet) {
    struct Case {
        const char* id;
        const char* jeton;
    };
    const std::vector<Case> cases = {
        // A = -99, B = -1, C = "-" (no digit, 0): (31 - 99) mod 35 = 2, -1 mod 35 = 34.
        {"ABC-99-1-311299", "468E7"},
        // Day, month and year of -1; A = 123: (-1 + 123) mod 35 = 17.
        {"ABC123456-1-1-1", "6ZBC6"},
        // Blanks before a sign are skipped: A = -5, B = -6, D = -1, F = -2.
        {"ABC -5-67-1 3-2", "Y77IG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Jeton(c.id), c.jeton);
    }
}

TEST(Jeton, CharactersSixToEightChangeOnlyCodePositionsOneAndThree) {
    const std::string a = Jeton("ABC123456311299");
    // B goes from 45 to 78, so index 10 becomes 8, and C goes from 6 to 9.
    const std::string b = Jeton("ABC123789311299");
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[2], b[2]);
    EXPECT_EQ(a[4], b[4]);
    EXPECT_NE(a[1], b[1]);
    EXPECT_NE(a[3], b[3]);
}

TEST(Jeton, ShortIdentifierReadsMissingFieldsAsZero) {
    EXPECT_EQ(Jeton("ABC12"), "EE4EE");  // A = 12, every other field 0
}

TEST(CardKey, DerivedFromTheShortPasswordOfTheAccessCode) {
    const char* code = "1234567896";
    // The short password is characters 0, 2, 4 and 6 of the access code followed by the Minicodage
    // digits. This ties the constant kKey, used by the fixture, to the real derivation.
    std::string shortPassword = {code[0], code[2], code[4], code[6]};
    shortPassword += sysconst::Minicodage();
    char extended[11];
    ASSERT_EQ(extendPassword(extended, shortPassword.c_str()), 0);
    BYTE key[16];
    ASSERT_EQ(computeKeyFromPassword(key, extended), 0);
    EXPECT_EQ(std::memcmp(key, kKey, 16), 0);
}

TEST_F(CardCheckTest, Vectors) {
    EXPECT_EQ(Check("4Z2C71????N 38400"), "F276");
    EXPECT_EQ(Check("4Z2C71????S 38400"), "A76A");
    EXPECT_EQ(Check("4Z2C70????N      "), "2F6F");
}

TEST_F(CardCheckTest, CoversCategoryAndVoteStringOnly) {
    const std::string card = "4Z2C71F276N 38400";
    std::string other = card;
    other.replace(0, 6, "XXXXX0");  // another code, voted flag cleared
    EXPECT_EQ(Check(other), "F276");
    for (size_t i = 10; i < card.size(); ++i) {
        std::string changed = card;
        changed[i] = changed[i] == '1' ? '2' : '1';
        EXPECT_NE(Check(changed), "F276") << "position " << i;
    }
}

TEST_F(CardCheckTest, StoredVoteChecksAtOffsetFour) {
    const char card[] = "4Z2C71F276N 38400";
    // The stored copy starts at card position 6, so the check sits at 0 and the category at 4.
    // Calculating from offset 4 covers the same characters as offset 10 on the whole card.
    Recupere_Vote(card);
    EXPECT_STREQ(szVoteContent, "F276N 38400");
    EXPECT_EQ(szVoteContent[kVoteContentSize - 1], 0);
    ASSERT_EQ(Calcul_Crc(szVoteContent, 4), 0);
    Recupere_Crc(szVoteContent, 0);
    EXPECT_STREQ(Crc_Recup, "F276");
    EXPECT_STREQ(Crc_Calcul, Crc_Recup);
    Recupere_Crc(card, 6);
    EXPECT_STREQ(Crc_Recup, "F276");
    Recupere_stat(card);
    Recupere_stat_Val("4Z2C70F276S 38400");
    EXPECT_EQ(Statut_Vote, 'N');
    EXPECT_EQ(Statut_Val, 'S');
}

TEST_F(CardCheckTest, ValidatorEmptyRecord) {
    Calcul_Jeton("ABC123456311299", JETON);
    char valid[100] = {0};
    Initialise_Carte(valid);
    Encode_Jeton(valid, JETON);
    EXPECT_STREQ(valid, "4Z2C7            ");
    char card[100];
    std::memcpy(card, valid, sizeof card);
    // The category must be in place before Calcul_Crc, which covers it, and Encode_Crc must come
    // after, since it writes the value held in Crc_Calcul. The voted flag lies outside the check.
    card[kCategoryPos] = 'N';
    card[kVotedFlagPos] = '0';
    ASSERT_EQ(Calcul_Crc(card, 10), 0);
    Encode_Crc(card);
    EXPECT_STREQ(card, "4Z2C702F6FN      ");
    char jeton[6];
    Recupere_Jeton(card, jeton);
    EXPECT_STREQ(jeton, "4Z2C7");
}

TEST_F(CardCheckTest, VoteStringLongerThanTheWorkBufferIsRefused) {
    std::string card(11 + 80, 'A');
    // The largest length accepted is two below the buffer size. One more is refused, and
    // Crc_Calcul is emptied so that no earlier result remains to be compared.
    C_VOTE_MAX_BYTE = kCardCheckBuffer - 2;
    EXPECT_EQ(Calcul_Crc(card.c_str(), 10), 0);
    EXPECT_EQ(std::strlen(Crc_Calcul), 4u);
    C_VOTE_MAX_BYTE = kCardCheckBuffer - 1;
    EXPECT_LT(Calcul_Crc(card.c_str(), 10), 0);
    EXPECT_STREQ(Crc_Calcul, "");
    EXPECT_LT(CardCheck(Crc_Calcul, card.c_str(), 10, -1, kKey), 0);
}

TEST_F(CardCheckTest, ShortRecordIsCheckedAsZeros) {
    // A record cut short reads as zero bytes, never past its end.
    char a[8] = "N 3";
    char b[20] = "N 3";
    std::memset(b + 4, 'Z', 10);  // beyond the NUL: not read
    EXPECT_EQ(CardCheck(Crc_Calcul, a, 0, 6, kKey), 0);
    const std::string first = Crc_Calcul;
    EXPECT_EQ(CardCheck(Crc_Calcul, b, 0, 6, kKey), 0);
    EXPECT_EQ(first, Crc_Calcul);
    // Offset 10 lies beyond this four-byte array, whose string ends after one character.
    char empty[4] = " ";
    EXPECT_EQ(CardCheck(Crc_Calcul, empty, 10, 6, kKey), 0);
}

TEST(VoteString, LengthsOfTheBallotTypes) {
    struct Case {
        std::vector<int16_t> types;
        int length;
    };
    const std::vector<Case> cases = {
        {{7}, 6},          // cards of 17 characters
        {{1, 6}, 26},      // cards of 37 characters
        {{8, 9}, 11 + 5},  // the ballot box counts types 8 and 9
        {{0, 7}, 6},       // type 0 is not defined
        {{}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.types));
        EXPECT_EQ(VoteStringLength(c.types.data(), static_cast<int>(c.types.size())), c.length);
    }
}

TEST(VoteString, MarkDigits) {
    // 'A' for positions 8 to 11 marks positions 8 and 10; 'a' marks nothing.
    EXPECT_EQ(MarkDigitValue('A'), 0b1010);
    struct Case {
        char digit;
        int value;
    };
    const std::vector<Case> cases = {{'0', 0}, {'1', 1}, {'9', 9}, {'F', 15}, {'a', 0},
                                     {'f', 0}, {'G', 0}, {' ', 0}, {'-', 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MarkDigitValue(c.digit), c.value) << c.digit;
    }
    // The highest of the four bits stands for the first position of the group, so 10 = 1010 marks
    // the first and third.
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(MarkDigitValue(MarkDigitChar(n)), n);
    }
    EXPECT_EQ(MarkDigitChar(10), 'A');
}

// Unlike the number fields of the identifier, a sign is not read here: "-5" gives 0. Leading
// blanks are skipped, and reading ends at the width or at the first other character.
TEST(VoteString, DecimalFields) {
    EXPECT_EQ(ReadDecimal(" 12", 3), 12);
    EXPECT_EQ(ReadDecimal("99x", 3), 99);
    EXPECT_EQ(ReadDecimal("  ", 2), 0);
    EXPECT_EQ(ReadDecimal("-5", 2), 0);
    EXPECT_EQ(ReadDecimal("1234", 2), 12);
    EXPECT_EQ(ReadDecimal("7", 3), 7);  // stops at the NUL
}

}  // namespace
