/*
 * Drives the two ORVAN card readers with text commands: a Send call drops stale input and queues a
 * command, and a later collecting call looks for the answer. The urn reader uses the mcr link,
 * whose current user is g_linkOwner; the validator uses a serial port record that SetPointerCom
 * must hand over before LecteurInit. LecteurInit gives the link or port its buffers, so it comes
 * before any command. In both classes m_bAnnounced carries a card announcement from the code that
 * took the byte to WaitCard, which reports it and clears it.
 */
#include "urnorvan.h"

#include <cstdio>
#include <cstring>

#include "comlib.h"
#include "ctimer.h"
#include "mcr.h"
#include "pc.h"
#include "utt.h"

namespace {

// The urn reader whose queues the link runs on.
CCardReaderUrneOrvan* g_linkOwner = nullptr;

// Ticks an urn answer may take to come in whole once its first byte is there.
constexpr std::uint32_t kAnswerTicks = 45;

}  // namespace

// ---------------------------------------------------------------- urn reader

CCardReaderUrneOrvan::CCardReaderUrneOrvan() {
    std::memset(m_rxQueue, 0, sizeof m_rxQueue);
    std::memset(m_txQueue, 0, sizeof m_txQueue);
    std::memset(&m_Params, 0, sizeof m_Params);
}

CCardReaderUrneOrvan::~CCardReaderUrneOrvan() {
    // Once another reader has run LecteurInit the link works on that reader's queues, and deleting
    // this one must leave it running.
    if (g_linkOwner == this) {
        McrExit();
        g_linkOwner = nullptr;
    }
}

CCardReaderUrneManager* CCardReaderUrneOrvan::Instance() {
    return new CCardReaderUrneOrvan;
}

int CCardReaderUrneOrvan::LecteurInit(s_Parameters* params) {
    m_Params = *params;
    return LecteurInit();
}

int CCardReaderUrneOrvan::LecteurInit() {
    if (g_linkOwner == this)
        Drain();  // starting the link again empties its queues
    g_linkOwner = this;
    return McrInit(m_Params.iAddress, m_Params.iIrq, m_rxQueue, sizeof m_rxQueue, m_txQueue,
                   sizeof m_txQueue);
}

// An 'a' among stale input is taken for an announcement: a needless read of an empty reader
// costs less than a card never found.
void CCardReaderUrneOrvan::Drain() {
    for (int b = McrRx(); b != -1; b = McrRx())
        m_bAnnounced = m_bAnnounced || b == kCardAnnounced;
}

int CCardReaderUrneOrvan::TcrSnd(const char* text) {
    Drain();
    for (; *text; ++text)
        McrTx(static_cast<unsigned char>(*text));
    return 1;
}

// Gives 1 at once when nothing but announcements waits, so callers can poll it. After a first byte
// it stays until the carriage return, kReplyMax characters or the time limit. The buffer needs 76
// bytes: 75 characters and the terminator.
int CCardReaderUrneOrvan::Collect(char* reply, int moreThan) {
    // Announcements ahead of the answer are kept; without more, no answer came yet.
    int b;
    for (;;) {
        if (Mcr_End() == -1)
            return 1;
        b = McrRx();
        if (b != kCardAnnounced)
            break;
        m_bAnnounced = true;
    }
    // Read once, so kAnswerTicks bounds the whole line and not the gap between two bytes. From
    // here on an 'a' is stored as part of the answer.
    std::uint32_t start = utt_get();
    int taken = 0;
    bool end = false;
    for (;;) {
        end = b == '\r';
        reply[taken++] = end ? '\0' : static_cast<char>(b);
        if (end || taken >= kReplyMax)
            break;
        do
            b = McrRx();
        while (b == -1 && utt_elapsed(start) <= kAnswerTicks);
        if (b == -1)
            break;
    }
    // Whatever has already arrived beyond a cut answer is dropped, or the next call would take it
    // for the start of a new one.
    if (!end) {
        reply[taken] = '\0';
        Drain();
    }
    // A whole line is an answer whatever its length: a short one is for the caller to judge.
    return end || taken > moreThan ? 0 : 1;
}

int CCardReaderUrneOrvan::TcrRx(char* reply) {
    // An unfinished "x0" is 2 bytes and gives 1; an unfinished "x00" is 3 bytes and gives 0.
    return Collect(reply, 2);
}

