/*
 * Implements AES with lookup tables that are computed at compile time from the field arithmetic,
 * and offers it as the table engine. A key setup function expands the key into round keys and
 * returns the number of rounds, which the block functions need along with those keys. Encryption
 * and decryption take different schedules, so the setup must match the direction. The CBC and
 * multi-block entries call the single-block functions, and the tables are constant, so calls share
 * no changing state.
 */
#include "alg-fst.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "aes-engine.h"

namespace {

using u32 = std::uint32_t;

// Field arithmetic of GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr BYTE Xtime(BYTE a) {
    // Multiplies by x. When bit 7 is set, the shifted-out bit is replaced by 0x1B: 0x57 gives
    // 0xAE, and 0xAE gives 0x15C, cut to 0x5C, then 0x47.
    return static_cast<BYTE>((a << 1) ^ ((a & 0x80) != 0 ? 0x1B : 0x00));
}

// Adds up the doublings of a that the bits of b select: Mul(0x57, 3) = 0x57 ^ 0xAE = 0xF9.
constexpr BYTE Mul(BYTE a, BYTE b) {
    BYTE r = 0;
    while (b != 0) {
        if ((b & 1) != 0) {
            r ^= a;
        }
        a = Xtime(a);
        b >>= 1;
    }
    return r;
}

constexpr BYTE Inverse(BYTE a) {
    if (a == 0) {
        return 0;
    }
    // Searches for the factor that gives 1. The slow search costs nothing at run time, since it
    // serves only the constexpr tables. Zero has no inverse, and AES maps it to itself.
    for (int b = 1; b < 256; ++b) {
        if (Mul(a, static_cast<BYTE>(b)) == 1) {
            return static_cast<BYTE>(b);
        }
    }
    return 0;
}

constexpr BYTE Rotl8(BYTE x, int n) {
    return static_cast<BYTE>((x << n) | (x >> (8 - n)));
}

