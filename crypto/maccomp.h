// CBC-MAC on AES-128 with a final encipherment under a second key (ISO/IEC 9797-1 MAC
// algorithm 2, padding method 2); the second key is the 50-round hash of the MAC key.
#pragma once

#include "alg-fst.h"
#include "api-fst.h"

// One block: blockEncrypt(cipher, key, in, 128, out).
int encryptBlock(BYTE* out, cipherInstance* cipher, keyInstance* key, const BYTE* in);

// Writes macLen (0..8) bytes and then one zero byte: mac must hold macLen + 1 bytes.
// 0, -96 (macLen out of range), BAD_DATA (data missing or length negative), BAD_KEY_MAT (key
// missing) or an error of the block interface.
int computeMac(BYTE* mac, int macLen, const BYTE* data, int dataLen, const BYTE* macKey16);
// 0 when the first macLen bytes of the data's MAC equal those at mac; otherwise the first
// differing byte, computed minus given; or the error of computeMac.
int validateMac(const BYTE* mac, int macLen, const BYTE* data, int dataLen, const BYTE* macKey16);
