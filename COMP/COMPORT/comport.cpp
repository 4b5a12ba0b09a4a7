/*
 * Sends and receives bytes on a COM port by polling the BIOS, taking its time and error limits
 * from a shared settings record. Open comes first, since transfers check the open flag. Receiving
 * a reply waits on the line status for a first byte, then reads until the frame, the buffer or the
 * line ends it.
 */
#include "comport.h"

#include "ctimer.h"
#include "pc.h"

const s_TesSettings TES_BALLOT_BOX = {3, 2, 0x9E00, 54, true, 0x9600, 1};
const s_TesSettings TES_VOTING_MACHINE = {7, 5, 0x8E00, 364, false, 0x8000, 3};

namespace {
constexpr char ETX = 0x03;
constexpr std::uint32_t kTicksPerDay = 0x1800B0;
}  // namespace

int CSerial::Open(int port, int initByte) {
    if (m_iOpen)
        return 0;
    dos::bioscom(0, static_cast<unsigned char>(initByte), port);
    m_iOpen = 1;
    m_iPort = static_cast<std::int16_t>(port);
    return 0;
}

int CSerial::Close() {
    m_iOpen = 0;
    return 0;
}

int CSerial::WriteByte(unsigned char byte) {
    if (!m_iOpen)
        return 0;
    int status = dos::bioscom(1, byte, m_iPort);
    return (status & 0x9000) ? kTesLineError : 0;
}

int CSerial::SendData(const char* data, int length) {
    if (!m_iOpen)
        return kTesPortClosed;
    for (int i = 0; i < length; ++i) {
        int attempt = 0;
        // Each byte gets five attempts of its own; when the fifth fails, the bytes before it have
        // already gone out.
        while (WriteByte(static_cast<unsigned char>(data[i])) != 0)
            if (++attempt >= 5)
                return kTesLineError;
    }
    return 0;
}

int CSerial::ReadByte() {
    if (!m_iOpen)
        return 0xFF00;
    return dos::bioscom(2, 0, m_iPort);
}

int CSerial::GetStatus() {
    if (!m_iOpen)
        return -1;
    return dos::bioscom(3, 0, m_iPort);
}

int CSerial::ReadDataWaiting() {
    return m_iOpen ? 0 : -1;
}

std::uint32_t CSerial::ReadDataWaitingETX(char* buffer, int maximum) {
    if (!m_iOpen)
        return 0;
    std::uint32_t start = CTimer::CurrentTime();
    for (;;) {
        if (GetStatus() & 0x0100)
            break;
        std::uint32_t now = CTimer::CurrentTime();
        // The count restarts at midnight: with start 0x1800A0 and now 5, adding a day gives
        // 0x1800B5, so 21 ticks have passed.
        if (now < start)
            now += kTicksPerDay;
        if (now - start > m_pSettings->ulFirstByte)
            return m_pSettings->bSilenceStatus ? 0x40000000u : 0u;
    }
    int count = 0;
    while (count < maximum) {
        int word = ReadByte();
        if (word & m_pSettings->uRxEndMask)
            break;
        buffer[count++] = static_cast<char>(word & 0xFF);
        // Testing the byte before the last lets the BCC in: STX, 'P', ETX, BCC stops at count 4,
        // when buffer[2] is ETX.
        if (count >= 2 && buffer[count - 2] == ETX)
            break;  // the last byte is the frame's BCC
    }
    return static_cast<std::uint32_t>(count);
}
