/*
 * Decodes pairs of characters into bytes and counts the leading pairs written strictly in digits
 * or A to F.
 */
#include "macfile.h"

#include <cstring>

namespace {

bool UpperHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace

int macTextToBytes(BYTE out[32], const char* text, int length) {
    std::memset(out, 0, 32);
    const int chars = length < 0 ? 0 : (length > 64 ? 64 : length);
    auto value = [](char c) { return c < ':' ? c - '0' : c - 55; };
    int whole = 0;
    bool upper = true;
    for (int i = 0; i + 1 < chars; i += 2) {
        out[i / 2] = static_cast<BYTE>(((value(text[i]) & 0x0F) << 4) | value(text[i + 1]));
        // Once false this stays false, so whole counts the unbroken run from the first byte.
        upper = upper && UpperHexDigit(text[i]) && UpperHexDigit(text[i + 1]);
        whole += upper ? 1 : 0;
    }
    return whole;
}
