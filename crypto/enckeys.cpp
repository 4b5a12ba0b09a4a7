/*
 * Wraps a pair of 16-byte keys under a third with 1-bit CFB, and protects data with padded CBC
 * followed by an 8-byte MAC over the ciphertext. Each direction mirrors the other's byte layout,
 * so the two must change together. Key and cipher records live on the stack and are wiped before
 * the functions that make them return; a negative code from any step skips the steps after it.
 */
#include "enckeys.h"

#include <cstring>

#include "hashcomp.h"
#include "maccomp.h"
#include "securezero.h"

// Counterpart of cipherInitBinary for CFB-1, with the same zero IV for a null iv16.
int cipherCFBInitBinary(cipherInstance* cipher, const BYTE* iv16) {
    if (cipher == nullptr) {
        return BAD_CIPHER_STATE;
    }
    cipher->mode = MODE_CFB1;
    if (iv16 != nullptr) {
        std::memcpy(cipher->IV, iv16, MAX_IV_SIZE);
    } else {
        std::memset(cipher->IV, 0, MAX_IV_SIZE);
    }
    return 0;
}

int encryptKeys(BYTE* out48, const BYTE* key16, const BYTE* iv16, const BYTE* macKey16,
                const BYTE* encKey16) {
    if (out48 == nullptr || iv16 == nullptr || macKey16 == nullptr || encKey16 == nullptr) {
        return BAD_WRAP;
    }
    BYTE plain[32];
    BYTE wrapped[32];
    keyInstance key;
    cipherInstance cipher;
    // The MAC key goes first and the encryption key second; decryptKeys splits them in that order.
    std::memcpy(plain, macKey16, 16);
    std::memcpy(plain + 16, encKey16, 16);
    int r = makeKeyBinary(&key, DIR_ENCRYPT, key16);
    if (r >= 0) {
        r = cipherCFBInitBinary(&cipher, iv16);
    }
    if (r >= 0) {
        // The length is in bits, 256 for the 32 bytes, and so is the result, hence the comparison
        // with 256.
        r = blockEncrypt(&cipher, &key, plain, 256, wrapped);
        if (r >= 0 && r != 256) {
            r = BAD_WRAP;
        }
    }
    if (r >= 0) {
        // Output is the 16-byte IV, then the 32 wrapped bytes. It is written only after all steps
        // succeed, so a failure leaves out48 untouched.
        std::memcpy(out48, iv16, 16);
        std::memcpy(out48 + 16, wrapped, 32);
        r = KEY_BLOCK_SIZE;
    }
    secureZero(&cipher, sizeof cipher);
    secureZero(&key, sizeof key);
    secureZero(wrapped, sizeof wrapped);
    secureZero(plain, sizeof plain);
    return r;
}

int decryptKeys(BYTE* macKey16, BYTE* encKey16, const BYTE* wrapped48, const BYTE* key16) {
    if (macKey16 == nullptr || encKey16 == nullptr || wrapped48 == nullptr) {
        return BAD_UNWRAP;
    }
    BYTE plain[32];
    keyInstance key;
    cipherInstance cipher;
    // CFB-1 uses the encryption schedule in either direction, so DIR_DECRYPT changes nothing in
    // the result.
    int r = makeKeyBinary(&key, DIR_DECRYPT, key16);
    if (r >= 0) {
        r = cipherCFBInitBinary(&cipher, wrapped48);
    }
    if (r >= 0) {
        r = blockDecrypt(&cipher, &key, wrapped48 + 16, 256, plain);
        if (r >= 0 && r != 256) {
            r = BAD_UNWRAP;
        }
    }
    if (r >= 0) {
        std::memcpy(macKey16, plain, 16);
        std::memcpy(encKey16, plain + 16, 16);
        // Replaces the bit count 256 with plain success.
        r = 0;
    }
    secureZero(&cipher, sizeof cipher);
    secureZero(&key, sizeof key);
    secureZero(plain, sizeof plain);
    return r;
}

int encryptAndMac(BYTE* out, const BYTE* key16, const BYTE* iv16, const BYTE* macKey16,
                  const BYTE* in, int len) {
    keyInstance key;
    cipherInstance cipher;
    int r = makeKeyBinary(&key, DIR_ENCRYPT, key16);
    if (r >= 0) {
        r = cipherInitBinary(&cipher, iv16);
    }
    if (r >= 0) {
        r = encryptData(out, &cipher, &key, in, len);
    }
    if (r >= 0) {
        // The MAC goes through a local buffer so that its trailing zero byte is not written
        // past the 8 bytes behind the ciphertext.
        BYTE mac[9];
        // The MAC covers the padded ciphertext, not the plaintext. For 20 input bytes r is 32 and
        // the total returned is 40, so out must hold 8 bytes more than the ciphertext.
        const int m = computeMac(mac, 8, out, r, macKey16);
        if (m < 0) {
            r = m;
        } else {
            std::memcpy(out + r, mac, 8);
            r += 8;
        }
        secureZero(mac, sizeof mac);
    }
    secureZero(&cipher, sizeof cipher);
    secureZero(&key, sizeof key);
    return r;
}

int validateMacAndDecrypt(BYTE* out, const BYTE* key16, const BYTE* iv16, const BYTE* macKey16,
                          const BYTE* in, int len) {
    if (in == nullptr || len < 8) {
        return BAD_DATA;
    }
    // The MAC is computed and compared here rather than through validateMac, whose byte
    // difference could look like an error code.
    BYTE mac[9];
    const int m = computeMac(mac, 8, in, len - 8, macKey16);
    // The received MAC is the last 8 bytes of in. Only a computeMac result of 0 counts, so mac is
    // not compared after a failure.
    const bool same = m == 0 && std::memcmp(mac, in + len - 8, 8) == 0;
    secureZero(mac, sizeof mac);
    if (m < 0) {
        return m;
    }
    if (!same) {
        return BAD_MAC;
    }
    keyInstance key;
    cipherInstance cipher;
    // Reached only when the MAC matched, so BAD_MAC leaves out unwritten. A 40-byte message has 32
    // bytes deciphered here, and the result is the length without padding.
    int r = makeKeyBinary(&key, DIR_DECRYPT, key16);
    if (r >= 0) {
        r = cipherInitBinary(&cipher, iv16);
    }
    if (r >= 0) {
        r = decryptData(out, &cipher, &key, in, len - 8);
    }
    secureZero(&cipher, sizeof cipher);
    secureZero(&key, sizeof key);
    return r;
}
