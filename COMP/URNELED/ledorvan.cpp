#include "ledorvan.h"

#include <cstdio>

#include "comlib.h"
#include "ctimer.h"
#include "pc.h"

namespace {
constexpr unsigned kBoxPort = 0x3E0;
// How long the board's line may take to drain: 19 ticks, counted as a second.
constexpr std::uint32_t kDrainTicks = 19;
}  // namespace

CLed* CLedOrvan::Instance() {
    if (!m_pcInst)
        m_pcInst = new CLedOrvan;
    return m_pcInst;
}

int CLedOrvan::SetLED(char ledState) {
    dos::outportb(kBoxPort, static_cast<unsigned char>(ledState));
    return DisplayScreen(ledState);
}

CSerialLed* CSerialLedOrvan::Instance() {
    if (!m_pcInst)
        m_pcInst = new CSerialLedOrvan;
    return m_pcInst;
}

int CSerialLedOrvan::SetLed(int value) {
    if (!m_pCom)
        return -210;
    char text[12];
    int n = std::snprintf(text, sizeof text, "%d\r", value);
    if (n <= 0 || n >= static_cast<int>(sizeof text))
        return -180;  // would not fit: nothing is sent
    if (com_tx_string(text, m_pCom) <= 0)
        return -180;
    CTimer timer;
    timer.SetTimer();
    while (com_tx_busy(m_pCom))
        if (!timer.TimerCompare(kDrainTicks))
            return -180;
    return 0;
}