constexpr std::array<BYTE, 256> MakeSbox() {
    std::array<BYTE, 256> s{};
    for (int i = 0; i < 256; ++i) {
        const BYTE b = Inverse(static_cast<BYTE>(i));
        // The affine step of the S-box. Input 0 gives 0x63; input 1 is its own inverse and gives
        // 0x01 ^ 0x02 ^ 0x04 ^ 0x08 ^ 0x10 ^ 0x63 = 0x7C.
        s[i] = static_cast<BYTE>(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
    }
    return s;
}

constexpr std::array<BYTE, 256> kSbox = MakeSbox();

constexpr std::array<BYTE, 256> MakeInvSbox() {
    std::array<BYTE, 256> s{};
    for (int i = 0; i < 256; ++i) {
        // The S-box is a permutation, so every entry is set exactly once.
        s[kSbox[i]] = static_cast<BYTE>(i);
    }
    return s;
}

constexpr std::array<BYTE, 256> kInvSbox = MakeInvSbox();

constexpr u32 Word(BYTE a, BYTE b, BYTE c, BYTE d) {
    return (u32{a} << 24) | (u32{b} << 16) | (u32{c} << 8) | u32{d};
}

// Rotates right by n bytes, with n from 1 to 3; 0 would shift by 32, which is undefined.
constexpr u32 Ror8(u32 x, int n) {
    return (x >> (8 * n)) | (x << (32 - 8 * n));
}

// Tables of one direction: four round tables (byte rotations of one another) and the plain
// (inverse) S-box in all four bytes for the last round.
struct Tables {
    std::array<u32, 256> t0, t1, t2, t3, t4;
};

constexpr Tables MakeEncTables() {
    Tables t{};
    for (int i = 0; i < 256; ++i) {
        const BYTE s = kSbox[i];
        // One entry joins SubBytes with the MixColumns column for a byte of row 0. For i = 0, s is
        // 0x63 and the word is 0xC66363A5; the rotated tables serve rows 1 to 3, so t1[0] is
        // 0xA5C66363.
        const u32 w = Word(Mul(s, 2), s, s, Mul(s, 3));
        t.t0[i] = w;
        t.t1[i] = Ror8(w, 1);
        t.t2[i] = Ror8(w, 2);
        t.t3[i] = Ror8(w, 3);
        t.t4[i] = Word(s, s, s, s);
    }
    return t;
}

constexpr Tables MakeDecTables() {
    Tables t{};
    for (int i = 0; i < 256; ++i) {
        const BYTE s = kInvSbox[i];
        // The same for decryption, with the InvMixColumns factors applied to the inverse S-box.
        const u32 w = Word(Mul(s, 0x0E), Mul(s, 0x09), Mul(s, 0x0D), Mul(s, 0x0B));
        t.t0[i] = w;
        t.t1[i] = Ror8(w, 1);
        t.t2[i] = Ror8(w, 2);
        t.t3[i] = Ror8(w, 3);
        t.t4[i] = Word(s, s, s, s);
    }
    return t;
}

constexpr Tables kEnc = MakeEncTables();
constexpr Tables kDec = MakeDecTables();

// Powers of x in the top byte. Ten suffice: a 128-bit key reaches i = 40, index 9, and longer keys
// use fewer.
constexpr u32 kRcon[10] = {0x01000000, 0x02000000, 0x04000000, 0x08000000, 0x10000000,
                           0x20000000, 0x40000000, 0x80000000, 0x1B000000, 0x36000000};

inline u32 Load(const BYTE* p) {
    // The first byte is the most significant on every host, so results do not depend on its byte
    // order.
    return Word(p[0], p[1], p[2], p[3]);
}

inline void Store(BYTE* p, u32 v) {
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}

inline u32 SubWord(u32 w) {
    // t4 repeats the S-box value in all four bytes, so each mask simply picks the position wanted.
    return (kEnc.t4[w >> 24] & 0xFF000000) ^ (kEnc.t4[(w >> 16) & 0xFF] & 0x00FF0000) ^
           (kEnc.t4[(w >> 8) & 0xFF] & 0x0000FF00) ^ (kEnc.t4[w & 0xFF] & 0x000000FF);
}

// The multi-block entries of the table engine.
void TableEncryptBlocks(const u32* rk, int Nr, const BYTE* in, BYTE* out, std::size_t blocks) {
    for (std::size_t i = 0; i < blocks; ++i) {
        rijndaelEncrypt(rk, Nr, in + 16 * i, out + 16 * i);
    }
}

void TableDecryptBlocks(const u32* rk, int Nr, const BYTE* in, BYTE* out, std::size_t blocks) {
    for (std::size_t i = 0; i < blocks; ++i) {
        rijndaelDecrypt(rk, Nr, in + 16 * i, out + 16 * i);
    }
}

void TableCbcEncrypt(const u32* rk, int Nr, BYTE iv[16], const BYTE* in, BYTE* out,
                     std::size_t blocks) {
    BYTE chain[16];
    std::memcpy(chain, iv, 16);
    for (std::size_t i = 0; i < blocks; ++i) {
        for (int j = 0; j < 16; ++j) {
            chain[j] ^= in[16 * i + j];
        }
        rijndaelEncrypt(rk, Nr, chain, chain);
        std::memcpy(out + 16 * i, chain, 16);
    }
    // Hands the last ciphertext block back, so that a following call continues the chain.
    std::memcpy(iv, chain, 16);
}

void TableCbcDecrypt(const u32* rk, int Nr, BYTE iv[16], const BYTE* in, BYTE* out,
                     std::size_t blocks) {
    BYTE work[16];
    BYTE saved[16];
    for (std::size_t i = 0; i < blocks; ++i) {
        // The ciphertext is copied first because out may be the same memory, and it is needed
        // again as the next chain value.
        std::memcpy(saved, in + 16 * i, 16);
        rijndaelDecrypt(rk, Nr, saved, work);
        for (int j = 0; j < 16; ++j) {
            out[16 * i + j] = static_cast<BYTE>(work[j] ^ iv[j]);
        }
        std::memcpy(iv, saved, 16);
    }
}

}  // namespace