int CCardReaderUrneOrvan::FinRx(char* reply) {
    return Collect(reply, 1);
}

int CCardReaderUrneOrvan::SendReadCommande(char*) {
    TcrSnd("r\r");
    return 0;
}

int CCardReaderUrneOrvan::ReadCommande(char* reply) {
    return TcrRx(reply) == 0 ? 0 : -1;
}

int CCardReaderUrneOrvan::SendEjectCommande(unsigned char side) {
    TcrSnd(side == 1 ? "o\r" : "x\r");
    return 0;
}

int CCardReaderUrneOrvan::EjectCommande(char* reply) {
    return TcrRx(reply) == 0 ? 0 : -1;
}

int CCardReaderUrneOrvan::CloseConnection() {
    // Draining before McrExit keeps an announcement still in the queue for WaitCard. Clearing the
    // owner afterwards stops the destructor from closing the link again.
    if (g_linkOwner == this)
        Drain();
    McrExit();
    if (g_linkOwner == this)
        g_linkOwner = nullptr;
    return 0;
}

int CCardReaderUrneOrvan::Tempo(char* reply) {
    McrBg();
    TcrSnd("t2\r");
    CTimer timer;
    timer.SetTimer();
    while (timer.TimerCompare(5)) {
    }
    // Set again so that the 100 ticks of polling count from the end of the 5-tick pause.
    timer.SetTimer();
    do
        McrBg();
    while (TcrRx(reply) != 0 && timer.TimerCompare(100));
    return 0;
}

int CCardReaderUrneOrvan::WaitCard() {
    // With a kept announcement McrRx is not called, so no received byte is used up. Otherwise one
    // byte is taken, and it is lost if it is not an announcement.
    const bool kept = m_bAnnounced;
    m_bAnnounced = false;
    return kept || McrRx() == kCardAnnounced ? kCardAnnounced : -1;
}

int CCardReaderUrneOrvan::SendDeblock() {
    TcrSnd("m\r");
    return 0;
}

int CCardReaderUrneOrvan::Deblock(char* reply) {
    return TcrRx(reply) == 0 ? 0 : -1;
}

void CCardReaderUrneOrvan::CheckQueue() {
    McrBg();
}

int CCardReaderUrneOrvan::SendStatusCommande() {
    TcrSnd("s\r");
    return 0;
}

