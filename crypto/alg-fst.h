// AES (FIPS-197) on one 16-byte block at a time, with 32-bit lookup tables.
//
// Round keys are 32-bit words, the first key byte the most significant byte of word 0. The
// decryption schedule is that of the equivalent inverse cipher: the encryption round keys in
// reverse order, InvMixColumns applied to every one but the first and the last.
#pragma once

#include <cstdint>

typedef unsigned char BYTE;

inline constexpr int MAXKC = 256 / 32;
inline constexpr int MAXKB = 256 / 8;
inline constexpr int MAXNR = 14;

// Fill rk (4 * (Nr + 1) words) and return Nr: 10, 12 or 14 for 128, 192 or 256 bits, else 0.
int rijndaelKeySetupEnc(std::uint32_t rk[], const BYTE cipherKey[], int keyBits);
int rijndaelKeySetupDec(std::uint32_t rk[], const BYTE cipherKey[], int keyBits);

// One block; pt and ct may be the same buffer.
void rijndaelEncrypt(const std::uint32_t rk[], int Nr, const BYTE pt[16], BYTE ct[16]);
void rijndaelDecrypt(const std::uint32_t rk[], int Nr, const BYTE ct[16], BYTE pt[16]);
