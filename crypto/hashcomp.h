// An iterated hash built from AES-128: each 16-byte data block keys AES, which enciphers the
// chain value `rounds` times; a final block carries the block count.
#pragma once

#include "alg-fst.h"

inline constexpr int BAD_OUTPUT_LENGTH = -96;

// The first outLen (0..16) bytes of the hash of dataLen bytes: 0, -96 (outLen out of range),
// BAD_DATA (data missing or length negative) or an error of the block interface.
int computeIteratedHash(BYTE* out, int outLen, const BYTE* data, int dataLen, unsigned rounds);
// 50 rounds a step: the hash of keys and access codes.
int computeHash(BYTE* out, int outLen, const BYTE* data, int dataLen);
// 1 round a step.
int computeSimplifiedHash(BYTE* out, int outLen, const BYTE* data, int dataLen);
