/*
 * Computes a MAC by running the padded data through AES in CBC mode, keeping the last cipher block
 * and enciphering it again under a key hashed from the MAC key. Keys, padding and chain value
 * share one record, so a single wipe in computeMac clears them on success and failure alike.
 * validateMac recomputes the MAC and compares.
 */
#include "maccomp.h"

#include <cstring>

#include "hashcomp.h"
#include "securezero.h"

namespace {

struct MacState {
    BYTE m[16];
    BYTE p[16];
    BYTE k2[16];
    keyInstance key;
    cipherInstance cipher;
};

int Mac(MacState& st, const BYTE* data, int dataLen, const BYTE* macKey16) {
    int r = makeKeyBinary(&st.key, DIR_ENCRYPT, macKey16);
    if (r < 0) {
        return r;
    }
    r = cipherInit(&st.cipher, MODE_CBC, nullptr);
    if (r < 0) {
        return r;
    }
    // M is the CBC chain from a zero IV; the record's IV carries it from call to call.
    const int whole = dataLen / 16;
    for (int i = 0; i < whole; ++i) {
        r = encryptBlock(st.m, &st.cipher, &st.key, data + 16 * i);
        if (r < 0) {
            return r;
        }
    }
    const int rest = dataLen % 16;
    // Padding is added even when the data fills its blocks: 16 bytes give a second block of 0x80
    // and 15 zeros, while 5 bytes put the 0x80 at index 5.
    std::memset(st.p, 0, 16);
    if (rest > 0) {
        std::memcpy(st.p, data + 16 * whole, static_cast<size_t>(rest));
    }
    st.p[rest] = 0x80;
    r = encryptBlock(st.m, &st.cipher, &st.key, st.p);
    if (r < 0) {
        return r;
    }
    r = computeHash(st.k2, 16, macKey16, 16);
    if (r < 0) {
        return r;
    }
    r = makeKeyBinary(&st.key, DIR_ENCRYPT, st.k2);
    if (r < 0) {
        return r;
    }
    // The final encipherment must not mix in the chain again, so the mode changes to ECB.
    st.cipher.mode = MODE_ECB;
    r = encryptBlock(st.m, &st.cipher, &st.key, st.m);
    return r < 0 ? r : 0;
}

}  // namespace

int encryptBlock(BYTE* out, cipherInstance* cipher, keyInstance* key, const BYTE* in) {
    return blockEncrypt(cipher, key, in, 128, out);
}

int computeMac(BYTE* mac, int macLen, const BYTE* data, int dataLen, const BYTE* macKey16) {
    if (macLen < 0 || macLen > 8 || mac == nullptr) {
        return BAD_OUTPUT_LENGTH;
    }
    if (dataLen < 0 || (data == nullptr && dataLen > 0)) {
        return BAD_DATA;
    }
    if (macKey16 == nullptr) {
        return BAD_KEY_MAT;
    }
    MacState st;
    std::memset(st.m, 0, 16);
    const int r = Mac(st, data, dataLen, macKey16);
    if (r == 0) {
        std::memcpy(mac, st.m, static_cast<size_t>(macLen));
        mac[macLen] = 0;
    }
    secureZero(&st, sizeof st);
    return r;
}

int validateMac(const BYTE* mac, int macLen, const BYTE* data, int dataLen, const BYTE* macKey16) {
    if (macLen < 0 || macLen > 8 || mac == nullptr) {
        return BAD_OUTPUT_LENGTH;
    }
    // computeMac writes up to 9 bytes here, the terminating zero included.
    BYTE computed[16];
    int r = computeMac(computed, macLen, data, dataLen, macKey16);
    if (r == 0) {
        for (int i = 0; i < macLen; ++i) {
            if (computed[i] != mac[i]) {
                // Computed 0x10 against given 0x12 makes -2.
                r = computed[i] - mac[i];
                break;
            }
        }
    }
    secureZero(computed, sizeof computed);
    return r;
}
