// The ballot box's reader interface, shared by the urn reader and the validator of both
// families. Operations come in pairs: a Send operation starts a command, its collecting
// operation returns the outcome as a reply text of one vocabulary:
//   "x00" done (card data instead after a read)   "x01" refused       "x02" blank card
//   "x03" unreadable card   "x0c0" reader jammed   "x0d0" line failure  "x0e" unexpected
//   "x82" no card, "x84" card present (status query)
#pragma once

#include "param.h"

struct scom;

class CCardReaderUrneManager {
  public:
    virtual ~CCardReaderUrneManager() = default;
    virtual int LecteurInit(s_Parameters* params) = 0;
    virtual int LecteurInit() = 0;
    virtual int SendReadCommande(char* text) = 0;
    virtual int ReadCommande(char* text) = 0;
    virtual int SendWriteCommande(const char* text) = 0;
    virtual int WriteCommande(char* text) = 0;
    virtual int SendEjectCommande(unsigned char side) = 0;
    virtual int EjectCommande(char* text) = 0;
    virtual int CloseConnection() { return 0; }
    virtual int Tempo(char* text) = 0;
    virtual int WaitCard() = 0;
    virtual char* CommandDirect(char, char, const char*) { return nullptr; }
    virtual int GetVersionCommande(char*) { return 0; }
    virtual int GetProtocol(char*) { return 0; }
    virtual void SetPointerCom(scom*) {}
    virtual scom* GetPointerCom() { return nullptr; }
    virtual int SendDeblock() { return 0; }
    virtual int Deblock(char*) { return 0; }
    virtual void CheckQueue() {}
    virtual int SendStatusCommande() { return 0; }
    virtual int StatusCommande(char*) { return 0; }
    virtual int CardPosition() { return 0; }
    virtual void SetType(unsigned char) {}
    virtual unsigned char GetType() { return 0; }
};
