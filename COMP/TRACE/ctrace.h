// Console trace, printed only while its enable word is non-zero.
#pragma once

#include <cstdint>

class CTrace {
  public:
    CTrace() = default;

    void SetEnable(std::uint32_t enable) { m_ulEnable = enable; }
    // Formatted print followed by "\r\n"; the count of the formatted part (0 when off).
    int Show(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int ShowNoLineFeed(const char* format, ...) __attribute__((format(printf, 2, 3)));

    static CTrace* m_pInst;

  private:
    std::uint32_t m_ulEnable = 0;
};
