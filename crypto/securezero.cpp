/*
 * Clears memory with explicit_bzero; null or empty ranges are ignored.
 */
#include "securezero.h"

#include <string.h>

void secureZero(void* p, std::size_t n) {
    if (p != nullptr && n > 0) {
        explicit_bzero(p, n);
    }
}
