// Access codes, the keys derived from them and the key block.
#include <gtest/gtest.h>

#include <cstring>

#include "crypto.h"
#include "openssl_ref.h"
#include "testhex.h"

namespace {

// Eight digits followed by their two check digits.
const char kCode[] = "1234567896";
const Bytes kPasswordKey = FromHex("A840C08ECF6D3A10F229075CDD06BE91");
const Bytes kWrapIv = FromHex("0F0E0D0C0B0A09080706050403020100");
const Bytes kMacKey(16, 0x11);
const Bytes kDataKey(16, 0x22);
// The wrap IV in clear (16 bytes), followed by the MAC key and the data key, both encrypted (32
// bytes).
const std::string kKeyBlock =
    "0F0E0D0C0B0A090807060504030201005E3B61BF4664D1B1314EEF8E330064AF"
    "E5613D2FD37A08F409677CC6AAE08A2A";

// The check digits are 99 minus the remainder of the first eight digits divided by 97. 12345678
// leaves 3, hence 96; 97 leaves 0, hence 99; 96 leaves 96, hence 03. Wrong check digits give 1,
// while a wrong length or null gives -94.
TEST(Password, CheckDigits) {
    struct Case {
        const char* code;
        int result;
    };
    for (const Case& c : {Case{"1234567896", 0}, Case{"1234567897", 1}, Case{"0000000099", 0},
                          Case{"0000009799", 0}, Case{"0000009603", 0}, Case{"123456789", -94},
                          Case{"12345678961", -94}, Case{"", -94}}) {
        EXPECT_EQ(validatePassword(c.code), c.result) << c.code;
    }
    EXPECT_EQ(validatePassword(nullptr), -94);
    // Non-digits count as their code minus '0', without overflow.
    EXPECT_EQ(validatePassword("\xff\xff\xff\xff\xff\xff\xff\xff"
                               "00"),
              1);
    // ':' comes right after '9' and so counts as ten: 1234567 * 10 + 10 = 12345680. The extended
    // code still has to validate.
    char out[11];
    ASSERT_EQ(extendPassword(out, "1234567:"), 0);
    EXPECT_EQ(validatePassword(out), 0);
}

TEST(Password, Extend) {
    char out[11];
    std::memset(out, 'x', sizeof out);
    ASSERT_EQ(extendPassword(out, "12345678"), 0);
    // Compares 11 characters so that the terminator is checked as well.
    EXPECT_EQ(std::string(out, 11), std::string("1234567896") + '\0');
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(extendPassword(out, "1234567"), -93);
    // A code of the wrong length clears the whole output, so an earlier code cannot be mistaken
    // for the result.
    EXPECT_EQ(std::string(out, 11), std::string(11, '\0'));
    EXPECT_EQ(extendPassword(out, nullptr), -93);
    EXPECT_EQ(extendPassword(nullptr, "12345678"), -93);
    // The remainder 93 gives 99 - 93 = 6, which must be written as two digits, 06.
    ASSERT_EQ(extendPassword(out, "00009696"), 0);  // 9696 = 97 * 99 + 93
    EXPECT_STREQ(out, "0000969606");
}

TEST(Password, KeyFromCode) {
    BYTE key[16];
    ASSERT_EQ(computeKeyFromPassword(key, kCode), 0);
    EXPECT_EQ(ToHex(key, 16), ToHex(kPasswordKey));
    // The hash input: ten digit values, the terminator minus '0', then zeros.
    Bytes input = {1, 2, 3, 4, 5, 6, 7, 8, 9, 6, 0xD0, 0, 0, 0, 0, 0};
    BYTE direct[16];
    // The key is the plain hash of that block. The terminator enters as 0 - 0x30, which is 0xD0 in
    // a byte, so leaving it out would change every derived key.
    ASSERT_EQ(computeHash(direct, 16, input.data(), 16), 0);
    EXPECT_EQ(ToHex(direct, 16), ToHex(kPasswordKey));

    // Unlike extendPassword, a refused code leaves the output untouched; the filling is still
    // there at the end.
    std::memset(key, 0xEE, 16);
    EXPECT_EQ(computeKeyFromPassword(key, "1234567897"), -94);
    EXPECT_EQ(computeKeyFromPassword(key, "123456789"), -94);
    EXPECT_EQ(computeKeyFromPassword(key, nullptr), -94);
    EXPECT_EQ(computeKeyFromPassword(nullptr, kCode), -94);
    EXPECT_EQ(ToHex(key, 16), std::string(32, 'E'));
}

TEST(Password, CardCheckKeyChain) {
    char mini[9];
    ASSERT_EQ(computeMinipassword(mini, kCode), 0);
    // The first four characters are every second digit of the code, 1, 3, 5 and 7; the other four
    // come from the system constant.
    EXPECT_STREQ(mini, (std::string("1357") + sysconst::Minicodage()).c_str());
    char full[11];
    ASSERT_EQ(computeFullPasswordMini(full, kCode), 0);
    BYTE key[16];
    ASSERT_EQ(computeCardCheckKey(key, kCode), 0);
    // The literal values hold for this constant alone. Here 13572718 leaves 90 when divided by 97,
    // so the check digits are 09. With another constant, just the chain below is verified.
    if (std::strcmp(sysconst::Minicodage(), "2718") == 0) {
        EXPECT_STREQ(full, "1357271809");
        EXPECT_EQ(ToHex(key, 16), "91F89C41E4FFD6639CA24C74033C8306");
    }
    BYTE direct[16];
    // The card check key has no derivation of its own: it is the ordinary password key of the
    // extended mini code.
    ASSERT_EQ(computeKeyFromPassword(direct, full), 0);
    EXPECT_EQ(ToHex(key, 16), ToHex(direct, 16));
    EXPECT_EQ(computeCardCheckKey(key, "12345"), -94);
    EXPECT_EQ(computeFullPasswordMini(full, nullptr), -94);
}

TEST(KeyBlock, WrapReferenceValue) {
    BYTE block[48];
    ASSERT_EQ(
        encryptKeys(block, kPasswordKey.data(), kWrapIv.data(), kMacKey.data(), kDataKey.data()),
        48);
    EXPECT_EQ(ToHex(block, 48), kKeyBlock);
    // 1-bit CFB of OpenSSL gives the same wrapped keys.
    Bytes plain = kMacKey;
    // The MAC key comes first. Both keys pass through one CFB stream, so swapping them would
    // change the whole wrapped part.
    plain.insert(plain.end(), kDataKey.begin(), kDataKey.end());
    EXPECT_EQ(ToHex(block + 16, 32),
              ToHex(Evp(EVP_aes_128_cfb1(), true, kPasswordKey, kWrapIv, plain, false)));
}

TEST(KeyBlock, UnwrapGivesBothKeys) {
    const Bytes block = FromHex(kKeyBlock);
    BYTE mac[16];
    BYTE data[16];
    ASSERT_EQ(decryptKeys(mac, data, block.data(), kPasswordKey.data()), 0);
    EXPECT_EQ(Bytes(mac, mac + 16), kMacKey);
    EXPECT_EQ(Bytes(data, data + 16), kDataKey);
    // A wrong password key still "succeeds", with wrong keys.
    const Bytes other(16, 0x5A);
    ASSERT_EQ(decryptKeys(mac, data, block.data(), other.data()), 0);
    EXPECT_NE(Bytes(mac, mac + 16), kMacKey);
    // A null output and a null password key have different result codes.
    EXPECT_EQ(decryptKeys(nullptr, data, block.data(), kPasswordKey.data()), -90);
    EXPECT_EQ(decryptKeys(mac, data, block.data(), nullptr), BAD_KEY_MAT);
}

TEST(KeyBlock, BitErrorSpreadsOverTheNextBlock) {
    Bytes block = FromHex(kKeyBlock);
    // Byte 20 is the fifth wrapped byte, after the 16 of the IV, and so lands in mac[4].
    block[20] ^= 0x10;
    BYTE mac[16];
    BYTE data[16];
    ASSERT_EQ(decryptKeys(mac, data, block.data(), kPasswordKey.data()), 0);
    // Bytes before the flipped one are intact, the flipped bit itself comes through flipped.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mac[i], 0x11);
    }
    // 0x10 is the fourth bit from the top. The three bits before it are intact and it arrives
    // flipped, but the low half of the byte is already garbled, so it is masked out.
    EXPECT_EQ(mac[4] & 0xF0, (0x11 ^ 0x10) & 0xF0);
    // The 128 bits after it are garbled; past them the data key is intact again.
    EXPECT_NE(Bytes(mac + 5, mac + 16), Bytes(11, 0x11));
    // The garbled run of 128 bits covers 4 bits of mac[4], 88 bits up to mac[15] and 36 bits of
    // the data key. It ends in the middle of data[4], so index 5 is the first clean byte.
    for (int i = 5; i < 16; ++i) {
        EXPECT_EQ(data[i], 0x22) << i;
    }
}

