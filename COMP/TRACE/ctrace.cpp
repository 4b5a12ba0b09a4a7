/*
 * Prints formatted trace text to standard output, or returns before any formatting while tracing
 * is off.
 */
#include "ctrace.h"

#include <cstdarg>
#include <cstdio>

CTrace* CTrace::m_pInst = nullptr;

int CTrace::Show(const char* format, ...) {
    if (!m_ulEnable)
        return 0;
    va_list args;
    va_start(args, format);
    int n = std::vprintf(format, args);
    va_end(args);
    // Written after the count is taken, so these two characters are not in the result.
    std::fputs("\r\n", stdout);
    return n;
}

int CTrace::ShowNoLineFeed(const char* format, ...) {
    if (!m_ulEnable)
        return 0;
    va_list args;
    va_start(args, format);
    int n = std::vprintf(format, args);
    va_end(args);
    return n;
}
