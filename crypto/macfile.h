// The text of a MAC file be.<n>: 48 upper-case hexadecimal characters, a 16-byte IV and an
// 8-byte MAC. One reading for every program that checks such a file.
#pragma once

#include "alg-fst.h"

// The bytes a MAC file must give whole for its MAC to be compared: the IV and the MAC.
inline constexpr int kMacFileBytes = 24;

// Converts up to 64 characters of a MAC file's text pairwise into `out` (32 bytes): a
// character c counts c - '0' below ':' and c - 55 otherwise, the first of a pair giving the
// high half; bytes the text does not give are zero. Returns how many bytes from the first are
// written in digits and upper-case A-F only. A MAC file verifies only when that is at least
// kMacFileBytes: lower case, any other character among the 48 or a short file never does,
// whatever bytes it happens to give.
int macTextToBytes(BYTE out[32], const char* text, int length);