TEST(KeyBlock, EncryptAndMacRoundTrip) {
    const Bytes plain = Noise(50, 8);
    // 50 bytes are padded to 64, and the 8-byte MAC follows, which makes 72.
    Bytes out(64 + 8);
    const int n = encryptAndMac(out.data(), kDataKey.data(), kWrapIv.data(), kMacKey.data(),
                                plain.data(), 50);
    ASSERT_EQ(n, 72);
    // Room for the padded length; the return value of 50 tells how much of it is text.
    Bytes back(64);
    EXPECT_EQ(validateMacAndDecrypt(back.data(), kDataKey.data(), kWrapIv.data(), kMacKey.data(),
                                    out.data(), n),
              50);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 50), plain);
    // One changed ciphertext bit has to be caught by the MAC and give -92.
    out[10] ^= 1;
    EXPECT_EQ(validateMacAndDecrypt(back.data(), kDataKey.data(), kWrapIv.data(), kMacKey.data(),
                                    out.data(), n),
              -92);
}

TEST(KeyBlock, EncryptAndMacStaysInsideItsOutput) {
    // The MAC's trailing zero byte is not written behind the 8 MAC bytes.
    Bytes out(16 + 8 + 1, 0xEE);
    ASSERT_EQ(encryptAndMac(out.data(), kDataKey.data(), kWrapIv.data(), kMacKey.data(),
                            Counting(5).data(), 5),
              24);
    // The guard byte sits right behind the 16 + 8 bytes of output. computeMac alone would write
    // its zero there, so its result cannot go straight to the end of the output.
    EXPECT_EQ(out[24], 0xEE);
}

TEST(SecureZero, ClearsTheBuffer) {
    BYTE key[16];
    std::memset(key, 0x5A, sizeof key);
    secureZero(key, sizeof key);
    EXPECT_EQ(ToHex(key, 16), std::string(32, '0'));
    // A null pointer is accepted even with a length other than 0.
    secureZero(nullptr, 4);
}

}  // namespace
