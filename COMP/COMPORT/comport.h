// A COM port driven only through the BIOS serial services (INT 14h): no interrupts, no
// buffering of its own. Used by the TESSARIO card reader.
#pragma once

#include <cstdint>

// The settings of the TESSARIO reader link that differ between the programs: the ballot
// box uses one set, the voting machine and the hardware detector the other.
struct s_TesSettings {
    int iRetryLimit;              // retries counted before the one that ends a command
    int iTimeOutLimit;            // time-outs counted before the one that ends a command
    std::uint16_t uAckErrorMask;  // status bits that end the acknowledgement wait (-162)
    std::uint32_t ulFirstByte;    // ticks the reply's first byte may take
    bool bSilenceStatus;          // no first byte: status 0x4000 (else an empty reception)
    std::uint16_t uRxEndMask;     // line status bits that end a reply reception
    int iNakCancel;               // retry count from which a NAK starts the cancel
};

extern const s_TesSettings TES_BALLOT_BOX;
extern const s_TesSettings TES_VOTING_MACHINE;

class CSerial {
  public:
    explicit CSerial(const s_TesSettings& settings = TES_VOTING_MACHINE) : m_pSettings(&settings) {}
    ~CSerial() { Close(); }
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    void SetSettings(const s_TesSettings& settings) { m_pSettings = &settings; }
    const s_TesSettings& Settings() const { return *m_pSettings; }

    int Open(int port, int initByte);
    int Close();
    int IsOpen() const { return m_iOpen; }
    int WriteByte(unsigned char byte);
    int SendData(const char* data, int length);
    // BIOS receive status word; 0xFF00 when the port is not open.
    int ReadByte();
    // BIOS status word; -1 when the port is not open.
    int GetStatus();
    int ReadDataWaiting();
    // Receives one reply frame, which ends one byte after ETX. Low half of the result: bytes
    // stored; high half: status. Every byte is stored, a zero byte too, so that a frame
    // whose BCC is 0 arrives whole.
    std::uint32_t ReadDataWaitingETX(char* buffer, int maximum);

  private:
    std::int16_t m_iOpen = 0;
    std::int16_t m_iPort = 0;
    const s_TesSettings* m_pSettings;
};
