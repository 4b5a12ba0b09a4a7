/*
 * Talks to the card reader one exchange at a time: SendReceive empties the receive queue, queues
 * the command and gathers characters up to a carriage return into m_szReply. The command methods
 * then turn that reply into a result code, mostly from its third character. The reply buffer is
 * shared, so each exchange overwrites the previous answer.
 */
#include "CARDORV.h"

#include <cstdio>
#include <cstring>

#include "mcr.h"
#include "utt.h"

namespace {
constexpr std::uint32_t kAnswerTicks = 3 * 19;
constexpr int kReplyMax = 75;  // bytes stored of an answer
constexpr int kCardMax = 74;   // characters of a card's text handed on
constexpr int kSendFailed = 2;
}  // namespace

CCardReaderOrvan::CCardReaderOrvan() = default;

CCardReaderManager* CCardReaderOrvan::Instance() {
    if (!m_pcInst)
        m_pcInst = new CCardReaderOrvan;
    return m_pcInst;
}

int CCardReaderOrvan::LecteurInit(s_Parameters* params) {
    return McrInit(params->iAddress, params->iIrq, m_szRxQueue, sizeof m_szRxQueue, m_szTxQueue,
                   sizeof m_szTxQueue) == 0
               ? 0
               : -1;
}

int CCardReaderOrvan::TestRetour(char status) const {
    switch (status) {
        case '0':
            return 0;
        case '1':
            return 20;
        case '2':
            return 2;
        case '3':
            return 3;
        case '5':
            return 5;
        case '6':
        case '7':
            return 6;
        case '8':
            return 8;
        case '9':
            return 9;
        case 'a':
        case 'c':
            return 10;
        default:
            return 4;
    }
}

int CCardReaderOrvan::SendReceive(const char* command, int send) {
    // Clearing the whole buffer lets callers read the third character even of a short or absent
    // answer: it is then NUL, which TestRetour turns into 4.
    std::memset(m_szReply, 0, sizeof m_szReply);
    McrBg();
    // Bytes left over from earlier are dropped here, so that they are not taken for the answer to
    // this command.
    while (McrRx() != -1) {
    }
    if (send) {
        for (const char* c = command; *c; ++c)
            if (McrTx(static_cast<unsigned char>(*c)) < 0)
                return kSendFailed;
    }
    if (McrCheckState() != 0)
        return kSendFailed;  // the command stays queued and leaves with the next step
    McrBg();
    const std::uint32_t start = utt_get();
    int stored = 0;
    bool lineEnd = false;
    // utt_elapsed counts across midnight, so the wait neither ends early nor hangs there.
    while (!lineEnd && utt_elapsed(start) <= kAnswerTicks) {
        McrBg();
        for (int byte = McrRx(); byte != -1; byte = McrRx()) {
            if (stored >= kReplyMax)
                continue;
            lineEnd = byte == '\r';
            m_szReply[stored++] = lineEnd ? 0 : static_cast<char>(byte);
        }
    }
    m_szReply[stored < kReplyMax ? stored : kReplyMax] = 0;
    return 0;
}

int CCardReaderOrvan::ReadCommande(char* card) {
    if (SendReceive("r\r", 1) != 0)
        return 3;
    // The caller's buffer needs room for 75 characters, because strncpy fills all 74 places,
    // padding with NULs, and the next line adds one. If no answer came, card is empty and the
    // result is 0.
    std::strncpy(card, m_szReply, kCardMax);
    card[kCardMax] = 0;
    return m_szReply[0] == 'x' ? TestRetour(m_szReply[2]) : 0;
}

int CCardReaderOrvan::WriteCommande(const char* data) {
    // The letter, at most 97 characters of data, the carriage return and the NUL fill the 100
    // bytes exactly; longer data is cut.
    std::snprintf(m_szCommand, sizeof m_szCommand, "w%.97s\r", data);
    if (SendReceive(m_szCommand, 1) != 0)
        return 3;
    return TestRetour(m_szReply[2]);
}

int CCardReaderOrvan::EjectCommande(unsigned char side) {
    // "e" sends the card out at the far side, "f" back to the mouth where the voter takes it.
    if (SendReceive(side == 1 ? "e\r" : "f\r", 1) != 0)
        return 4;
    // Success is 1 here, where TestRetour would give 0 for the same '0'.
    return m_szReply[2] == '0' ? 1 : TestRetour(m_szReply[2]);
}

int CCardReaderOrvan::StatusCommande() {
    if (SendReceive("s\r", 1) != 0)
        return 4;
    return std::strcmp(m_szReply, "x80");
}

int CCardReaderOrvan::Tempo() {
    return SendReceive("t2\r", 1);
}

int CCardReaderOrvan::WaitCard() {
    // Takes one byte from the queue without calling McrBg; CheckQueue is the method that runs that
    // step.
    return McrRx() == 'a' ? 97 : 1;
}

void CCardReaderOrvan::CheckQueue() {
    McrBg();
}
