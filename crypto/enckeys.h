// Wrapping of the election's MAC key and data key into the key block (Floppy.be): a 16-byte
// IV, then the two keys enciphered with AES-128 in 1-bit CFB mode under the password key.
#pragma once

#include "alg-fst.h"
#include "api-fst.h"

inline constexpr int KEY_BLOCK_SIZE = 48;
inline constexpr int BAD_UNWRAP = -90;
inline constexpr int BAD_WRAP = -91;
inline constexpr int BAD_MAC = -92;

// 1-bit CFB with the 16 bytes at iv16, or a zero IV when iv16 is null.
int cipherCFBInitBinary(cipherInstance* cipher, const BYTE* iv16);

// Writes the 48-byte key block; 48, -91 or an error of the block interface.
int encryptKeys(BYTE* out48, const BYTE* key16, const BYTE* iv16, const BYTE* macKey16,
                const BYTE* encKey16);
// Unwraps a key block; 0, -90 or an error of the block interface. There is no integrity
// check: a wrong key gives two wrong keys.
int decryptKeys(BYTE* macKey16, BYTE* encKey16, const BYTE* wrapped48, const BYTE* key16);

// Padded CBC of len bytes followed by an 8-byte MAC of the ciphertext: out holds
// 16 * (len / 16 + 1) + 8 bytes; the result is that count or a negative code.
int encryptAndMac(BYTE* out, const BYTE* key16, const BYTE* iv16, const BYTE* macKey16,
                  const BYTE* in, int len);
// Checks the MAC in the last 8 of len bytes (-92 when it differs) and deciphers the rest;
// the plaintext length or a negative code.
int validateMacAndDecrypt(BYTE* out, const BYTE* key16, const BYTE* iv16, const BYTE* macKey16,
                          const BYTE* in, int len);
