// The TESSARIO magnetic-card reader on a COM port driven through the BIOS.
//
// A command travels as STX text ETX BCC (BCC = XOR of the text and ETX); the reader
// acknowledges it, the driver fetches the reply with ENQ and checks the reply frame. One
// exchange is run by the protocol states (STMCHDIG/stmchdig.h), which call back into the
// driver operations below; it runs to its end inside the one call.
//
// Results: 0 and the positive codes are the reader's answers (1 no card, 97 card in the
// entry slot, 200 card inside; reply codes 2, 3, 4, 5, 10, 20); failures are the negative
// codes of TesResult (comport.h).
#pragma once

#include <cstdint>

#include "cardread.h"
#include "comport.h"

class CStateMachineTesCard;

class CCardReaderTes : public CCardReaderManager {
  public:
    explicit CCardReaderTes(const s_TesSettings& settings = TES_VOTING_MACHINE);
    ~CCardReaderTes() override;

    // The voting machine's reader singleton.
    static CCardReaderManager* Instance();

    int LecteurInit(s_Parameters* params) override;
    int LecteurInit() override;
    int ReadCommande(char* text) override;
    int WriteCommande(const char* text) override;
    int EjectCommande(unsigned char side) override;
    int StatusCommande() override;
    int Tempo() override { return 0; }
    int WaitCard() override;
    void CheckQueue() override {}
    int CloseConnection() override;
    char* CommandDirect(char c1, char c2, const char* data) override;
    int GetVersionCommande(char* text) override;
    int GetProtocol(char* text) override;
    int CaptureCard() override;
    int WaitTillCardRemoved() override;
    int CardPosition() override;

    int Enable();
    int EnableWrite();
    int Disable();
    int ClearMemory();

    // ---- Driver operations used by the protocol states
    int SendCommand(const char* text);
    int ReSendCommand();
    int SendEnq();
    int SendDleEot();
    int WaitAck();
    int WaitResponce();
    int TimeOut();
    int SetRetries();
    int GetRetries() const { return m_iRetries; }
    void ResetRetries() { m_iRetries = 0; }
    CStateMachineTesCard* GetState() const { return m_pState; }
    int ChangeState(CStateMachineTesCard* state);
    int CancelCommand();
    // Closes the port and initialises the reader again, once: a recovery that reaches a
    // limit inside another recovery ends with `failure` instead of starting a third.
    int Recover(int failure);
    const s_TesSettings& Settings() const { return *m_pSettings; }

    // ---- Reply interpretation
    int TestRetour() const;
    int ReturnPosition() const;
    const char* Response() const { return m_szResponse; }
    int ResponseLength() const { return m_iResponseLength; }
    int Protocol() const { return m_iProtocol; }

  private:
    // Runs one command through the current state.
    int Run(const char* text);
    // A command answered with the card position: r, the position for 'P', the reply code
    // for 'N', `neither` otherwise.
    int PositionCommand(const char* text, int neither);
    // r, 0 for 'P', the reply code for 'N', 0 otherwise.
    int PlainCommand(const char* text);
    int ValidFrame();
    char ReplyKind() const;  // 'P', 'N' or 0
    // Copies the reply data (from position 6, without ETX and BCC) into text; -170 when
    // longer than the reply buffer.
    int ReplyData(char* text, int room) const;

    std::int16_t m_iTimeOuts = 0;
    std::int16_t m_iRetries = 0;
    char m_szCommand[15];
    char m_szFrame[120] = {};
    std::int16_t m_iFrameLength = 0;
    char m_szResponse[128] = {};
    std::int16_t m_iReceived = 0;  // bytes in m_szResponse
    std::int16_t m_iResponseLength = 0;
    std::int16_t m_iProtocol = 0;
    std::int16_t m_iRecovering = 0;
    const s_TesSettings* m_pSettings;
    CSerial m_Serial;
    CStateMachineTesCard* m_pState;
    s_Parameters m_Parameters = {};
};