int CCardReaderUrneOrvan::StatusCommande(char* reply) {
    return FinRx(reply) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------- validator

CCardReaderValidatorOrvan::CCardReaderValidatorOrvan() {
    std::memset(m_rxRing, 0, sizeof m_rxRing);
    std::memset(m_txRing, 0, sizeof m_txRing);
    std::memset(&m_Params, 0, sizeof m_Params);
}

CCardReaderValidatorOrvan::~CCardReaderValidatorOrvan() {
    // The port record belongs to someone else and may since have been defined on another reader's
    // rings. It is closed only while it points at this object's ring, which is about to disappear.
    if (m_pCom && m_pCom->rxStart == reinterpret_cast<std::uint8_t*>(m_rxRing)) {
        com_close(-1, -1, -1, -1, m_pCom);
        com_undefine(m_pCom);
    }
}

CCardReaderUrneManager* CCardReaderValidatorOrvan::Instance() {
    return new CCardReaderValidatorOrvan;
}

int CCardReaderValidatorOrvan::LecteurInit(s_Parameters* params) {
    m_Params = *params;
    return LecteurInit();
}

int CCardReaderValidatorOrvan::LecteurInit() {
    if (!m_pCom)
        return -210;
    // Defining the record again while its port is open would lose what the open saved.
    if (m_pCom->savedVector) {
        Drain();
        com_close(-1, -1, -1, -1, m_pCom);
    }
    // Order matters: the port is opened on the record com_define has just filled, and || skips the
    // later steps once one fails.
    if (!com_define(m_Params.iComPort, 0, 0, m_rxRing, kRxRing, m_txRing, kTxRing, m_pCom) ||
        !com_open(m_Params.iBaudRate, m_Params.iComParam, m_Params.iDtr, m_Params.iRts, m_pCom) ||
        !com_handshake(m_Params.iHandshake, m_pCom))
        return -210;
    return 0;
}

void CCardReaderValidatorOrvan::Drain() {
    // com_rx stands left of || so that it runs on each pass. With the flag first, a set flag would
    // skip the read and the loop would never end.
    while (com_rx_available(m_pCom))
        m_bAnnounced = com_rx(m_pCom) == kCardAnnounced || m_bAnnounced;
}

int CCardReaderValidatorOrvan::SendData(const char* text) {
    if (!m_pCom)
        return -210;
    Drain();
    for (; *text; ++text)
        com_tx(static_cast<unsigned char>(*text), m_pCom);
    return 0;
}

int CCardReaderValidatorOrvan::ReadData(char* reply, int size) {
    if (!m_pCom || size < 75)
        return -210;
    std::memset(reply, 0, size);
    // A size of 100 gives a limit of 76, a size of 75 gives 74. The buffer was zeroed and its last
    // byte stays untouched, so the text is terminated.
    int limit = size - 1 < 76 ? size - 1 : 76;
    for (int n = 0; n < limit;) {
        int b = com_rx(m_pCom);
        if (b < 0)
            break;
        if (n == 0 && b == kCardAnnounced) {
            m_bAnnounced = true;  // ahead of the answer
            continue;
        }
        reply[n++] = static_cast<char>(b);
        if (b == '\r')
            break;
    }
    return 0;
}

// Looks through the ring without taking anything out, so it can be called repeatedly before
// ReadData.
int CCardReaderValidatorOrvan::PortReceiveCompleted() {
    if (!m_pCom)
        return -210;
    if (!m_pCom->rxStart)
        return 0;
    // An announcement may follow the answer's carriage return: the whole ring is looked at.
    unsigned flags = dos::pushf();
    // Interrupts are off during the walk so that reception cannot change the count or the ring
    // under it. popf then restores the caller's interrupt state instead of simply enabling.
    dos::disable();
    const std::uint8_t* at = m_pCom->rxOut;
    bool line = false;
    for (int n = m_pCom->rxCount; n > 0 && !line; --n) {
        line = *at == '\r';
        // rxEnd lies one past the last byte. With 4096 bytes, a start at index 4094 and a count of
        // 4, the walk visits 4094, 4095, 0 and 1.
        if (++at == m_pCom->rxEnd)
            at = m_pCom->rxStart;
    }
    dos::popf(flags);
    return line ? 1 : 0;
}

int CCardReaderValidatorOrvan::SendReadCommande(char*) {
    return SendData("r\r");
}

int CCardReaderValidatorOrvan::ReadCommande(char* reply) {
    int done = PortReceiveCompleted();
    if (done < 0)
        return -210;
    if (done == 0)
        return -1;
    // ReadData clears all 100 bytes first, so the caller's buffer must be that large even for a
    // short answer.
    return ReadData(reply, 100);
}

int CCardReaderValidatorOrvan::SendWriteCommande(const char* data) {
    char command[128];
    // The letter, the carriage return and the terminator leave room for 125 data characters; 126
    // make n 128 and are refused. Null data sends a bare "w".
    int n = std::snprintf(command, sizeof command, "w%s\r", data ? data : "");
    if (n < 0 || n >= static_cast<int>(sizeof command))
        return -1;  // too long for the command: nothing is sent
    return SendData(command);
}

int CCardReaderValidatorOrvan::SendEjectCommande(unsigned char) {
    return SendData("f\r");
}

int CCardReaderValidatorOrvan::Tempo(char* reply) {
    if (SendData("t0\r") != 0)
        return -1;
    CTimer timer;
    timer.SetTimer();
    while (PortReceiveCompleted() != 1 && timer.TimerCompare(100)) {
    }
    // Asked once more because the loop also ends on time-out; a line that came in at the last
    // moment still counts.
    if (PortReceiveCompleted() != 1)
        return -1;
    ReadData(reply, 100);
    return 0;
}

int CCardReaderValidatorOrvan::WaitCard() {
    if (!m_pCom)
        return -1;
    const bool kept = m_bAnnounced;
    m_bAnnounced = false;
    return kept || com_rx(m_pCom) == kCardAnnounced ? kCardAnnounced : -1;
}
