// The card-reader driver interface of the voting machine and the hardware detector. Each
// operation sends its command and collects the answer in one call.
#pragma once

#include "param.h"

class CCardReaderManager {
  public:
    virtual ~CCardReaderManager() = default;
    virtual int LecteurInit(s_Parameters* params) = 0;
    virtual int ReadCommande(char* text) = 0;
    virtual int WriteCommande(const char* text) = 0;
    virtual int EjectCommande(unsigned char side) = 0;
    virtual int StatusCommande() = 0;
    virtual int Tempo() = 0;
    virtual int WaitCard() = 0;
    virtual void CheckQueue() = 0;
    virtual int CloseConnection() { return 0; }
    virtual char* CommandDirect(char /*c1*/, char /*c2*/, const char* /*data*/) { return nullptr; }
    virtual int GetVersionCommande(char* /*text*/) { return 0; }
    virtual int GetProtocol(char* /*text*/) { return 0; }
    virtual int CaptureCard() { return 0; }
    virtual int WaitTillCardRemoved() { return 0; }
    virtual int LecteurInit() { return 0; }
    virtual int CardPosition() { return 0; }

    static CCardReaderManager* Inst() { return m_pcInst; }
    static void DestroyInst();

  protected:
    static CCardReaderManager* m_pcInst;
};
