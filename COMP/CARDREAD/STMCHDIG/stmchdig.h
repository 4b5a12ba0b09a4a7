// The protocol states of one TESSARIO reader exchange.
//
// The reader holds a pointer to its current state and raises events on it; the states call
// back into the reader's driver operations. An exchange runs by nested calls inside the
// command state's SendCommand and leaves the reader in the command state. The states carry
// no data (counters, frame and reply live in the reader), so all readers share them.
//
//   Command  idle; sends the frame and waits for the acknowledgement
//   Enq      frame sent: ACK -> ENQ and the reply; NAK -> re-send or cancel; no answer ->
//            re-send, or at the time-out limit the reader is re-initialised (-120)
//   Responce ENQ sent: a bad or missing reply -> another ENQ, up to the retry limit (-130)
//   Cancel   DLE EOT sent until the reader answers DLE EOT; at the retry limit the reader
//            is re-initialised (-130)
//   TimOut   time-out limit reached: the reader is re-initialised (-120)
#pragma once

#include "comport.h"

class CCardReaderTes;

class CStateMachineTesCard {
  public:
    virtual ~CStateMachineTesCard() = default;
    virtual int SendCommand(CCardReaderTes*, const char*) { return kTesNotAllowed; }
    virtual int CancelCommand(CCardReaderTes*) { return kTesNotAllowed; }
    virtual int ReceiveTimeOut(CCardReaderTes*) { return kTesNotAllowed; }
    virtual int ReceiveAck(CCardReaderTes*) { return kTesNotAllowed; }
    virtual int ReceiveNack(CCardReaderTes*) { return kTesNotAllowed; }
    virtual int ReceiveDleEot(CCardReaderTes*) { return kTesNotAllowed; }
    virtual int WaitAck(CCardReaderTes*) { return kTesNotAllowed; }
    virtual int WaitResponce(CCardReaderTes*) { return kTesNotAllowed; }
    virtual CStateMachineTesCard* GetInstance() = 0;

    int ChangeState(CCardReaderTes* reader, CStateMachineTesCard* state);
};

class CStCommandTes : public CStateMachineTesCard {
  public:
    static CStateMachineTesCard* Instance();
    CStateMachineTesCard* GetInstance() override { return Instance(); }
    int SendCommand(CCardReaderTes* reader, const char* text) override;

  private:
    static CStateMachineTesCard* m_pcInstance;
};

class CStEnqTes : public CStateMachineTesCard {
  public:
    static CStateMachineTesCard* Instance();
    CStateMachineTesCard* GetInstance() override { return Instance(); }
    int CancelCommand(CCardReaderTes* reader) override;
    int ReceiveTimeOut(CCardReaderTes* reader) override;
    int ReceiveAck(CCardReaderTes* reader) override;
    int ReceiveNack(CCardReaderTes* reader) override;
    int ReceiveDleEot(CCardReaderTes* reader) override;
    int WaitAck(CCardReaderTes* reader) override;

  private:
    static CStateMachineTesCard* m_pcInstance;
};

class CStResponceTes : public CStateMachineTesCard {
  public:
    static CStateMachineTesCard* Instance();
    CStateMachineTesCard* GetInstance() override { return Instance(); }
    int CancelCommand(CCardReaderTes* reader) override;
    int ReceiveTimeOut(CCardReaderTes* reader) override;
    int ReceiveDleEot(CCardReaderTes*) override { return kTesNotAllowed; }
    int WaitResponce(CCardReaderTes* reader) override;

  private:
    static CStateMachineTesCard* m_pcInstance;
};

class CStCancelTes : public CStateMachineTesCard {
  public:
    static CStateMachineTesCard* Instance();
    CStateMachineTesCard* GetInstance() override { return Instance(); }
    int ReceiveTimeOut(CCardReaderTes* reader) override;
    int ReceiveDleEot(CCardReaderTes* reader) override;
    int WaitAck(CCardReaderTes* reader) override;
    int WaitResponce(CCardReaderTes* reader) override;

  private:
    static CStateMachineTesCard* m_pcInstance;
};

class CStTimOutTes : public CStateMachineTesCard {
  public:
    static CStateMachineTesCard* Instance();
    CStateMachineTesCard* GetInstance() override { return Instance(); }
    int SendCommand(CCardReaderTes* reader, const char* text) override;
    int ReceiveTimeOut(CCardReaderTes* reader) override;

  private:
    static CStateMachineTesCard* m_pcInstance;
};
