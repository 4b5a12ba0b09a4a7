/*
 * Drives two alarm outputs and samples one input through a single box object chosen by PC type.
 * InitAlarmBox creates the object, the Alarm_ functions forward to it through the shared pointer,
 * and FreeAlarmBox deletes it; without an object they do nothing or return a fixed answer. Both
 * kinds of box change a port by reading it first and replacing only its two low bits.
 */
#include "ALARMBOX.h"

#include "pc.h"

CAlarmBox* CAlarmBox::m_pInst = nullptr;

void CAlarmBox::DestroyInst() {
    delete m_pInst;
    m_pInst = nullptr;
}

int CAlarmBox::WaitInput(int seconds) {
    const long start = dos::time(nullptr);
    for (;;) {
        const long now = dos::time(nullptr);
        // The clock is read before the input, so 255 means the input was still active after the
        // last clock reading.
        if (!IsInputActive())
            return 0;
        if (now - start >= seconds)
            return 255;
    }
}

// ---------------------------------------------------------------- ORVAN

CAlarmBoxOrvan::CAlarmBoxOrvan() {
    present = 2;
    port = kPort;
}

CAlarmBox* CAlarmBoxOrvan::Instance() {
    // Both kinds share this pointer: an existing box of the other kind is returned unchanged, so
    // FreeAlarmBox must come before a change of type.
    if (!m_pInst)
        m_pInst = new CAlarmBoxOrvan;
    return m_pInst;
}

void CAlarmBoxOrvan::Write(std::uint8_t outputs) {
    const std::uint8_t value = dos::inportb(port);
    // Reading 0xA5 with outputs 0x02 writes 0xA4 | 0x02 = 0xA6.
    dos::outportb(port, static_cast<unsigned char>((value & 0xFC) | outputs));
}

bool CAlarmBoxOrvan::IsInputActive() {
    return (dos::inportb(port) & kInput) != 0;
}

// ---------------------------------------------------------------- TESSARIO

CAlarmBoxTessario::CAlarmBoxTessario() {
    struct Probe {
        std::uint16_t status;
        std::uint16_t data;
    };
    static const Probe kPorts[] = {{0x3BD, 0x3BC}, {0x379, 0x378}, {0x279, 0x278}};
    for (const Probe& p : kPorts) {
        if ((dos::inportb(p.status) & kInput) == 0) {
            present = 2;
            port = p.data;
        }
    }
    // When no probe matched, port is still 0 and Write returns without touching any port.
    ClearOutputs();
}

CAlarmBox* CAlarmBoxTessario::Instance() {
    if (!m_pInst)
        m_pInst = new CAlarmBoxTessario;
    return m_pInst;
}

void CAlarmBoxTessario::Write(std::uint8_t outputs) {
    if (port == 0)
        return;
    const std::uint8_t value = dos::inportb(port);
    dos::outportb(port, static_cast<unsigned char>((value & 0xFC) | outputs));
}

bool CAlarmBoxTessario::IsInputActive() {
    if (port == 0)
        return false;
    // The status register is one above the data register: 0x378 gives 0x379.
    return (dos::inportb(static_cast<unsigned>(port + 1)) & kInput) == 0;
}

// ---------------------------------------------------------------- facade

int InitAlarmBox(e_PcType type) {
    switch (type) {
        case PC_ORVAN_VOTE_1:
        case PC_ORVAN_VOTE_2:
            CAlarmBoxOrvan::Instance();
            return 0;
        case PC_TESSARIO_VOTE:
        case PC_TESSARIO_VOTE_2:
            CAlarmBoxTessario::Instance();
            return 0;
        default:
            return -1;
    }
}

void FreeAlarmBox() {
    CAlarmBox::DestroyInst();
}

CAlarmBox* GetAlarmBox() {
    return CAlarmBox::Inst();
}

int AlarmBoxPresent() {
    return CAlarmBox::Inst() ? CAlarmBox::Inst()->GetPresent() : -1;
}

void Alarm_Line1() {
    if (CAlarmBox::Inst())
        CAlarmBox::Inst()->SetOutput1();
}

void Alarm_Line2() {
    if (CAlarmBox::Inst())
        CAlarmBox::Inst()->SetOutput2();
}

void Alarm_Both() {
    if (CAlarmBox::Inst())
        CAlarmBox::Inst()->SetOutputBoth();
}

void Alarm_Off() {
    if (CAlarmBox::Inst())
        CAlarmBox::Inst()->ClearOutputs();
}

int Alarm_WaitInput(int seconds) {
    return CAlarmBox::Inst() ? CAlarmBox::Inst()->WaitInput(seconds) : 0;
}
