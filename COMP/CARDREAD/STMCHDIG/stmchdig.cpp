/*
 * Runs one reader command as a chain of nested calls: a state asks the reader to wait, the reader
 * raises what it hears as an event on its current state, and that state sends, switches state or
 * waits again. The recursion ends because each round raises the reader's time-out or retry
 * counter, both cleared when a command is first sent. A switch has to precede the next call
 * through GetState(), since that call goes to whichever state is then current.
 */
#include "stmchdig.h"

#include "cardtes.h"

// A null state is refused before the reader's pointer is touched, so later events still have a
// state to go to.
int CStateMachineTesCard::ChangeState(CCardReaderTes* reader, CStateMachineTesCard* state) {
    if (!state)
        return kTesNullState;
    return reader->ChangeState(state);
}

// The pointers start as constant nulls, so Instance() also works for a reader constructed during
// static initialisation.
#define SINGLETON(Class)                                 \
    CStateMachineTesCard* Class::m_pcInstance = nullptr; \
    CStateMachineTesCard* Class::Instance() {            \
        if (!m_pcInstance)                               \
            m_pcInstance = new Class;                    \
        return m_pcInstance;                             \
    }

SINGLETON(CStCommandTes)
SINGLETON(CStEnqTes)
SINGLETON(CStResponceTes)
SINGLETON(CStCancelTes)
SINGLETON(CStTimOutTes)

// ---------------------------------------------------------------- Command

int CStCommandTes::SendCommand(CCardReaderTes* reader, const char* text) {
    int r = reader->SendCommand(text);
    if (r != 0)
        return r;
    // The switch comes before the wait: an ACK raised on the command state would only return
    // kTesNotAllowed.
    ChangeState(reader, CStEnqTes::Instance());
    r = reader->WaitAck();
    // Some paths return on a line error while Enq or Responce is still current; without this
    // switch the next command would be refused.
    ChangeState(reader, CStCommandTes::Instance());
    return r;
}

// ---------------------------------------------------------------- Enq

int CStEnqTes::ReceiveAck(CCardReaderTes* reader) {
    int r = reader->SendEnq();
    if (r != 0)
        return r;
    ChangeState(reader, CStResponceTes::Instance());
    return reader->GetState()->WaitResponce(reader);
}

int CStEnqTes::ReceiveNack(CCardReaderTes* reader) {
    // NAKs, bad replies and cancel attempts share one retry counter. With iNakCancel 3 and
    // iRetryLimit 5, the third NAK brings the count to 3 and cancels, which leaves two DLE EOT
    // attempts.
    if (reader->SetRetries()) {
        ChangeState(reader, CStCommandTes::Instance());
        return kTesRetries;
    }
    if (reader->GetRetries() >= reader->Settings().iNakCancel)
        return CancelCommand(reader);
    int r = reader->ReSendCommand();
    if (r != 0) {
        ChangeState(reader, CStCommandTes::Instance());
        return r;
    }
    return reader->GetState()->WaitAck(reader);
}

int CStEnqTes::ReceiveTimeOut(CCardReaderTes* reader) {
    // With iTimeOutLimit 3, three silences each re-send the frame and the fourth goes to TimOut.
    if (reader->TimeOut() == kTesTimeOutLimit) {
        ChangeState(reader, CStTimOutTes::Instance());
        return reader->GetState()->ReceiveTimeOut(reader);
    }
    int r = reader->ReSendCommand();
    if (r != 0) {
        ChangeState(reader, CStCommandTes::Instance());
        return r;
    }
    return reader->GetState()->WaitAck(reader);
}

int CStEnqTes::ReceiveDleEot(CCardReaderTes* reader) {
    return CancelCommand(reader);
}

int CStEnqTes::CancelCommand(CCardReaderTes* reader) {
    ChangeState(reader, CStCancelTes::Instance());
    return reader->GetState()->WaitAck(reader);
}

int CStEnqTes::WaitAck(CCardReaderTes* reader) {
    return reader->WaitAck();
}

// ---------------------------------------------------------------- Responce

int CStResponceTes::WaitResponce(CCardReaderTes* reader) {
    if (reader->WaitResponce() == 0) {
        ChangeState(reader, CStCommandTes::Instance());
        return 0;
    }
    // A missing frame, a line error and a wrong BCC are treated alike: the reply is requested
    // again, but the command itself is not re-sent.
    if (reader->SetRetries()) {
        ChangeState(reader, CStCommandTes::Instance());
        return kTesRetries;
    }
    int r = reader->SendEnq();
    if (r != 0)
        return r;
    return reader->GetState()->WaitResponce(reader);
}

int CStResponceTes::ReceiveTimeOut(CCardReaderTes* reader) {
    if (reader->TimeOut() == kTesTimeOutLimit) {
        ChangeState(reader, CStTimOutTes::Instance());
        return reader->GetState()->ReceiveTimeOut(reader);
    }
    int r = reader->SendEnq();
    if (r != 0)
        return r;
    return reader->GetState()->WaitResponce(reader);
}

int CStResponceTes::CancelCommand(CCardReaderTes* reader) {
    ChangeState(reader, CStCancelTes::Instance());
    return reader->GetState()->WaitAck(reader);
}

// ---------------------------------------------------------------- Cancel

int CStCancelTes::WaitAck(CCardReaderTes* reader) {
    if (reader->SetRetries()) {
        // The command state must be current before Recover, because the initialisation inside it
        // runs as a command through the current state.
        ChangeState(reader, CStCommandTes::Instance());
        return reader->Recover(kTesRetries);
    }
    int r = reader->SendDleEot();
    // An ACK or NAK heard here gives kTesNotAllowed and so counts as a failed attempt, while DLE
    // EOT gives 0.
    if (r == 0)
        r = reader->WaitAck();
    if (r == 0) {
        // A cancelled command ends with 0 and a reply buffer still empty, which ReplyKind()
        // reports as 0.
        ChangeState(reader, CStCommandTes::Instance());
        return 0;
    }
    // Another attempt; after a time-out recovery inside the wait the reader is already back
    // in the command state, whose wait refuses.
    return reader->GetState()->WaitAck(reader);
}

int CStCancelTes::ReceiveDleEot(CCardReaderTes* reader) {
    ChangeState(reader, CStCommandTes::Instance());
    return 0;
}

int CStCancelTes::ReceiveTimeOut(CCardReaderTes* reader) {
    if (reader->TimeOut() == kTesTimeOutLimit) {
        ChangeState(reader, CStTimOutTes::Instance());
        return reader->GetState()->ReceiveTimeOut(reader);
    }
    return reader->GetState()->WaitAck(reader);
}

int CStCancelTes::WaitResponce(CCardReaderTes* reader) {
    int r = reader->WaitResponce();
    if (r == 0)
        ChangeState(reader, CStCommandTes::Instance());
    return r;
}

// ---------------------------------------------------------------- TimOut

int CStTimOutTes::ReceiveTimeOut(CCardReaderTes* reader) {
    // The timed-out command is not repeated after the recovery; the caller gets a nonzero result
    // even when the reader came back.
    ChangeState(reader, CStCommandTes::Instance());
    return reader->Recover(kTesTimeOuts);
}

int CStTimOutTes::SendCommand(CCardReaderTes* reader, const char*) {
    ChangeState(reader, CStCommandTes::Instance());
    return kTesTimeOuts;
}
