/*
 * Keeps the display's two lines as text and mirrors them into screen zones. DisplayScreen first
 * updates the buffer of the addressed line, then chooses the zones by the current layout, so the
 * buffers stay up to date even when nothing is drawn.
 */
#include "lcd.h"

#include <cstring>

#include "video.h"

CLcd* CLcd::m_phInst = nullptr;

namespace {
// Copies at most the buffer's room, always terminated.
void CopyBounded(char* dst, const char* src, std::size_t room) {
    // room must be at least 1: it is unsigned, and room - 1 would wrap around at 0.
    std::size_t n = std::strlen(src);
    if (n > room - 1)
        n = room - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}
}  // namespace

int CLcd::Initialise() {
    std::memset(m_szLine0, 0, sizeof m_szLine0);
    std::memset(m_szLine1, 0, sizeof m_szLine1);
    return 0;
}

int CLcd::Display(int, int, const char*) {
    return 0;
}

int CLcd::DisplayScreen(int line, int column, const char* text) {
    if (!text)
        text = "";
    char* buffer = line == 0 ? m_szLine0 : m_szLine1;
    if (column == 0) {
        if (line == 0)
            m_szLine1[0] = '\0';  // a new upper line starts a new two-line message
        CopyBounded(buffer, text, kLineSize);
    } else if (column > 0 && column < kColumns) {
        std::size_t len = std::strlen(buffer);
        if (len <= static_cast<std::size_t>(column)) {
            // Fills the gap up to the column with spaces; the old text from there on is cleared
            // next. "AB" at column 5 over "XYZ" gives "XYZ", two spaces, "AB".
            std::memset(buffer + len, ' ', column - len);
        }
        std::memset(buffer + column, 0, kColumns - column);
        buffer[kColumns] = '\0';
        if (column + std::strlen(text) < static_cast<std::size_t>(kColumns))
            CopyBounded(buffer + column, text, kLineSize - column);
    }

    switch (GetVideoScreen()) {
        case 0:
        case 3: {
            // Two lines of at most 64 characters, the line feed and the terminator need 130 bytes,
            // exactly 2 * 65.
            char both[2 * kLineSize];
            std::size_t a = std::strlen(m_szLine0);
            std::memcpy(both, m_szLine0, a);
            both[a] = '\n';
            CopyBounded(both + a + 1, m_szLine1, sizeof both - a - 1);
            Video_Affiche(20, both);
            break;
        }
        case 1:
        case 5:
            Video_Affiche(line == 0 ? 8 : 9, buffer);
            break;
        case 2:
            Video_Affiche(line == 0 ? 17 : 18, buffer);
            break;
        default:
            break;
    }
    return 0;
}

CLcd* CLcdTessariUrne::Instance() {
    // Shared with the other display families through the base class: whichever is created first is
    // kept.
    if (!m_phInst)
        m_phInst = new CLcdTessariUrne;
    return m_phInst;
}
