/*
 * Turns text into digit pairs and back. Both directions check the length first, then clear and
 * fill the one buffer of the shared instance.
 */
#include "transcod.h"

#include <cstring>

CTransCode* CTransCode::m_pchInst = nullptr;

CTransCode* CTransCodeTessario::Instance() {
    if (!m_pchInst)
        m_pchInst = new CTransCodeTessario;
    return m_pchInst;
}

const char* CTransCodeTessario::Encoding(const char* text) {
    std::size_t n = std::strlen(text);
    if (n > kMaxChars)
        return nullptr;
    // The argument must not be an earlier result, since this wipes it before it is read. Clearing
    // also supplies the terminator: 52 characters fill only 104 of the 124 bytes.
    std::memset(m_szResult, 0, sizeof m_szResult);
    char* out = m_szResult;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == ' ') {
            *out++ = '9';
            *out++ = '9';
        } else if (c >= '0' && c <= '9') {
            *out++ = '0';
            *out++ = c;
        } else if (c >= 'A' && c <= 'Z') {
            // 'K' is 75, so its code is 20 and the digits are "20".
            int code = c - 55;
            *out++ = static_cast<char>('0' + code / 10);
            *out++ = static_cast<char>('0' + code % 10);
        } else {
            return nullptr;  // the card record holds no such character
        }
    }
    return m_szResult;
}

const char* CTransCodeTessario::Decoding(const char* digits) {
    std::size_t n = std::strlen(digits);
    if (n > kMaxDigits)
        return nullptr;
    // Checking all digits before the buffer is cleared leaves the previous result intact on a
    // refusal.
    for (std::size_t i = 0; i < n; ++i)
        if (digits[i] < '0' || digits[i] > '9')
            return nullptr;
    std::memset(m_szResult, 0, sizeof m_szResult);
    char* out = m_szResult;
    for (std::size_t i = 0; i + 1 < n; i += 2) {  // a lone last digit is no character
        char d1 = digits[i], d2 = digits[i + 1];
        // The first digit alone decides here, so "90" reads as a space just like "99". A pair such
        // as "20" gives 20 + 55 = 75, 'K'.
        if (d1 == '9')
            *out++ = ' ';
        else if (d1 == '0')
            *out++ = d2;
        else
            *out++ = static_cast<char>(10 * (d1 - '0') + (d2 - '0') + 55);
    }
    return m_szResult;
}
