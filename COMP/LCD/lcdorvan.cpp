/*
 * Drives a character display over the printer port. Initialise sends the set-up commands; Display
 * then sets the address and sends the text. Both go through DisplayChar, which pauses after each
 * port write to give the controller time.
 */
#include "lcdorvan.h"

#include <initializer_list>

#include "pc.h"

namespace {
constexpr unsigned kData = 0x378;
constexpr unsigned kControl = 0x37A;
constexpr unsigned char kCommand = 3;
constexpr unsigned char kCharacter = 1;
constexpr int kLcdColumns = 20;
}  // namespace

CLcd* CLcdOrvanUrne::Instance() {
    if (!m_phInst)
        m_phInst = new CLcdOrvanUrne;
    return m_phInst;
}

int CLcdOrvanUrne::DelayLcd() {
    volatile int n = 0;
    while (n < 48)
        n = n + 1;
    return 0;
}

void CLcdOrvanUrne::DisplayChar(unsigned char control, unsigned char data) {
    dos::outportb(kData, data);
    DelayLcd();
    // Bit 0 is set, cleared and set again while the data byte stays put: a command steps through
    // 3, 2, 3, 3 and a character through 1, 0, 1, 3. The port rests at 3.
    const unsigned char steps[4] = {static_cast<unsigned char>(control & 3),
                                    static_cast<unsigned char>(control & 2),
                                    static_cast<unsigned char>(control & 3), 3};
    for (unsigned char value : steps) {
        dos::outportb(kControl, value);
        DelayLcd();
    }
}

int CLcdOrvanUrne::Initialise() {
    for (unsigned char command : {0x38, 0x80, 0x10, 0x0F, 0x01, 0x06})
        DisplayChar(kCommand, command);
    return 0;
}

int CLcdOrvanUrne::Display(int line, int column, const char* text) {
    if (!text)
        text = "";
    DisplayScreen(line, column, text);
    DisplayChar(kCommand, static_cast<unsigned char>(0x80 | (((line ? 0x40 : 0) + column) & 0x7F)));
    for (; *text; ++text, ++column)
        DisplayChar(kCharacter, static_cast<unsigned char>(*text));
    // The increment also happens on the failing test, so a text ending by column 20 returns 21.
    while (column++ < kLcdColumns)
        DisplayChar(kCharacter, ' ');
    return column;
}
