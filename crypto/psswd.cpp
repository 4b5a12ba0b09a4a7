/*
 * Checks and completes ten-digit access codes and turns them into AES keys by hashing their digit
 * values. The card-check chain shortens a code to eight characters, gives these new check digits
 * and hashes the result like any other code. Intermediate codes live in local buffers that are
 * wiped before returning.
 */
#include "psswd.h"

#include <cstdint>
#include <cstring>

#include "hashcomp.h"
#include "securezero.h"
#include "sysconst.h"

namespace {

// The check value of 8 characters: 99 - (their decimal value mod 97). 64 bits, so that any
// character (each counts as its code minus '0') stays without overflow.
std::int64_t CheckValue(const char* s) {
    std::int64_t n = 0;
    for (int i = 0; i < 8; ++i) {
        n = n * 10 + (static_cast<unsigned char>(s[i]) - '0');
    }
    // 12345678 mod 97 is 3, so its check value is 96. For digits the value lies between 3 and 99
    // and fits two characters.
    return 99 - n % 97;
}

}  // namespace

int validatePassword(const char* code) {
    if (code == nullptr || std::strlen(code) != 10) {
        return BAD_PASSWORD;
    }
    const std::int64_t given = (static_cast<unsigned char>(code[8]) - '0') * 10 +
                               (static_cast<unsigned char>(code[9]) - '0');
    return given == CheckValue(code) ? 0 : 1;
}

int extendPassword(char* out11, const char* in8) {
    if (out11 == nullptr) {
        return BAD_PASSWORD_LENGTH;
    }
    std::memset(out11, 0, 11);
    if (in8 == nullptr || std::strlen(in8) != 8) {
        return BAD_PASSWORD_LENGTH;
    }
    std::memcpy(out11, in8, 8);
    const std::int64_t check = CheckValue(in8);
    out11[8] = static_cast<char>('0' + check / 10);
    out11[9] = static_cast<char>('0' + check % 10);
    return 0;
}

int computeKeyFromPassword(BYTE* key16, const char* code) {
    // A null code is caught by validatePassword, whose length check also makes the read of
    // code[10] below valid.
    if (key16 == nullptr || validatePassword(code) != 0) {
        return BAD_PASSWORD;
    }
    // The ten digit values, the terminating zero minus '0' (0xD0), then zero bytes.
    BYTE input[16] = {0};
    for (int i = 0; i <= 10; ++i) {
        input[i] = static_cast<BYTE>(code[i] - '0');
    }
    const int r = computeHash(key16, 16, input, 16);
    secureZero(input, sizeof input);
    return r;
}

int computeMinipassword(char* out9, const char* code) {
    if (out9 == nullptr || code == nullptr || std::strlen(code) != 10) {
        return BAD_PASSWORD;
    }
    const char* mini = sysconst::Minicodage();
    for (int i = 0; i < 4; ++i) {
        // With the default setting, 1234567890 gives 13572718, which extendPassword turns into
        // 1357271809.
        out9[i] = code[2 * i];
        out9[4 + i] = mini[i];
    }
    out9[8] = 0;
    return 0;
}

int computeFullPasswordMini(char* out11, const char* code) {
    char mini[9];
    int r = computeMinipassword(mini, code);
    if (r == 0) {
        // The length error of extendPassword becomes BAD_PASSWORD, so the chain has one failure
        // code.
        r = extendPassword(out11, mini) == 0 ? 0 : BAD_PASSWORD;
    }
    secureZero(mini, sizeof mini);
    return r;
}

int computeCardCheckKey(BYTE* key16, const char* code) {
    char full[11];
    int r = computeFullPasswordMini(full, code);
    if (r == 0) {
        r = computeKeyFromPassword(key16, full);
    }
    secureZero(full, sizeof full);
    return r;
}
