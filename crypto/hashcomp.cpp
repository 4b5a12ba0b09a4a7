/*
 * Runs a chain value through AES-128 once per 16-byte data block, with the block itself as the
 * key, then once more under a closing block that holds the block count. computeIteratedHash checks
 * the arguments, owns the key and cipher records that the steps reuse, and wipes them at the end.
 * The result reaches the caller's buffer after the last step has succeeded, so an error leaves
 * that buffer as it was.
 */
#include "hashcomp.h"

#include <cstring>

#include "api-fst.h"
#include "maccomp.h"
#include "securezero.h"
#include "sysconst.h"

namespace {

// One step: S := H; H enciphered `rounds` times under the key D; H := H ^ S ^ D.
int Step(BYTE h[16], const BYTE d[16], unsigned rounds, keyInstance* key, cipherInstance* cipher) {
    BYTE s[16];
    std::memcpy(s, h, 16);
    int r = makeKeyBinary(key, DIR_ENCRYPT, d);
    if (r < 0) {
        return r;
    }
    r = cipherInit(cipher, MODE_ECB, nullptr);
    if (r < 0) {
        return r;
    }
    for (unsigned i = 0; i < rounds; ++i) {
        // ECB keeps nothing between calls; the rounds are chained because h is both input and
        // output.
        r = encryptBlock(h, cipher, key, h);
        if (r < 0) {
            return r;
        }
    }
    for (int i = 0; i < 16; ++i) {
        h[i] = static_cast<BYTE>(h[i] ^ s[i] ^ d[i]);
    }
    secureZero(s, sizeof s);
    return 0;
}

int Hash(BYTE h[16], const BYTE* data, int dataLen, unsigned rounds, keyInstance* key,
         cipherInstance* cipher) {
    std::memcpy(h, sysconst::kHashStartBlock, 16);
    unsigned long count = static_cast<unsigned long>(dataLen) / 16;
    for (unsigned long i = 0; i < count; ++i) {
        if (int r = Step(h, data + 16 * i, rounds, key, cipher); r < 0) {
            return r;
        }
    }
    const int rest = dataLen % 16;
    if (rest != 0) {
        // The zero-padded remainder counts as a block: 20 bytes give count 2, and the second key
        // is 4 data bytes and 12 zeros. Empty data goes straight to the final block with count 0.
        ++count;
        BYTE d[16] = {0};
        std::memcpy(d, data + dataLen - rest, static_cast<size_t>(rest));
        const int r = Step(h, d, rounds, key, cipher);
        secureZero(d, sizeof d);
        if (r < 0) {
            return r;
        }
    }
    // Final block: the filler, byte 1 zero, the block count big-endian from byte 15 backwards.
    BYTE last[16];
    std::memset(last, sysconst::kHashFiller, 16);
    last[1] = 0;
    int at = 15;
    // A count of 0 still writes byte 15. 300 blocks (0x12C) put 0x2C in byte 15 and 0x01 in byte
    // 14, and bytes 2 to 13 keep the filler.
    do {
        last[at--] = static_cast<BYTE>(count & 0xFF);
        count >>= 8;
    } while (count != 0 && at >= 2);
    const int r = Step(h, last, rounds, key, cipher);
    secureZero(last, sizeof last);
    return r;
}

}  // namespace

int computeIteratedHash(BYTE* out, int outLen, const BYTE* data, int dataLen, unsigned rounds) {
    if (outLen < 0 || outLen > 16 || (out == nullptr && outLen > 0)) {
        return BAD_OUTPUT_LENGTH;
    }
    if (dataLen < 0 || (data == nullptr && dataLen > 0)) {
        return BAD_DATA;
    }
    BYTE h[16];
    keyInstance key;
    cipherInstance cipher;
    const int r = Hash(h, data, dataLen, rounds, &key, &cipher);
    if (r == 0 && outLen > 0) {
        std::memcpy(out, h, static_cast<size_t>(outLen));
    }
    secureZero(h, sizeof h);
    secureZero(&key, sizeof key);
    secureZero(&cipher, sizeof cipher);
    return r;
}

int computeHash(BYTE* out, int outLen, const BYTE* data, int dataLen) {
    return computeIteratedHash(out, outLen, data, dataLen, 50);
}

int computeSimplifiedHash(BYTE* out, int outLen, const BYTE* data, int dataLen) {
    return computeIteratedHash(out, outLen, data, dataLen, 1);
}
