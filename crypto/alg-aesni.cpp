// AES with the processor's AES-NI instructions. This file alone is compiled with -maes
// -msse4.1; the engine is offered only when CPUID reports AES-NI and SSE4.1.
#include "aes-engine.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

namespace {

using u32 = std::uint32_t;

// Round keys as AES-NI wants them: the bytes of each 32-bit word in key order.
struct Schedule {
    // Filled from 0 to Nr, so Nr must not exceed MAXNR; entries above Nr stay unset and are not
    // read.
    __m128i k[MAXNR + 1];
    Schedule(const u32* rk, int Nr) {
        // The arguments run from byte 15 down to byte 0, so this reverses the bytes within each
        // word. The key word 0x2B7E1516 lies in memory as 16 15 7E 2B and becomes 2B 7E 15 16.
        const __m128i swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
        for (int r = 0; r <= Nr; ++r) {
            k[r] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 4 * r)),
                                    swap);
        }
    }
};

inline __m128i LoadBlock(const BYTE* p) {
    // The unaligned load and store let callers pass buffers at any address.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void StoreBlock(BYTE* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Key 0 is mixed in first, then come Nr - 1 full rounds and a last one without MixColumns: for Nr
// = 10, nine aesenc and one aesenclast.
inline __m128i Encrypt1(const Schedule& s, int Nr, __m128i b) {
    b = _mm_xor_si128(b, s.k[0]);
    for (int r = 1; r < Nr; ++r) {
        b = _mm_aesenc_si128(b, s.k[r]);
    }
    return _mm_aesenclast_si128(b, s.k[Nr]);
}

// aesdec follows the equivalent inverse cipher, so the schedule must be the one from
// rijndaelKeySetupDec; encryption keys would give wrong plaintext.
inline __m128i Decrypt1(const Schedule& s, int Nr, __m128i b) {
    b = _mm_xor_si128(b, s.k[0]);
    for (int r = 1; r < Nr; ++r) {
        b = _mm_aesdec_si128(b, s.k[r]);
    }
    return _mm_aesdeclast_si128(b, s.k[Nr]);
}

// Run8 spells out its eight lanes by hand, so this number cannot change alone.
constexpr std::size_t kLanes = 8;

// Eight independent blocks at once keep the AES unit's pipeline full; the lanes are named
// so that they stay in registers.
#define URNE_LANES(op)  \
    do {                \
        b0 = op(b0, k); \
        b1 = op(b1, k); \
        b2 = op(b2, k); \
        b3 = op(b3, k); \
        b4 = op(b4, k); \
        b5 = op(b5, k); \
        b6 = op(b6, k); \
        b7 = op(b7, k); \
    } while (false)

template <bool kDecrypt>
inline void Run8(const Schedule& s, int Nr, __m128i b[kLanes]) {
    // The lane macro reads this variable by name, so it must hold the round's key before each use.
    __m128i k = s.k[0];
    __m128i b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3], b4 = b[4], b5 = b[5], b6 = b[6], b7 = b[7];
    URNE_LANES(_mm_xor_si128);
    for (int r = 1; r < Nr; ++r) {
        k = s.k[r];
        if (kDecrypt) {
            URNE_LANES(_mm_aesdec_si128);
        } else {
            URNE_LANES(_mm_aesenc_si128);
        }
    }
    k = s.k[Nr];
    if (kDecrypt) {
        URNE_LANES(_mm_aesdeclast_si128);
    } else {
        URNE_LANES(_mm_aesenclast_si128);
    }
    b[0] = b0;
    b[1] = b1;
    b[2] = b2;
    b[3] = b3;
    b[4] = b4;
    b[5] = b5;
    b[6] = b6;
    b[7] = b7;
}

#undef URNE_LANES

