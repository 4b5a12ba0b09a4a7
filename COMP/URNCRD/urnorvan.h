// The ORVAN ballot box's two readers: the urn reader on the echo-paced link, and the
// validator on a serial port driven by the serial library (whose line the serial LED board
// shares). Both speak the ORVAN command set (a letter, data, a carriage return; the answer a
// text line; 'a' on its own when a card comes in). Send operations only start a command; the
// collecting calls return -1 until the answer is there.
//
// The reader announces a card once. Whatever takes bytes from the reader (the drop of stale
// input before a command, the collecting of an answer, a new start of the link) keeps an
// announcement it meets for WaitCard, so that a card that came while the box was not
// listening is still found.
#pragma once

#include <cstdint>

#include "param.h"
#include "urncrd.h"

// The byte with which the reader announces a card. No answer line begins with it: status
// answers begin with 'x', card records with their election check code (digits and capitals).
inline constexpr int kCardAnnounced = 'a';

class CCardReaderUrneOrvan : public CCardReaderUrneManager {
  public:
    // Reply buffers hold up to 75 characters and the terminator.
    static constexpr int kReplyMax = 75;

    CCardReaderUrneOrvan();
    // Closes the link when it still runs on this reader's queues.
    ~CCardReaderUrneOrvan() override;

    // A new reader on every call; the facade keeps the pointers.
    static CCardReaderUrneManager* Instance();

    int LecteurInit(s_Parameters* params) override;
    int LecteurInit() override;
    int SendReadCommande(char* text) override;
    int ReadCommande(char* reply) override;
    int SendWriteCommande(const char*) override { return -1; }
    int WriteCommande(char*) override { return -1; }
    int SendEjectCommande(unsigned char side) override;
    int EjectCommande(char* reply) override;
    int CloseConnection() override;
    int Tempo(char* reply) override;
    int WaitCard() override;
    int SendDeblock() override;
    int Deblock(char* reply) override;
    void CheckQueue() override;
    int SendStatusCommande() override;
    int StatusCommande(char* reply) override;

    // Drops what was received (keeping an announcement) and queues the command. 1.
    int TcrSnd(const char* text);
    // Collects an answer: 0 when a line ended by its carriage return came, or an answer cut
    // short of more than 2 bytes (FinRx: 1 byte); 1 when none. The carriage return becomes
    // the terminator.
    int TcrRx(char* reply);
    int FinRx(char* reply);

  private:
    int Collect(char* reply, int moreThan);
    // Takes everything received.
    void Drain();

    bool m_bAnnounced = false;  // an announcement taken with other bytes, kept for WaitCard
    char m_rxQueue[100];
    char m_txQueue[100];
    s_Parameters m_Params;
};

class CCardReaderValidatorOrvan : public CCardReaderUrneManager {
  public:
    static constexpr int kRxRing = 4096;
    static constexpr int kTxRing = 1024;

    CCardReaderValidatorOrvan();
    // Closes the port when it still runs on this reader's rings.
    ~CCardReaderValidatorOrvan() override;

    static CCardReaderUrneManager* Instance();

    int LecteurInit(s_Parameters* params) override;
    int LecteurInit() override;
    int SendReadCommande(char* text) override;
    int ReadCommande(char* reply) override;
    // -1 and nothing sent when the data do not fit the 128-byte command.
    int SendWriteCommande(const char* data) override;
    int WriteCommande(char* reply) override { return ReadCommande(reply); }
    int SendEjectCommande(unsigned char side) override;
    int EjectCommande(char* reply) override { return ReadCommande(reply); }
    int Tempo(char* reply) override;
    int WaitCard() override;
    void SetPointerCom(scom* port) override { m_pCom = port; }
    scom* GetPointerCom() override { return m_pCom; }
    // 1 when a whole answer line waits (a carriage return is among the bytes received);
    // -210 without port.
    virtual int PortReceiveCompleted();

    // Drops what was received (keeping an announcement) and sends the text.
    int SendData(const char* text);
    // Takes the answer, carriage return included, into a buffer of `size` (75 or more)
    // bytes: at most size - 1 bytes and at most 76, stopping at the first carriage return or
    // when nothing more waits; always terminated. An announcement ahead of it is kept.
    int ReadData(char* reply, int size);

  private:
    void Drain();

    bool m_bAnnounced = false;  // an announcement taken with other bytes, kept for WaitCard
    scom* m_pCom = nullptr;
    char m_rxRing[kRxRing];
    char m_txRing[kTxRing];
    s_Parameters m_Params;
};
