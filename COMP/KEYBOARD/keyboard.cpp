#include "keyboard.h"

#include <cctype>

#include "led.h"
#include "pc.h"

CKeyboard* CKeyboard::m_pcInst = nullptr;
unsigned char CKeyboardTessario::m_ucLastLed = 0xFF;

void CKeyboard::DestroyInst() {
    delete m_pcInst;
    m_pcInst = nullptr;
}

CKeyboard* CKeyboardTessario::Instance() {
    if (!m_pcInst)
        m_pcInst = new CKeyboardTessario;
    return m_pcInst;
}

void CKeyboardTessario::Pause(int delay) {
    for (int i = 0; i < delay; ++i)
        asm volatile("");  // a busy pause of `delay` empty passes
}

void CKeyboardTessario::ForwardLed(char ledState) {
    unsigned char state = static_cast<unsigned char>(ledState);
    if (state != m_ucLastLed) {
        m_ucLastLed = state;
        if (CLed* led = CLed::Inst())
            led->SetLED(ledState);
    }
}

int CKeyboardTessario::Kbhit(char ledState, int delay) {
    Pause(delay);
    int key = 0;
    if (dos::bioskey(1)) {
        int word = dos::bioskey(0);
        m_ucHeldScan = static_cast<std::uint8_t>(word >> 8);
        key = std::toupper(word & 0xFF);
    }
    ForwardLed(ledState);
    return key;
}

int CKeyboardTessario::Getch(char ledState) {
    int key;
    do {
        key = Kbhit(ledState, 2000);
    } while ((key & 0xFF) == 0);
    // While the key stays down (the keyboard's last byte is still its make code) its
    // typematic repeats are swallowed. Any other key is left waiting for the next call, and
    // so is the same key pressed again after a release.
    std::uint8_t held = m_ucHeldScan;
    while (held && dos::inportb(0x60) == held) {
        int next = dos::bioskey(1);
        if (next && (next >> 8) == held)
            dos::bioskey(0);
        else if (next)
            break;
        ForwardLed(ledState);
    }
    return static_cast<signed char>(key & 0xFF);
}
