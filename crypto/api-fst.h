// The AES key-record / cipher-record interface: ECB, CBC and 1-bit CFB, whole-buffer padded
// calls and the chunked padded CBC used for files larger than one buffer.
//
// Block calls take lengths in bits, padded calls in bytes. Results are counts, 0 when there is
// nothing to do, or one of the negative codes below. Every call accepts out == in.
#pragma once

#include <cstdint>

#include "alg-fst.h"

inline constexpr BYTE DIR_ENCRYPT = 0;
inline constexpr BYTE DIR_DECRYPT = 1;
inline constexpr BYTE MODE_ECB = 1;
inline constexpr BYTE MODE_CBC = 2;
inline constexpr BYTE MODE_CFB1 = 3;

inline constexpr int BAD_KEY_DIR = -1;
inline constexpr int BAD_KEY_MAT = -2;
inline constexpr int BAD_KEY_INSTANCE = -3;
inline constexpr int BAD_CIPHER_MODE = -4;
inline constexpr int BAD_CIPHER_STATE = -5;
inline constexpr int BAD_CIPHER_INSTANCE = -7;
inline constexpr int BAD_DATA = -8;

inline constexpr int MAX_KEY_SIZE = 64;  // hexadecimal characters of a 256-bit key
inline constexpr int MAX_IV_SIZE = 16;   // bytes

struct keyInstance {
    BYTE direction;                      // DIR_ENCRYPT or DIR_DECRYPT: which schedule rk holds
    int keyLen;                          // bits: 128, 192 or 256
    char keyMaterial[MAX_KEY_SIZE + 1];  // the key as text, set only by makeKey
    int Nr;                              // rounds: 10, 12 or 14
    std::uint32_t rk[4 * (MAXNR + 1)];   // schedule of the direction
    std::uint32_t ek[4 * (MAXNR + 1)];   // encryption schedule, always set (CFB-1 uses it)
};

struct cipherInstance {
    BYTE mode;             // MODE_ECB, MODE_CBC or MODE_CFB1
    BYTE IV[MAX_IV_SIZE];  // chaining value
};

// Set-up from raw bytes.
int makeKeyBinary(keyInstance* key, BYTE direction, const BYTE* key16);
int cipherInitBinary(cipherInstance* cipher, const BYTE* iv16);

// Set-up from hexadecimal text.
int makeKey(keyInstance* key, BYTE direction, int keyLen, const char* keyMaterial);
int cipherInit(cipherInstance* cipher, BYTE mode, const char* IV);

int blockEncrypt(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputLen,
                 BYTE* outBuffer);
int blockDecrypt(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputLen,
                 BYTE* outBuffer);

// Padded ECB or CBC: padEncrypt writes 16 * (inputOctets / 16 + 1) bytes; padDecrypt returns
// the plaintext length.
int padEncrypt(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputOctets,
               BYTE* outBuffer);
int padDecrypt(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputOctets,
               BYTE* outBuffer);

// Chunked padded CBC: one stream per direction, a run of calls over one message ending with
// the call marked last = 1, which always ends the stream. Every chunk but the last is a whole
// number of blocks.
int padEncrypt2(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputOctets,
                BYTE* outBuffer, int last);
int padDecrypt2(cipherInstance* cipher, keyInstance* key, const BYTE* input, int inputOctets,
                BYTE* outBuffer, int last);
// Drops a stream of that direction that was left unfinished; the next chunked call starts
// from its cipher record's IV.
void padStreamReset(BYTE direction);

// The same with the output first.
int encryptData(BYTE* out, cipherInstance* cipher, keyInstance* key, const BYTE* in, int len);
int decryptData(BYTE* out, cipherInstance* cipher, keyInstance* key, const BYTE* in, int len);
int encryptData2(BYTE* out, cipherInstance* cipher, keyInstance* key, const BYTE* in, long len,
                 int last);
int decryptData2(BYTE* out, cipherInstance* cipher, keyInstance* key, const BYTE* in, long len,
                 int last);
