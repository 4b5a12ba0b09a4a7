// The iterated hash and the CBC-MAC: the system's reference values, their structure checked
// against OpenSSL, and the result codes.
#include <gtest/gtest.h>

#include <cstring>

#include "crypto.h"
#include "openssl_ref.h"
#include "testhex.h"

namespace {

const Bytes kMacKey = Counting(16);

// Hashes len bytes of the counting pattern to the full 16 bytes, as hex. The round count is open
// so that tests can pass 0 and see the final block itself.
std::string Hash(size_t len, unsigned rounds = 50) {
    const Bytes data = Counting(len);
    BYTE out[16];
    EXPECT_EQ(computeIteratedHash(out, 16, data.data(), static_cast<int>(len), rounds), 0);
    return ToHex(out, 16);
}

std::string Mac(const Bytes& data, const Bytes& key = kMacKey) {
    // One byte more than the MAC length, because computeMac puts a zero byte behind the MAC.
    BYTE mac[9];
    EXPECT_EQ(computeMac(mac, 8, data.data(), static_cast<int>(data.size()), key.data()), 0);
    EXPECT_EQ(mac[8], 0);
    return ToHex(mac, 8);
}

TEST(Hash, ReferenceValues) {
    EXPECT_EQ(Hash(0), "ABD703D75AD4C487A9ACD9814A94DB6B");
    EXPECT_EQ(Hash(16), "EBB3938A29EF48441307FD6E318A7886");
    EXPECT_EQ(Hash(17), "96B8C51E3B5AC3A26298DC4C53DD205D");
    EXPECT_EQ(Hash(4096), "5CCA0AD8BB44E1484020B55740E7978A");
    // With no rounds a step leaves the chain at the data block: the final block shows.
    EXPECT_EQ(Hash(16, 0), "A500A5A5A5A5A5A5A5A5A5A5A5A5A501");
    const Bytes data = Counting(16);
    BYTE out[16];
    ASSERT_EQ(computeSimplifiedHash(out, 16, data.data(), 16), 0);
    EXPECT_EQ(ToHex(out, 16), "1D7EBAE9075874C5D42E3626EF30DDB2");
    // Equals Hash(16) above, which ties computeHash to the 50-round form; the simplified hash of
    // the same data differs.
    ASSERT_EQ(computeHash(out, 16, data.data(), 16), 0);
    EXPECT_EQ(ToHex(out, 16), "EBB3938A29EF48441307FD6E318A7886");
}

TEST(Hash, FinalBlockCountsBlocks) {
    // With no rounds the hash is the final block: filler, byte 1 zero, count big-endian.
    EXPECT_EQ(Hash(0, 0), "A500A5A5A5A5A5A5A5A5A5A5A5A5A500");
    // 17 bytes occupy two blocks, so the count is 2. Below, 4096 / 16 = 256 shows as 01 00 and
    // 65536 blocks as 01 00 00: the count takes over filler bytes from the right only as far as it
    // needs them.
    EXPECT_EQ(Hash(17, 0), "A500A5A5A5A5A5A5A5A5A5A5A5A5A502");
    EXPECT_EQ(Hash(4096, 0), "A500A5A5A5A5A5A5A5A5A5A5A5A50100");
    EXPECT_EQ(Hash(16 * 65536, 0), "A500A5A5A5A5A5A5A5A5A5A5A5010000");
}

TEST(Hash, ShortOutputIsAPrefix) {
    const Bytes data = Counting(16);
    BYTE out[16];
    // The 0xEE filling makes any write past the requested 5 bytes visible.
    std::memset(out, 0xEE, 16);
    ASSERT_EQ(computeHash(out, 5, data.data(), 16), 0);
    EXPECT_EQ(ToHex(out, 16), "EBB3938A29EEEEEEEEEEEEEEEEEEEEEE");
}

TEST(Hash, ResultCodes) {
    BYTE out[16];
    const Bytes data = Counting(16);
    // Output lengths outside 0 to 16 give -96, as does a null output, unless its length is 0. Null
    // data or a negative data length gives BAD_DATA instead.
    EXPECT_EQ(computeHash(out, 17, data.data(), 16), -96);
    EXPECT_EQ(computeHash(out, -1, data.data(), 16), -96);
    EXPECT_EQ(computeHash(nullptr, 0, data.data(), 16), 0);
    EXPECT_EQ(computeHash(nullptr, 16, data.data(), 16), -96);
    EXPECT_EQ(computeHash(out, 16, nullptr, 16), BAD_DATA);
    EXPECT_EQ(computeHash(out, 16, data.data(), -1), BAD_DATA);
}

TEST(Mac, ReferenceValues) {
    EXPECT_EQ(Mac(Counting(0)), "9384D97D3820D183");
    // Lengths 15, 16 and 17 surround the padding edge: 15 bytes and the marker fill one block,
    // while 16 bytes already need a second.
    EXPECT_EQ(Mac(Counting(15)), "D6731D95A294CE88");
    EXPECT_EQ(Mac(Counting(16)), "B4F2F9A6F70F45F0");
    EXPECT_EQ(Mac(Counting(17)), "8D735B915D26C85E");
    EXPECT_EQ(Mac(Counting(1024)), "D13E6F591B0CD0B2");
}

// Rebuilds the MAC from OpenSSL parts: CBC with a zero IV under the given key, then the last block
// enciphered once more under a second key, with the first 8 bytes kept.
TEST(Mac, IsCbcMacWithAFinalEncipherment) {
    BYTE k2[16];
    // The second key is not supplied by the caller but is the hash of the first.
    ASSERT_EQ(computeHash(k2, 16, kMacKey.data(), 16), 0);
    const Bytes key2(k2, k2 + 16);
    for (size_t len : {0u, 15u, 16u, 17u, 100u}) {
        SCOPED_TRACE(len);
        Bytes padded = Noise(len, static_cast<unsigned>(len));
        // Taken before the padding is added, since computeMac pads its input itself.
        const std::string mac = Mac(padded);
        // The marker byte is added even to full blocks: 16 bytes grow to 17 and then to 32, and an
        // empty message becomes one block.
        padded.push_back(0x80);
        padded.resize((padded.size() + 15) / 16 * 16, 0);
        const Bytes cbc = Evp(EVP_aes_128_cbc(), true, kMacKey, Bytes(16, 0), padded, false);
        const Bytes last(cbc.end() - 16, cbc.end());
        const Bytes m = Evp(EVP_aes_128_ecb(), true, key2, {}, last, false);
        EXPECT_EQ(mac, ToHex(m.data(), 8));
    }
}

TEST(Mac, LengthsAndChecks) {
    const Bytes data = Counting(40);
    BYTE mac[9];
    std::memset(mac, 0xEE, sizeof mac);
    // The longest MAC is 8 bytes, so 9 is refused although the buffer could hold it.
    EXPECT_EQ(computeMac(mac, 9, data.data(), 40, kMacKey.data()), -96);
    EXPECT_EQ(computeMac(mac, -1, data.data(), 40, kMacKey.data()), -96);
    EXPECT_EQ(mac[0], 0xEE);  // nothing written
    // Length 0 is valid and writes just the terminating zero.
    ASSERT_EQ(computeMac(mac, 0, data.data(), 40, kMacKey.data()), 0);
    EXPECT_EQ(mac[0], 0);
    EXPECT_EQ(mac[1], 0xEE);
    // A shorter MAC is a prefix of the full one: 4 bytes match its first 8 hex digits.
    ASSERT_EQ(computeMac(mac, 4, data.data(), 40, kMacKey.data()), 0);
    EXPECT_EQ(ToHex(mac, 4), Mac(data).substr(0, 8));

    EXPECT_EQ(computeMac(nullptr, 8, data.data(), 40, kMacKey.data()), -96);
    EXPECT_EQ(computeMac(mac, 8, nullptr, 40, kMacKey.data()), BAD_DATA);
    EXPECT_EQ(computeMac(mac, 8, data.data(), 40, nullptr), BAD_KEY_MAT);

    ASSERT_EQ(computeMac(mac, 8, data.data(), 40, kMacKey.data()), 0);
    EXPECT_EQ(validateMac(mac, 8, data.data(), 40, kMacKey.data()), 0);
    BYTE given[8];
    std::memcpy(given, mac, 8);
    // The result of a mismatch is a byte difference, not a flag: lowering byte 6 by 3 returns 3.
    // Callers must therefore test for 0.
    given[6] = static_cast<BYTE>(mac[6] - 3);
    EXPECT_EQ(validateMac(given, 8, data.data(), 40, kMacKey.data()), 3);
    // Only macLen bytes are compared.
    EXPECT_EQ(validateMac(given, 4, data.data(), 40, kMacKey.data()), 0);
    EXPECT_EQ(validateMac(given, 9, data.data(), 40, kMacKey.data()), -96);
}

}  // namespace
