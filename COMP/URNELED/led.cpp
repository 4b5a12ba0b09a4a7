/*
 * Mirrors the lamp state as a screen message and keeps one lamp object and one LED board object
 * for the program. The first family class whose Instance runs fills the base pointer, and later
 * calls get that same object until DestroyInst clears it.
 */
#include "led.h"

#include "video.h"

CLed* CLed::m_pcInst = nullptr;
CSerialLed* CSerialLed::m_pcInst = nullptr;

void CLed::DestroyInst() {
    delete m_pcInst;
    m_pcInst = nullptr;
}

int CLed::SetLED(char ledState) {
    return DisplayScreen(ledState);
}

int CLed::DisplayScreen(char ledState) {
    // The battery line (0x20) does not change what the lamp shows.
    const char* text = "";
    // Masking first lets 0x28 (lamp code 8 with the relay bit) select the same message as 8.
    switch (ledState & ~0x20) {
        case 8:
            text = MessageText(50);
            break;
        case 16:
            text = MessageText(31);
            break;
        case 24:
            text = MessageText(84);
            break;
        default:
            break;
    }
    int layout = GetVideoScreen();
    if (layout == 1 || layout == 5)
        Video_Affiche(6, text);
    return 0;
}

CLed* CLedTessario::Instance() {
    if (!m_pcInst)
        m_pcInst = new CLedTessario;
    return m_pcInst;
}

void CSerialLed::DestroyInst() {
    delete m_pcInst;
    m_pcInst = nullptr;
}

CSerialLed* CSerialLedTessario::Instance() {
    if (!m_pcInst)
        m_pcInst = new CSerialLedTessario;
    return m_pcInst;
}