template <bool kDecrypt>
void EcbBlocks(const u32* rk, int Nr, const BYTE* in, BYTE* out, std::size_t blocks) {
    const Schedule s(rk, Nr);
    std::size_t i = 0;
    // Takes full batches of eight and leaves the rest to the single-block loop: 19 blocks make two
    // batches and three singles. Each batch is loaded whole before any of it is stored, which
    // allows out to equal in.
    for (; i + kLanes <= blocks; i += kLanes) {
        __m128i b[kLanes];
        for (std::size_t j = 0; j < kLanes; ++j) {
            b[j] = LoadBlock(in + 16 * (i + j));
        }
        Run8<kDecrypt>(s, Nr, b);
        for (std::size_t j = 0; j < kLanes; ++j) {
            StoreBlock(out + 16 * (i + j), b[j]);
        }
    }
    for (; i < blocks; ++i) {
        const __m128i b = LoadBlock(in + 16 * i);
        StoreBlock(out + 16 * i, kDecrypt ? Decrypt1(s, Nr, b) : Encrypt1(s, Nr, b));
    }
}

void NiEncryptBlocks(const u32* rk, int Nr, const BYTE* in, BYTE* out, std::size_t blocks) {
    EcbBlocks<false>(rk, Nr, in, out, blocks);
}

void NiDecryptBlocks(const u32* rk, int Nr, const BYTE* in, BYTE* out, std::size_t blocks) {
    EcbBlocks<true>(rk, Nr, in, out, blocks);
}

// CBC encryption is a chain: one block after the other.
void NiCbcEncrypt(const u32* rk, int Nr, BYTE iv[16], const BYTE* in, BYTE* out,
                  std::size_t blocks) {
    const Schedule s(rk, Nr);
    __m128i chain = LoadBlock(iv);
    for (std::size_t i = 0; i < blocks; ++i) {
        chain = Encrypt1(s, Nr, _mm_xor_si128(chain, LoadBlock(in + 16 * i)));
        StoreBlock(out + 16 * i, chain);
    }
    // Leaves the last ciphertext block as the IV of a following call; with no blocks the IV is
    // written back unchanged.
    StoreBlock(iv, chain);
}

// CBC decryption deciphers eight blocks side by side; the ciphertext is read before any
// plaintext is stored, so out may equal in.
void NiCbcDecrypt(const u32* rk, int Nr, BYTE iv[16], const BYTE* in, BYTE* out,
                  std::size_t blocks) {
    const Schedule s(rk, Nr);
    __m128i chain = LoadBlock(iv);
    std::size_t i = 0;
    for (; i + kLanes <= blocks; i += kLanes) {
        __m128i c[kLanes];
        __m128i b[kLanes];
        for (std::size_t j = 0; j < kLanes; ++j) {
            c[j] = LoadBlock(in + 16 * (i + j));
            b[j] = c[j];
        }
        Run8<true>(s, Nr, b);
        // The first block of a batch needs the ciphertext before the batch, held in chain. The
        // others use the saved copies in c, because in may already be overwritten.
        StoreBlock(out + 16 * i, _mm_xor_si128(b[0], chain));
        for (std::size_t j = 1; j < kLanes; ++j) {
            StoreBlock(out + 16 * (i + j), _mm_xor_si128(b[j], c[j - 1]));
        }
        chain = c[kLanes - 1];
    }
    for (; i < blocks; ++i) {
        const __m128i c = LoadBlock(in + 16 * i);
        StoreBlock(out + 16 * i, _mm_xor_si128(Decrypt1(s, Nr, c), chain));
        chain = c;
    }
    StoreBlock(iv, chain);
}

bool Supported() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    // SSSE3 is tested as well because the byte shuffle in Schedule belongs to it.
    return (ecx & bit_AES) != 0 && (ecx & bit_SSE4_1) != 0 && (ecx & bit_SSSE3) != 0;
}

}  // namespace

const AesEngine* aesNiEngine() {
    static const AesEngine engine = {"aesni", NiEncryptBlocks, NiDecryptBlocks, NiCbcEncrypt,
                                     NiCbcDecrypt};
    // The processor is asked once, at the first call, and the answer is kept.
    static const bool supported = Supported();
    return supported ? &engine : nullptr;
}

#else

const AesEngine* aesNiEngine() {
    // On other processors null makes the engine choice fall back to the tables.
    return nullptr;
}

#endif
