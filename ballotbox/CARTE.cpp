/*
 * Computes the election token and the card check, and converts mark digits and decimal fields; no
 * state is kept between calls. Calcul_Jeton derives the token that Encode_Jeton puts on a card and
 * Recupere_Jeton reads back. CardCheck covers the category and vote string, so a change to either
 * needs a new check, while the token and voted flag can change without one.
 */
#include "CARTE.h"

#include <cstdio>
#include <cstring>

#include "crypto.h"
#include "sysconst.h"

namespace {

// The alphabet has 36 symbols; codes use the first 35.
constexpr int kTokenModulus = 35;
// sizeof counts the terminating NUL, hence the - 1; indexes run from 0 to 34.
static_assert(sizeof(sysconst::kTokenAlphabet) - 1 > kTokenModulus);

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A field of the election identifier as a signed decimal number (blanks, optional sign,
// digits), kept as a signed 16-bit value. Stops at the end of the identifier.
int16_t IdentifierField(const char* id, int from, int width) {
    // An identifier that ends before the field gives an end below from, so no loop runs and the
    // field reads as 0.
    const int end = static_cast<int>(strnlen(id, static_cast<size_t>(from + width)));
    int i = from;
    while (i < end && IsBlank(id[i])) {
        ++i;
    }
    bool negative = false;
    if (i < end && (id[i] == '-' || id[i] == '+')) {
        negative = id[i] == '-';
        ++i;
    }
    int value = 0;
    while (i < end && id[i] >= '0' && id[i] <= '9') {
        value = value * 10 + (id[i] - '0');
        ++i;
    }
    return static_cast<int16_t>(negative ? -value : value);
}

char TokenSymbol(int value) {
    int index = value % kTokenModulus;
    // The remainder takes the sign of the value in C++: -3 gives -3, which becomes index 32.
    if (index < 0) {
        index += kTokenModulus;
    }
    return sysconst::kTokenAlphabet[index];
}

}  // namespace

void Calcul_Jeton(const char* electionId, char* jeton) {
    const int a = IdentifierField(electionId, 3, 3);
    const int b = IdentifierField(electionId, 6, 2);
    const int c = IdentifierField(electionId, 8, 1);
    const int day = IdentifierField(electionId, 9, 2);
    const int month = IdentifierField(electionId, 11, 2);
    const int year = IdentifierField(electionId, 13, 2);
    jeton[0] = TokenSymbol(month);
    jeton[1] = TokenSymbol(b);
    // The sum is reduced as a whole: day 31 and a = 999 give 1030, hence index 15.
    jeton[2] = TokenSymbol(day + a);
    jeton[3] = TokenSymbol(c);
    jeton[4] = TokenSymbol(year);
    jeton[5] = 0;
}

void Recupere_Jeton(const char* card, char* out) {
    std::strncpy(out, card, kJetonLength);
    out[kJetonLength] = 0;
}

void Encode_Jeton(char* card, const char* jeton) {
    // Five bytes are copied whatever they hold, so jeton must be complete; the voted flag behind
    // it stays untouched.
    std::memcpy(card, jeton, kJetonLength);
}

int CardCheck(char* out5, const char* data, int offset, int voteLength,
              const unsigned char* key16) {
    std::memset(out5, 0, 5);
    if (voteLength < 0 || voteLength > kCardCheckBuffer - 2 || offset < 0) {
        return -1;
    }
    // The extra character is the category. The largest voteLength, 68, gives 69 characters, which
    // leaves the last byte of work zero.
    const int length = voteLength + 1;
    char work[kCardCheckBuffer] = {0};
    // A record that ends before the offset has nothing to copy.
    if (strnlen(data, static_cast<size_t>(offset)) == static_cast<size_t>(offset)) {
        std::strncpy(work, data + offset, static_cast<size_t>(length));
    }
    BYTE mac[9] = {0};
    const int r = computeMac(mac, 8, reinterpret_cast<const BYTE*>(work), length, key16);
    // Cleared before the result is tested, so the failure exit leaves no card data behind either.
    std::memset(work, 0, sizeof work);
    if (r < 0) {
        return r;
    }
    unsigned char b0 = sysconst::kCardCheckStart;
    unsigned char b1 = sysconst::kCardCheckStart;
    // MAC bytes 0 to 3 fold into the first two digits and bytes 4 to 7 into the last two.
    for (int i = 0; i < 4; ++i) {
        b0 ^= mac[i];
        b1 ^= mac[4 + i];
    }
    std::memset(mac, 0, sizeof mac);
    std::snprintf(out5, 5, "%02X%02X", b0, b1);
    return 0;
}

int MarkDigitValue(char digit) {
    if (digit >= '1' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'A' && digit <= 'F') {
        // 'B' gives 11, that is 8 + 2 + 1: positions 4k, 4k + 2 and 4k + 3 are marked.
        return digit - 'A' + 10;
    }
    return 0;
}

char MarkDigitChar(int nibble) {
    // The mask keeps the index within the 16 digits: 0x1A gives 'A'.
    return "0123456789ABCDEF"[nibble & 0x0F];
}

int ReadDecimal(const char* text, int width) {
    int i = 0;
    // Skipped blanks count towards the width: " 127" with width 3 gives 12. The width is tested
    // before the character is read.
    while (i < width && text[i] != 0 && IsBlank(text[i])) {
        ++i;
    }
    int value = 0;
    while (i < width && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    return value;
}
