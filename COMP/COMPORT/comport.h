// A COM port driven only through the BIOS serial services (INT 14h): no interrupts, no
// buffering of its own. Used by the TESSARIO card reader.
#pragma once

#include <cstdint>

// Result codes of the TESSARIO reader driver, its protocol states and this port. 0 and the
// positive codes are the reader's answers; these failures are negative.
enum TesResult : int {
    kTesNotAllowed = -100,    // event or operation not allowed in the protocol state
    kTesNullState = -110,     // change to a null protocol state
    kTesTimeOuts = -120,      // too many time-outs: the reader was initialised again
    kTesRetries = -130,       // retries exhausted
    kTesWriteRefused = -140,  // write refused: the reader's protocol level is not 2
    kTesLineError = -162,     // serial line error (a byte not sent, an error status, no reply)
    kTesPortClosed = -163,    // serial port not open
    kTesUnexpected = -165,    // unexpected answer
    kTesShortFrame = -170,    // reply frame without a byte after ETX, or reply data too long
    kTesNotPOrN = -171,       // read reply neither 'P' nor 'N'
    kTesNoFrame = -174,       // no STX ... ETX in the reply, or a zero byte inside its text
    kTesBadBcc = -176,        // reply BCC wrong
    kTesTimeOutLimit = -177,  // time-out limit reached (inside the protocol states)
};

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
    // whose BCC is 0 arrives whole and a damaged one leaves the line whole; the frame check
    // takes a zero only as the BCC.
    std::uint32_t ReadDataWaitingETX(char* buffer, int maximum);

  private:
    std::int16_t m_iOpen = 0;
    std::int16_t m_iPort = 0;
    const s_TesSettings* m_pSettings;
};
