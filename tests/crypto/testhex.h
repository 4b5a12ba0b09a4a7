// Small helpers of the crypto tests: hexadecimal text and test patterns.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Takes the digits in pairs, "2b" giving 43; an odd last digit is dropped. std::stoi throws if a
// pair does not begin with a number.
inline Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline std::string ToHex(const unsigned char* p, size_t n) {
    std::string out;
    // Two digits and the terminating zero.
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        out += buf;
    }
    return out;
}

inline std::string ToHex(const Bytes& b) {
    return ToHex(b.data(), b.size());
}

// Bytes 0, 1, 2, ... (byte i = i mod 256).
inline Bytes Counting(size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<unsigned char>(i);
    }
    return out;
}

// Deterministic pseudo-random bytes.
inline Bytes Noise(size_t n, unsigned seed) {
    Bytes out(n);
    // The + 1 gives seed 0 a state of 1: the xorshift steps below would keep a state of 0 at 0 for
    // ever.
    unsigned x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<unsigned char>(x >> 11);
    }
    return out;
}
