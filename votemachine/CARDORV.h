// The ORVAN voting terminal's card reader, on the echo-paced reader link (I/O 0x300, IRQ 5).
//
// Every operation sends its command and collects the answer in the one call. Commands are a
// letter, data and a carriage return; answers a text line ended by a carriage return: a status
// 'x', a digit and a status character, or the card's text. The reader sends the byte 'a' on
// its own when a card is inserted.
#pragma once

#include "cardread.h"

class CCardReaderOrvan : public CCardReaderManager {
  public:
    CCardReaderOrvan();
    ~CCardReaderOrvan() override = default;

    // The reader singleton (CCardReaderManager::m_pcInst).
    static CCardReaderManager* Instance();

    using CCardReaderManager::LecteurInit;
    // McrInit over the reader's queues: 0, or -1.
    int LecteurInit(s_Parameters* params) override;
    // 3 when sending failed; else the answer, cut to 74 characters, is in card: TestRetour of
    // its third character when it starts with 'x', else 0 (the card's text).
    int ReadCommande(char* card) override;
    // 3 when sending failed, else TestRetour of the answer's third character.
    int WriteCommande(const char* data) override;
    // 4 when sending failed; 1 for the answer "x00"; else TestRetour.
    int EjectCommande(unsigned char side) override;
    // 4 when sending failed; 0 for the answer "x80" (no card), non-zero otherwise.
    int StatusCommande() override;
    // 0, or 2 when sending failed.
    int Tempo() override;
    // 97 when the next byte received is 'a' (a card inserted), else 1; one byte is taken
    // either way.
    int WaitCard() override;
    // The link's background step.
    void CheckQueue() override;

    // Result of a status character: '0' 0, '1' 20, '2' 2, '3' 3, '5' 5, '6' and '7' 6, '8' 8,
    // '9' 9, 'a' and 'c' 10, any other 4.
    int TestRetour(char status) const;
    // Sends the command (when send is non-zero) and collects the answer line into the reply
    // buffer: 0 (the reply is empty when nothing came within 57 ticks), or 2 when the transmit
    // queue refused the command or the link reported a missing echo or a full queue.
    int SendReceive(const char* command, int send);
    const char* Reply() const { return m_szReply; }

  private:
    char m_szReply[100] = {};
    char m_szRxQueue[100] = {};
    char m_szTxQueue[100] = {};
    char m_szCommand[100] = {};
};
