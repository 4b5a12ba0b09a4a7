/*
 * Reads a four-digit setting from the environment on first use and returns the same static buffer
 * from then on.
 */
#include "sysconst.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sysconst {

namespace {
bool FourDigits(const char* s) {
    if (std::strlen(s) != 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
    }
    return true;
}
}  // namespace

const char* Minicodage() {
    static char value[5] = {0};
    // A zero first byte means not yet read; a stored digit is nonzero, so later environment
    // changes have no effect.
    if (value[0] == 0) {
        const char* env = std::getenv("MINICODAGE");
        if (env == nullptr || *env == 0) {
            env = "2718";
        }
        if (!FourDigits(env)) {
            std::fputs("MINICODAGE must be exactly four decimal digits.\n", stderr);
            std::exit(2);
        }
        std::memcpy(value, env, 5);
    }
    return value;
}

}  // namespace sysconst
