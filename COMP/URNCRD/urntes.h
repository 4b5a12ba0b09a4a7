// The TESSARIO reader of the ballot box, as validator (type '1') and as urn reader ('2'),
// over the TESSARIO driver with the ballot box's link settings. The whole exchange runs in
// the Send operation; the collecting call turns the kept result into a reply text.
#pragma once

#include <cstdint>

#include "cardtes.h"
#include "urncrd.h"

class CCardReaderValidatorTes : public CCardReaderUrneManager {
  public:
    CCardReaderValidatorTes();
    ~CCardReaderValidatorTes() override = default;

    // A new reader on every call; the facade keeps the pointers.
    static CCardReaderUrneManager* Instance();

    int LecteurInit(s_Parameters* params) override { return m_Reader.LecteurInit(params); }
    int LecteurInit() override { return m_Reader.LecteurInit(); }
    int SendReadCommande(char* text) override;
    int ReadCommande(char* text) override;
    int SendWriteCommande(const char* text) override;
    int WriteCommande(char* text) override;
    int SendEjectCommande(unsigned char side) override;
    int EjectCommande(char* text) override { return WriteCommande(text); }
    int CloseConnection() override;
    int Tempo(char* text) override;
    int WaitCard() override;
    int GetVersionCommande(char* text) override { return m_Reader.GetVersionCommande(text); }
    int GetProtocol(char* text) override { return m_Reader.GetProtocol(text); }
    int SendDeblock() override { return SendEjectCommande(0); }
    int Deblock(char* text) override { return EjectCommande(text); }
    void CheckQueue() override {}
    int SendStatusCommande() override;
    int StatusCommande(char* text) override;
    int CardPosition() override { return m_Reader.CardPosition(); }
    void SetType(unsigned char type) override { m_cType = static_cast<char>(type); }
    unsigned char GetType() override { return static_cast<unsigned char>(m_cType); }
    // The reply text and numeric result of a driver result.
    virtual int TestRetour(int code, char* text);

    void SetTransation() { m_cTransaction = 1; }
    void ResetTransation() { m_cTransaction = 0; }
    char GetTransation() const { return m_cTransaction; }

    CCardReaderTes& Driver() { return m_Reader; }

  private:
    // Starts a transaction; false when one is already pending. Clears the reply text, so
    // that no collecting call can take an earlier card's data for this command's answer.
    bool Begin();

    CCardReaderTes m_Reader;
    char m_szReply[128] = {};
    std::int16_t m_iLastResult = 0;
    char m_cTransaction = 0;
    char m_cType = 0;
};