int rijndaelKeySetupEnc(u32 rk[], const BYTE cipherKey[], int keyBits) {
    const int nk = keyBits / 32;
    if (keyBits != 128 && keyBits != 192 && keyBits != 256) {
        return 0;
    }
    // A 128-bit key has nk = 4 and 10 rounds, so rk must hold 44 words; 256 bits give 14 rounds
    // and 60 words. Other sizes return 0 with rk untouched.
    const int nr = nk + 6;
    for (int i = 0; i < nk; ++i) {
        rk[i] = Load(cipherKey + 4 * i);
    }
    for (int i = nk; i < 4 * (nr + 1); ++i) {
        u32 t = rk[i - 1];
        if (i % nk == 0) {
            // Rotates the word left by one byte, substitutes it and adds the round constant, once
            // per nk words. 256-bit keys get a further substitution halfway, at i % 8 == 4.
            t = SubWord((t << 8) | (t >> 24)) ^ kRcon[i / nk - 1];
        } else if (nk > 6 && i % nk == 4) {
            t = SubWord(t);
        }
        rk[i] = rk[i - nk] ^ t;
    }
    return nr;
}

int rijndaelKeySetupDec(u32 rk[], const BYTE cipherKey[], int keyBits) {
    const int nr = rijndaelKeySetupEnc(rk, cipherKey, keyBits);
    if (nr == 0) {
        return 0;
    }
    // Reverse the order of the round keys.
    for (int i = 0, j = 4 * nr; i < j; i += 4, j -= 4) {
        // Swaps whole groups of four words and keeps the order inside a group. With 10 rounds,
        // words 0..3 trade places with 40..43, and the middle group at 20 stays.
        for (int k = 0; k < 4; ++k) {
            const u32 t = rk[i + k];
            rk[i + k] = rk[j + k];
            rk[j + k] = t;
        }
    }
    // InvMixColumns on all round keys but the first and the last: Td(S(x)) undoes the S-box.
    for (int i = 4; i < 4 * nr; ++i) {
        const u32 w = rk[i];
        // The decryption tables apply InvMixColumns before the round key is added, so the key must
        // have gone through it too. The first and last keys are added outside such rounds.
        rk[i] = kDec.t0[kSbox[w >> 24]] ^ kDec.t1[kSbox[(w >> 16) & 0xFF]] ^
                kDec.t2[kSbox[(w >> 8) & 0xFF]] ^ kDec.t3[kSbox[w & 0xFF]];
    }
    return nr;
}

