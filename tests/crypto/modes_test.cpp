// The block modes, padded and chunked calls against OpenSSL, and the interface's checks.
#include <gtest/gtest.h>

#include <cstring>

#include "crypto.h"
#include "openssl_ref.h"
#include "testhex.h"

namespace {

// Both are sixteen bytes, the size the aes_128 ciphers take. Tests hand the same pair to the
// records and to the OpenSSL reference, so the two outputs can be compared byte for byte.
const Bytes kKey = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
const Bytes kIv = FromHex("000102030405060708090a0b0c0d0e0f");

// Both key schedules of one key, and the cipher record that the calls share. The constructor
// leaves `cipher` unset, so a test must go through Cbc, cipherInit or cipherCFBInitBinary before
// its first operation.
struct Records {
    keyInstance enc;
    keyInstance dec;
    cipherInstance cipher;
    // The ASSERT macros return from the enclosing function and cannot be used in a constructor, so
    // a failed key set-up is recorded and the test runs on.
    Records(const Bytes& key = kKey) {
        EXPECT_EQ(makeKeyBinary(&enc, DIR_ENCRYPT, key.data()), 0);
        EXPECT_EQ(makeKeyBinary(&dec, DIR_DECRYPT, key.data()), 0);
    }
    // Puts the record at the start of a CBC message and returns it, so that `&r.Cbc()` can stand
    // as an argument and rewind the IV in the same statement.
    cipherInstance& Cbc(const Bytes& iv = kIv) {
        cipherInitBinary(&cipher, iv.data());
        return cipher;
    }
};

// Chunked padded CBC over `in`, chunks of `chunk` bytes, the last one marked.
Bytes Chunked(bool encrypt, const Bytes& in, size_t chunk, const Bytes& iv = kIv) {
    Records r;
    r.Cbc(iv);
    Bytes out;
    // The calls work in place, and padding can make the last chunk up to 16 bytes longer than its
    // input.
    Bytes buf(chunk + 16);
    // The second half of the condition gives empty input one pass, with n = 0 and `last` set.
    // `chunk` must not be 0, or `at` would never move.
    for (size_t at = 0; at < in.size() || (at == 0 && in.empty()); at += chunk) {
        const size_t n = std::min(chunk, in.size() - at);
        // For 40 bytes in chunks of 32, the first pass has at = 0, n = 32, last = 0 and the second
        // at = 32, n = 8, last = 1.
        const int last = at + n >= in.size() ? 1 : 0;
        std::memcpy(buf.data(), in.data() + at, n);
        const int got = encrypt ? encryptData2(buf.data(), &r.cipher, &r.enc, buf.data(),
                                               static_cast<long>(n), last)
                                : decryptData2(buf.data(), &r.cipher, &r.dec, buf.data(),
                                               static_cast<long>(n), last);
        EXPECT_GE(got, 0) << "chunk at " << at;
        if (got < 0) {
            return {};
        }
        // An encryption chunk that is not the last still returns a padded length, 48 for 32 bytes,
        // but only its first n bytes belong to the message. For the last chunk the returned length
        // counts, with the padding added or removed. This holds as long as `chunk` is a multiple
        // of 16.
        out.insert(out.end(), buf.begin(), buf.begin() + (last ? got : static_cast<long>(n)));
        if (in.empty()) {
            break;
        }
    }
    return out;
}

TEST(Modes, BlockCallsMatchOpenSsl) {
    // Seven, eight and nine blocks lie around a group of eight, and 17 is two groups and one over,
    // so code that takes eight blocks at once meets full groups and remainders.
    for (size_t blocks : {1u, 7u, 8u, 9u, 17u, 64u}) {
        SCOPED_TRACE(blocks);
        const Bytes plain = Noise(16 * blocks, static_cast<unsigned>(blocks));
        // The block calls count in bits, in their argument and in their result: 17 blocks are 272
        // bytes, or 2176 bits.
        const int bits = static_cast<int>(plain.size() * 8);
        Records r;
        Bytes out(plain.size());

        cipherInit(&r.cipher, MODE_ECB, nullptr);
        ASSERT_EQ(blockEncrypt(&r.cipher, &r.enc, plain.data(), bits, out.data()), bits);
        EXPECT_EQ(out, Evp(EVP_aes_128_ecb(), true, kKey, {}, plain, false));
        ASSERT_EQ(blockDecrypt(&r.cipher, &r.dec, out.data(), bits, out.data()), bits);
        EXPECT_EQ(out, plain);

        r.Cbc();
        ASSERT_EQ(blockEncrypt(&r.cipher, &r.enc, plain.data(), bits, out.data()), bits);
        const Bytes cbc = Evp(EVP_aes_128_cbc(), true, kKey, kIv, plain, false);
        EXPECT_EQ(out, cbc);
        // The record's IV is left at the last ciphertext block.
        EXPECT_EQ(ToHex(r.cipher.IV, 16), ToHex(cbc.data() + cbc.size() - 16, 16));
        r.Cbc();
        // Input and output are the same buffer. Each CBC block is XORed with the ciphertext block
        // before it, which has been overwritten by then, so the result is right only if that block
        // was kept aside.
        ASSERT_EQ(blockDecrypt(&r.cipher, &r.dec, out.data(), bits, out.data()), bits);
        EXPECT_EQ(out, plain);

        cipherCFBInitBinary(&r.cipher, kIv.data());
        ASSERT_EQ(blockEncrypt(&r.cipher, &r.enc, plain.data(), bits, out.data()), bits);
        EXPECT_EQ(out, Evp(EVP_aes_128_cfb1(), true, kKey, kIv, plain, false));
        // CFB-1 deciphers with the encryption schedule, so an encryption record serves.
        cipherCFBInitBinary(&r.cipher, kIv.data());
        ASSERT_EQ(blockDecrypt(&r.cipher, &r.enc, out.data(), bits, out.data()), bits);
        EXPECT_EQ(out, plain);
    }
}

TEST(Modes, CbcCallsChainThroughTheRecord) {
    const Bytes plain = Noise(64, 3);
    Records r;
    Bytes whole(64);
    Bytes split(64);
    r.Cbc();
    blockEncrypt(&r.cipher, &r.enc, plain.data(), 512, whole.data());
    // After the rewind the 64 bytes go in as two calls of 256 bits. The second call gets no IV and
    // has to start from the ciphertext block the first one left in the record; otherwise bytes 32
    // to 63 would differ.
    r.Cbc();
    blockEncrypt(&r.cipher, &r.enc, plain.data(), 256, split.data());
    blockEncrypt(&r.cipher, &r.enc, plain.data() + 32, 256, split.data() + 32);
    EXPECT_EQ(whole, split);
}

TEST(Modes, PaddedCallsMatchOpenSsl) {
    // The lengths lie on, just below and just above block edges; 32751 is one byte short of 2047
    // blocks and so gets a single byte of padding.
    for (size_t len : {1u, 15u, 16u, 17u, 31u, 32u, 200u, 4096u, 32751u}) {
        SCOPED_TRACE(len);
        const Bytes plain = Noise(len, static_cast<unsigned>(len));
        Records r;
        Bytes buf(len + 16);
        std::memcpy(buf.data(), plain.data(), len);
        const int n = encryptData(buf.data(), &r.Cbc(), &r.enc, buf.data(), static_cast<int>(len));
        // Padding always adds 1 to 16 bytes: 15 gives 16, while 16 and 17 both give 32.
        ASSERT_EQ(n, static_cast<int>(16 * (len / 16 + 1)));
        buf.resize(static_cast<size_t>(n));
        EXPECT_EQ(buf, Evp(EVP_aes_128_cbc(), true, kKey, kIv, plain, true));
        // The padded call leaves the record's IV alone: a second call gives the same.
        Bytes again(len + 16);
        encryptData(again.data(), &r.cipher, &r.enc, plain.data(), static_cast<int>(len));
        again.resize(static_cast<size_t>(n));
        EXPECT_EQ(again, buf);

        const int m = decryptData(buf.data(), &r.Cbc(), &r.dec, buf.data(), n);
        ASSERT_EQ(m, static_cast<int>(len));
        buf.resize(len);
        EXPECT_EQ(buf, plain);

        Bytes ecb(len + 16);
        cipherInit(&r.cipher, MODE_ECB, nullptr);
        // ECB must return the same n as CBC, since the padded length depends on the input length
        // alone.
        ASSERT_EQ(padEncrypt(&r.cipher, &r.enc, plain.data(), static_cast<int>(len), ecb.data()),
                  n);
        ecb.resize(static_cast<size_t>(n));
        EXPECT_EQ(ecb, Evp(EVP_aes_128_ecb(), true, kKey, {}, plain, true));
        Bytes back(static_cast<size_t>(n));
        ASSERT_EQ(padDecrypt(&r.cipher, &r.dec, ecb.data(), n, back.data()), static_cast<int>(len));
    }
}

TEST(Modes, AlignedInputGetsAWholePaddingBlock) {
    const Bytes plain = Noise(16, 9);
    Records r;
    Bytes out(32);
    ASSERT_EQ(encryptData(out.data(), &r.Cbc(), &r.enc, plain.data(), 16), 32);
    // The second block is the encipherment of sixteen 16s chained on the first.
    Bytes pad(16, 16);
    // This does the CBC chaining step by hand, so that the expected block comes from a single ECB
    // encipherment.
    for (int i = 0; i < 16; ++i) {
        pad[i] ^= out[i];
    }
    EXPECT_EQ(ToHex(out.data() + 16, 16),
              ToHex(Evp(EVP_aes_128_ecb(), true, kKey, {}, pad, false)));
}

TEST(Modes, BadPaddingIsRefused) {
    Records r;
    struct Case {
        const char* what;
        Bytes last;  // deciphered final block
    };
    Bytes zero(16, 0);
    Bytes seventeen(16, 17);
    // The last byte announces four bytes of padding, so bytes 12 to 15 must all be 4. The odd one
    // at 13 is found only by comparing the whole run, not by looking at the count.
    Bytes mixed(16, 4);
    mixed[13] = 5;
    for (const Case& c :
         {Case{"count 0", zero}, Case{"count 17", seventeen}, Case{"pad bytes differ", mixed}}) {
        SCOPED_TRACE(c.what);
        for (BYTE mode : {MODE_ECB, MODE_CBC}) {
            SCOPED_TRACE(mode == MODE_ECB ? "ECB" : "CBC");
            // Enciphered without padding, so that the faulty block comes out of the decryption
            // exactly as written above.
            const Bytes ct = mode == MODE_ECB
                                 ? Evp(EVP_aes_128_ecb(), true, kKey, {}, c.last, false)
                                 : Evp(EVP_aes_128_cbc(), true, kKey, kIv, c.last, false);
            // cipherInit takes its IV as hex text, so the binary one is copied straight into the
            // record afterwards.
            cipherInit(&r.cipher, mode, nullptr);
            std::memcpy(r.cipher.IV, kIv.data(), 16);
            Bytes out(16);
            EXPECT_EQ(padDecrypt(&r.cipher, &r.dec, ct.data(), 16, out.data()), BAD_DATA);
        }
    }
    Bytes out(32);
    // 24 bytes are one and a half blocks, which no padded message can have.
    EXPECT_EQ(padDecrypt(&r.Cbc(), &r.dec, out.data(), 24, out.data()), BAD_DATA);
}

TEST(Modes, ChunkedCallsEqualOneCall) {
    struct Case {
        size_t len;
        size_t chunk;
    };
    // With 16384 bytes in chunks of 16384, encryption is one call that is also the last. Its
    // ciphertext is 16400 bytes, so decryption takes two, and the second holds nothing but padding
    // and returns 0.
    for (const Case& c : {Case{40, 32}, Case{130048, 16384}, Case{32768, 16400}, Case{16384, 16384},
                          Case{100, 48}, Case{15, 16}}) {
        SCOPED_TRACE(std::to_string(c.len) + " in chunks of " + std::to_string(c.chunk));
        const Bytes plain = Noise(c.len, static_cast<unsigned>(c.len));
        const Bytes ct = Chunked(true, plain, c.chunk);
        EXPECT_EQ(ct.size(), 16 * (c.len / 16 + 1));
        EXPECT_EQ(ct, Evp(EVP_aes_128_cbc(), true, kKey, kIv, plain, true));
        EXPECT_EQ(Chunked(false, ct, c.chunk), plain);
    }
}

TEST(Modes, ChunkNotLastReturnsItsLength) {
    Records r;
    Bytes buf = Noise(64, 1);
    // A chunk that is not the last comes back whole, with nothing taken off as padding.
    EXPECT_EQ(decryptData2(buf.data(), &r.Cbc(), &r.dec, buf.data(), 64, 0), 64);
    EXPECT_EQ(decryptData2(buf.data(), &r.cipher, &r.dec, buf.data(), 24, 0), BAD_DATA);
    // The stream's state is kept per direction and not in `r`. No last chunk was sent, so without
    // the reset it could run on into a later test of the same process.
    padStreamReset(DIR_DECRYPT);
}

TEST(Modes, StreamEndsWithItsLastChunkWhateverTheResult) {
    // A stream whose last chunk fails its padding check must not chain into the next one.
    const Bytes plain = Noise(100, 5);
    const Bytes ct = Evp(EVP_aes_128_cbc(), true, kKey, kIv, plain, true);
    Records r;
    Bytes junk = Noise(48, 77);
    ASSERT_EQ(decryptData2(junk.data(), &r.Cbc(), &r.dec, junk.data(), 32, 0), 32);
    // The third junk block must decipher to bad padding. The seed fixes that; with random bytes
    // about one block in 256 would pass by chance.
    const int bad = decryptData2(junk.data(), &r.cipher, &r.dec, junk.data() + 32, 16, 1);
    ASSERT_EQ(bad, BAD_DATA);
    // Chunked brings its own records and IV, so a leftover chaining value would show as a wrong
    // first block.
    EXPECT_EQ(Chunked(false, ct, 48), plain);

    // Same for encryption when the last call is refused.
    Bytes buf(64);
    ASSERT_EQ(encryptData2(buf.data(), &r.Cbc(), &r.enc, junk.data(), 32, 0), 48);
    // The decryption schedule makes the call fail, yet its `last` flag must still close the stream
    // that the line before opened.
    ASSERT_EQ(encryptData2(buf.data(), &r.cipher, &r.dec, junk.data(), 16, 1), BAD_CIPHER_STATE);
    EXPECT_EQ(Chunked(true, plain, 32), ct);
}

TEST(Modes, ResetDropsAnUnfinishedStream) {
    const Bytes plain = Noise(100, 6);
    Records r;
    Bytes buf(64);
    // The abandoned stream starts from another IV, so its chaining value cannot pass for that of
    // the message that follows.
    ASSERT_EQ(encryptData2(buf.data(), &r.Cbc(Noise(16, 1)), &r.enc, plain.data(), 32, 0), 48);
    padStreamReset(DIR_ENCRYPT);
    EXPECT_EQ(Chunked(true, plain, 32), Evp(EVP_aes_128_cbc(), true, kKey, kIv, plain, true));
}

TEST(Modes, EcbChunksArePaddedEach) {
    Records r;
    const Bytes plain = Noise(20, 2);
    Bytes a(48);
    Bytes b(48);
    cipherInit(&r.cipher, MODE_ECB, nullptr);
    // In ECB the `last` argument of 0 changes nothing: 20 bytes become 32 here, just as from
    // padEncrypt.
    EXPECT_EQ(encryptData2(a.data(), &r.cipher, &r.enc, plain.data(), 20, 0), 32);
    EXPECT_EQ(padEncrypt(&r.cipher, &r.enc, plain.data(), 20, b.data()), 32);
    EXPECT_EQ(a, b);
}

TEST(Interface, ResultCodes) {
    Records r;
    keyInstance key;
    cipherInstance cipher;
    BYTE buf[64] = {0};
    EXPECT_EQ(makeKeyBinary(&key, 2, kKey.data()), BAD_KEY_DIR);
    EXPECT_EQ(makeKeyBinary(nullptr, DIR_ENCRYPT, kKey.data()), BAD_KEY_INSTANCE);
    EXPECT_EQ(makeKeyBinary(&key, DIR_ENCRYPT, nullptr), BAD_KEY_MAT);
    EXPECT_EQ(makeKey(&key, DIR_ENCRYPT, 100, "00"), BAD_KEY_MAT);
    // The text has the right length of 32 characters, so only the check of the digits can refuse
    // it.
    EXPECT_EQ(makeKey(&key, DIR_ENCRYPT, 128, "000102030405060708090a0b0c0d0eXX"), BAD_KEY_MAT);
    EXPECT_EQ(makeKey(&key, DIR_ENCRYPT, 128, "0001"), BAD_KEY_MAT);  // short text
    EXPECT_EQ(makeKey(&key, DIR_ENCRYPT, 128, nullptr), BAD_KEY_MAT);
    EXPECT_EQ(cipherInit(&cipher, 4, nullptr), BAD_CIPHER_MODE);
    EXPECT_EQ(cipherInit(&cipher, MODE_CBC, "zz"), BAD_CIPHER_INSTANCE);
    EXPECT_EQ(cipherInitBinary(nullptr, nullptr), BAD_CIPHER_STATE);
    ASSERT_EQ(cipherInitBinary(&cipher, nullptr), 0);
    EXPECT_EQ(ToHex(cipher.IV, 16), std::string(32, '0'));
    EXPECT_EQ(cipher.mode, MODE_CBC);

    r.Cbc();
    // 200 bits: one whole block.
    EXPECT_EQ(blockEncrypt(&r.cipher, &r.enc, buf, 200, buf), 128);
    // CBC needs the schedule of the matching direction, unlike CFB-1, which uses the encryption
    // schedule both ways.
    EXPECT_EQ(blockEncrypt(&r.cipher, &r.dec, buf, 128, buf), BAD_CIPHER_STATE);
    EXPECT_EQ(blockDecrypt(&r.cipher, &r.enc, buf, 128, buf), BAD_CIPHER_STATE);
    EXPECT_EQ(blockEncrypt(nullptr, &r.enc, buf, 128, buf), BAD_CIPHER_STATE);
    EXPECT_EQ(blockEncrypt(&r.cipher, nullptr, buf, 128, buf), BAD_CIPHER_STATE);
    // A null input or a zero length counts as nothing to do and returns 0, while a null output is
    // an error.
    EXPECT_EQ(blockEncrypt(&r.cipher, &r.enc, nullptr, 128, buf), 0);
    EXPECT_EQ(blockEncrypt(&r.cipher, &r.enc, buf, 0, buf), 0);
    EXPECT_EQ(blockEncrypt(&r.cipher, &r.enc, buf, 128, nullptr), BAD_CIPHER_STATE);
    EXPECT_EQ(padEncrypt(&r.cipher, &r.enc, buf, 15, buf), 16);
    EXPECT_EQ(padEncrypt(&r.cipher, &r.enc, buf, 0, buf), 0);
    EXPECT_EQ(padEncrypt(&r.cipher, &r.enc, nullptr, 5, buf), 0);
    EXPECT_EQ(padDecrypt(&r.cipher, &r.enc, buf, 16, buf), BAD_CIPHER_STATE);
    cipherCFBInitBinary(&r.cipher, nullptr);
    EXPECT_EQ(padEncrypt(&r.cipher, &r.enc, buf, 16, buf), BAD_CIPHER_STATE);
    EXPECT_EQ(padDecrypt(&r.cipher, &r.dec, buf, 16, buf), BAD_CIPHER_STATE);
    // Written past cipherInit, which would refuse the value, so the block call has to check the
    // mode itself.
    r.cipher.mode = 7;
    EXPECT_EQ(blockEncrypt(&r.cipher, &r.enc, buf, 128, buf), BAD_CIPHER_STATE);
}

TEST(Interface, PaddedDecryptionWritesOnlyThePlaintext) {
    const Bytes plain = Noise(20, 4);
    const Bytes ct = Evp(EVP_aes_128_cbc(), true, kKey, kIv, plain, true);
    for (BYTE mode : {MODE_ECB, MODE_CBC}) {
        SCOPED_TRACE(mode == MODE_ECB ? "ECB" : "CBC");
        Records r;
        cipherInit(&r.cipher, mode, nullptr);
        std::memcpy(r.cipher.IV, kIv.data(), 16);
        const Bytes in =
            mode == MODE_CBC ? ct : Evp(EVP_aes_128_ecb(), true, kKey, {}, plain, true);
        // The marker bytes show how far the call writes: 32 bytes of ciphertext hold 20 of
        // plaintext, and the 12 after them must stay 0xEE.
        Bytes out(32, 0xEE);
        ASSERT_EQ(padDecrypt(&r.cipher, &r.dec, in.data(), 32, out.data()), 20);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), plain);
        EXPECT_EQ(Bytes(out.begin() + 20, out.end()), Bytes(12, 0xEE));
    }
}

}  // namespace
