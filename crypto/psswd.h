// Access codes (ten digits, the last two 99 minus the first eight mod 97) and the keys derived
// from them.
#pragma once

#include "alg-fst.h"

inline constexpr int BAD_PASSWORD_LENGTH = -93;  // extendPassword: input not 8 characters
inline constexpr int BAD_PASSWORD = -94;         // not 10 characters, or wrong check digits

// -94 when the code is not 10 characters; 0 when its check digits are right, else 1. The
// characters count as their code minus '0' and are not checked to be digits.
int validatePassword(const char* code);
// out11 := the 8 characters of in8 and their two check digits, then a zero; 0 or -93 (the
// output then stays all zero).
int extendPassword(char* out11, const char* in8);
// key16 := the 50-round hash of the code's digit values, the terminator (0xD0) and five zero
// bytes; 0 or -94 (the key is left untouched).
int computeKeyFromPassword(BYTE* key16, const char* code);

// The card-check key chain. The short password is characters 0, 2, 4 and 6 of the access
// code followed by the four digits of Minicodage; extended by its check digits it is a valid
// access code (fullPasswordMini), whose key is the card-check key. Each returns 0 or -94.
int computeMinipassword(char* out9, const char* code);
int computeFullPasswordMini(char* out11, const char* code);
int computeCardCheckKey(BYTE* key16, const char* code);