void rijndaelEncrypt(const u32 rk[], int Nr, const BYTE pt[16], BYTE ct[16]) {
    u32 s0 = Load(pt) ^ rk[0];
    u32 s1 = Load(pt + 4) ^ rk[1];
    u32 s2 = Load(pt + 8) ^ rk[2];
    u32 s3 = Load(pt + 12) ^ rk[3];
    for (int r = 1; r < Nr; ++r) {
        rk += 4;
        // ShiftRows lies in the choice of words: row 0 comes from s0, row 1 from s1, row 2 from s2
        // and row 3 from s3. All four results are computed before s0..s3 change, since each needs
        // the old values.
        const u32 t0 = kEnc.t0[s0 >> 24] ^ kEnc.t1[(s1 >> 16) & 0xFF] ^ kEnc.t2[(s2 >> 8) & 0xFF] ^
                       kEnc.t3[s3 & 0xFF] ^ rk[0];
        const u32 t1 = kEnc.t0[s1 >> 24] ^ kEnc.t1[(s2 >> 16) & 0xFF] ^ kEnc.t2[(s3 >> 8) & 0xFF] ^
                       kEnc.t3[s0 & 0xFF] ^ rk[1];
        const u32 t2 = kEnc.t0[s2 >> 24] ^ kEnc.t1[(s3 >> 16) & 0xFF] ^ kEnc.t2[(s0 >> 8) & 0xFF] ^
                       kEnc.t3[s1 & 0xFF] ^ rk[2];
        const u32 t3 = kEnc.t0[s3 >> 24] ^ kEnc.t1[(s0 >> 16) & 0xFF] ^ kEnc.t2[(s1 >> 8) & 0xFF] ^
                       kEnc.t3[s2 & 0xFF] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    // The last round has no MixColumns, so it uses the plain S-box table.
    const auto last = [](u32 a, u32 b, u32 c, u32 d, u32 k) {
        return (kEnc.t4[a >> 24] & 0xFF000000) ^ (kEnc.t4[(b >> 16) & 0xFF] & 0x00FF0000) ^
               (kEnc.t4[(c >> 8) & 0xFF] & 0x0000FF00) ^ (kEnc.t4[d & 0xFF] & 0x000000FF) ^ k;
    };
    // The input was fully loaded at the start, so ct may be the same buffer as pt.
    Store(ct, last(s0, s1, s2, s3, rk[0]));
    Store(ct + 4, last(s1, s2, s3, s0, rk[1]));
    Store(ct + 8, last(s2, s3, s0, s1, rk[2]));
    Store(ct + 12, last(s3, s0, s1, s2, rk[3]));
}

void rijndaelDecrypt(const u32 rk[], int Nr, const BYTE ct[16], BYTE pt[16]) {
    u32 s0 = Load(ct) ^ rk[0];
    u32 s1 = Load(ct + 4) ^ rk[1];
    u32 s2 = Load(ct + 8) ^ rk[2];
    u32 s3 = Load(ct + 12) ^ rk[3];
    for (int r = 1; r < Nr; ++r) {
        rk += 4;
        // The rows shift the other way here, so the words are taken in the order s0, s3, s2, s1.
        // rk must come from rijndaelKeySetupDec.
        const u32 t0 = kDec.t0[s0 >> 24] ^ kDec.t1[(s3 >> 16) & 0xFF] ^ kDec.t2[(s2 >> 8) & 0xFF] ^
                       kDec.t3[s1 & 0xFF] ^ rk[0];
        const u32 t1 = kDec.t0[s1 >> 24] ^ kDec.t1[(s0 >> 16) & 0xFF] ^ kDec.t2[(s3 >> 8) & 0xFF] ^
                       kDec.t3[s2 & 0xFF] ^ rk[1];
        const u32 t2 = kDec.t0[s2 >> 24] ^ kDec.t1[(s1 >> 16) & 0xFF] ^ kDec.t2[(s0 >> 8) & 0xFF] ^
                       kDec.t3[s3 & 0xFF] ^ rk[2];
        const u32 t3 = kDec.t0[s3 >> 24] ^ kDec.t1[(s2 >> 16) & 0xFF] ^ kDec.t2[(s1 >> 8) & 0xFF] ^
                       kDec.t3[s0 & 0xFF] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const auto last = [](u32 a, u32 b, u32 c, u32 d, u32 k) {
        return (kDec.t4[a >> 24] & 0xFF000000) ^ (kDec.t4[(b >> 16) & 0xFF] & 0x00FF0000) ^
               (kDec.t4[(c >> 8) & 0xFF] & 0x0000FF00) ^ (kDec.t4[d & 0xFF] & 0x000000FF) ^ k;
    };
    Store(pt, last(s0, s3, s2, s1, rk[0]));
    Store(pt + 4, last(s1, s0, s3, s2, rk[1]));
    Store(pt + 8, last(s2, s1, s0, s3, rk[2]));
    Store(pt + 12, last(s3, s2, s1, s0, rk[3]));
}

const AesEngine& aesTableEngine() {
    static const AesEngine engine = {"table", TableEncryptBlocks, TableDecryptBlocks,
                                     TableCbcEncrypt, TableCbcDecrypt};
    return engine;
}
