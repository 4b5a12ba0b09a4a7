/*
 * Turns driver calls into command texts, sends them framed over the serial port and translates the
 * replies into result codes. A command goes through Run to the current protocol state, which calls
 * back into the send and wait operations here; afterwards the reply lies in m_szResponse, where
 * the interpreting methods read it. All commands share that buffer, so a reply has to be used
 * before the next command is sent. LecteurInit with parameters comes first, since it stores the
 * port values that a later recovery opens again.
 */
#include "cardtes.h"

#include <cstdio>
#include <cstring>

#include "ctimer.h"
#include "stmchdig.h"
#include "transcod.h"

namespace {
constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, DLE = 0x10, NAK = 0x15;
constexpr std::uint32_t kTicksPerDay = 0x1800B0;
constexpr std::uint32_t kAckWait = 20;  // ticks
// The format strings in CommandDirect repeat this 104, so both change together. With three leading
// characters a command reaches 107, within the 117 a frame can carry.
constexpr int kMaxDirectData = 104;
// Room of the caller's text for version and protocol answers (the callers' reply buffers).
constexpr int kReplyRoom = 100;
}  // namespace

// Only the address of the settings is kept, so they must outlive the reader.
CCardReaderTes::CCardReaderTes(const s_TesSettings& settings)
    : m_pSettings(&settings), m_Serial(settings), m_pState(CStCommandTes::Instance()) {
    // 14 characters and the terminator fill the 15 bytes of m_szCommand exactly.
    std::strcpy(m_szCommand, "C0200402001210");
}

CCardReaderTes::~CCardReaderTes() = default;

CCardReaderManager* CCardReaderTes::Instance() {
    // The pointer belongs to the base class: a reader already stored there is returned, whatever
    // its class.
    if (!m_pcInst)
        m_pcInst = new CCardReaderTes;
    return m_pcInst;
}

// ---------------------------------------------------------------- driver operations

int CCardReaderTes::SendCommand(const char* text) {
    std::memset(m_szResponse, 0, sizeof m_szResponse);
    m_iReceived = 0;
    m_iResponseLength = 0;
    std::memset(m_szFrame, 0, sizeof m_szFrame);
    // STX, ETX and BCC take three of the 120 bytes, so text beyond 117 characters is cut. "C10"
    // goes out as 02 43 31 30 03 41: 43^31^30 is 42, and 42^03 is 41.
    std::size_t n = std::strlen(text);
    if (n > sizeof m_szFrame - 3)
        n = sizeof m_szFrame - 3;
    char bcc = 0;
    m_szFrame[0] = STX;
    for (std::size_t i = 0; i < n; ++i) {
        m_szFrame[1 + i] = text[i];
        bcc ^= text[i];
    }
    m_szFrame[1 + n] = ETX;
    m_szFrame[2 + n] = static_cast<char>(bcc ^ ETX);
    m_iFrameLength = static_cast<std::int16_t>(n + 3);  // the BCC goes out even when it is 0
    // ReSendCommand leaves both counters alone, so their limits cover the whole exchange and not a
    // single transmission.
    m_iTimeOuts = 0;
    m_iRetries = 0;
    return m_Serial.SendData(m_szFrame, m_iFrameLength);
}

int CCardReaderTes::ReSendCommand() {
    return m_Serial.SendData(m_szFrame, m_iFrameLength);
}

int CCardReaderTes::SendEnq() {
    char c = ENQ;
    return m_Serial.SendData(&c, 1) == 0 ? 0 : kTesLineError;
}

int CCardReaderTes::SendDleEot() {
    char dle = DLE, eot = EOT;
    if (m_Serial.SendData(&dle, 1) != 0)
        return kTesLineError;
    return m_Serial.SendData(&eot, 1) == 0 ? 0 : kTesLineError;
}

int CCardReaderTes::WaitAck() {
    // The value returned is that of the state's handler, and so covers the rest of the exchange,
    // not just the acknowledgement.
    std::uint32_t start = CTimer::CurrentTime();
    bool dle = false;
    for (;;) {
        int word = m_Serial.ReadByte();
        // A line error ends the wait without raising an event, so the Enq state does not re-send
        // for it.
        if (word & m_pSettings->uAckErrorMask)
            return kTesLineError;
        std::uint32_t now = CTimer::CurrentTime();
        // The tick count restarts at midnight. With start 1573030 and now 5, now becomes 1573045
        // and the elapsed time 15.
        if (now < start)
            now += kTicksPerDay;
        char c = static_cast<char>(word & 0x7F);
        if (c == ACK)
            return m_pState->ReceiveAck(this);
        if (c == NAK)
            return m_pState->ReceiveNack(this);
        if (c == EOT && dle)
            return m_pState->ReceiveDleEot(this);
        // EOT counts only if the read just before it gave DLE; anything in between clears the
        // flag.
        dle = c == DLE;
        if (now - start >= kAckWait)
            return m_pState->ReceiveTimeOut(this);
    }
}

int CCardReaderTes::WaitResponce() {
    std::memset(m_szResponse, 0, sizeof m_szResponse);
    m_iReceived = 0;
    // The last byte of the buffer is held back and stays zero, so the reply is always terminated.
    // The low 16 bits of the result are the byte count; anything above them means failure.
    std::uint32_t r = m_Serial.ReadDataWaitingETX(m_szResponse, sizeof m_szResponse - 1);
    m_iReceived = static_cast<std::int16_t>(r & 0xFFFF);
    if ((r >> 16) != 0)
        return kTesLineError;
    return ValidFrame();
}

int CCardReaderTes::ValidFrame() {
    m_iResponseLength = 0;
    int stx = -1, etx = -1;
    for (int i = 0; i < m_iReceived; ++i)
        if (m_szResponse[i] == STX) {
            stx = i;
            break;
        }
    if (stx < 0)
        return kTesNoFrame;
    // The first ETX ends the text; the search must not run on, because the BCC behind it can have
    // the same value.
    for (int i = stx + 1; i < m_iReceived; ++i)
        if (m_szResponse[i] == ETX) {
            etx = i;
            break;
        }
    if (etx < 0)
        return kTesNoFrame;
    // A zero byte is taken only as the BCC; inside the text it is a damaged frame.
    if (std::memchr(m_szResponse + stx + 1, 0, etx - stx - 1) != nullptr)
        return kTesNoFrame;
    // The interpreting methods read fixed positions, hence the shift. With STX at 2 and ETX at 9,
    // ETX moves to 7 and the text length is 6.
    if (stx > 0) {  // bytes before STX: the reply starts at STX
        std::memmove(m_szResponse, m_szResponse + stx, m_iReceived - stx);
        std::memset(m_szResponse + m_iReceived - stx, 0, stx);
        m_iReceived = static_cast<std::int16_t>(m_iReceived - stx);
        etx -= stx;
    }
    m_iResponseLength = static_cast<std::int16_t>(etx - 1);
    if (etx + 1 >= m_iReceived)
        return kTesShortFrame;
    char bcc = 0;
    // The sum takes in ETX but not STX, the same rule as in SendCommand.
    for (int i = 1; i <= etx; ++i)
        bcc ^= m_szResponse[i];
    return bcc == m_szResponse[etx + 1] ? 0 : kTesBadBcc;
}

int CCardReaderTes::TimeOut() {
    if (m_iTimeOuts >= m_pSettings->iTimeOutLimit)
        return kTesTimeOutLimit;
    ++m_iTimeOuts;
    return 0;
}

int CCardReaderTes::SetRetries() {
    // At the limit the counter stays put and 1 is returned; a limit of 0 allows no retry at all.
    if (m_iRetries >= m_pSettings->iRetryLimit)
        return 1;
    ++m_iRetries;
    return 0;
}

int CCardReaderTes::ChangeState(CStateMachineTesCard* state) {
    m_pState = state;
    return 0;
}

int CCardReaderTes::CancelCommand() {
    return m_pState->CancelCommand(this);
}

int CCardReaderTes::Recover(int failure) {
    if (m_iRecovering)
        return failure;
    // Set before LecteurInit, whose own exchange can reach a limit and call Recover again.
    m_iRecovering = 1;
    CloseConnection();
    int r = LecteurInit();
    m_iRecovering = 0;
    // An initialisation error takes precedence; otherwise the original failure is returned,
    // because the interrupted command was not carried out again.
    return r != 0 ? r : failure;
}

// ---------------------------------------------------------------- replies

char CCardReaderTes::ReplyKind() const {
    // In a reply the kind stands at position 1, the code or card position at 4 and 5, and data
    // from 6 on.
    if (m_szResponse[0] != STX)
        return 0;
    return (m_szResponse[1] == 'P' || m_szResponse[1] == 'N') ? m_szResponse[1] : 0;
}

int CCardReaderTes::TestRetour() const {
    // For example, "04" gives 5 and "00" gives 20, "20" and "21" give 2, "22" gives 3 and "23"
    // gives 4.
    char a = m_szResponse[4], b = m_szResponse[5];
    switch (a) {
        case 'x':
            return 0;
        case '0':
            return b == '4' ? 5 : 20;
        case '1':
            return 10;
        case '2':
            return (b == '0' || b == '1') ? 2 : b == '2' ? 3 : 4;
        default:
            return kTesUnexpected;
    }
}

int CCardReaderTes::ReturnPosition() const {
    switch (m_szResponse[5]) {
        case '0':
            return 1;
        case '1':
            return 200;
        case '2':
            return 97;
        default:
            return kTesUnexpected;
    }
}

int CCardReaderTes::ReplyData(char* text, int room) const {
    // The length counts the text from position 1, and five characters precede the data: length 12
    // means 7 data characters at positions 6 to 12. Shorter replies give an empty string, and
    // longer data is cut to room - 1.
    int n = m_iResponseLength - 5;
    if (n > static_cast<int>(sizeof m_szResponse))
        return kTesShortFrame;
    if (n < 0)
        n = 0;
    if (n > room - 1)
        n = room - 1;
    std::memcpy(text, m_szResponse + 6, n);
    text[n] = '\0';
    return 0;
}

int CCardReaderTes::Run(const char* text) {
    return m_pState->SendCommand(this, text);
}

// ---------------------------------------------------------------- commands

int CCardReaderTes::LecteurInit(s_Parameters* params) {
    // Copied into the reader because Recover initialises again without the caller's record.
    m_Parameters.iComPort = params->iComPort;
    m_Parameters.iComParam = params->iComParam;
    return LecteurInit();
}

int CCardReaderTes::LecteurInit() {
    m_Serial.Open(m_Parameters.iComPort, m_Parameters.iComParam);
    int r = Run(m_szCommand);
    if (r != 0)
        return r;
    switch (ReplyKind()) {
        case 'P':
            // A digit '2' here is what lets WriteCommande work.
            m_iProtocol = static_cast<std::int16_t>(m_szResponse[8] - '0');
            return 0;
        case 'N': {
            int code = TestRetour();
            // Code 10 counts as a successful start; m_iProtocol then keeps its earlier value.
            return code == 10 ? 0 : code;
        }
        default:
            return 0;
    }
}

int CCardReaderTes::ReadCommande(char* text) {
    // The particular exchange failure is not passed on here, and text stays untouched unless a
    // card was decoded.
    if (Run("C63") != 0)
        return kTesUnexpected;
    switch (ReplyKind()) {
        case 'P': {
            // Holds more than the whole reply buffer, so ReplyData never cuts the digits before
            // decoding.
            char digits[sizeof m_szResponse + 1];
            if (ReplyData(digits, sizeof digits) != 0)
                return kTesShortFrame;
            const char* card = CTransCodeTessario::Instance()->Decoding(digits);
            if (!card)
                return kTesUnexpected;  // more digits than a card record has, or not digits at all
            std::strcpy(text, card);
            return 0;
        }
        case 'N':
            return TestRetour();
        default:
            return kTesNotPOrN;
    }
}

int CCardReaderTes::WriteCommande(const char* text) {
    // The protocol is 0 until an initialisation reply sets it, so a write before that is refused
    // without using the line.
    if (m_iProtocol != 2)
        return kTesWriteRefused;
    const char* digits = CTransCodeTessario::Instance()->Encoding(text);
    if (!digits)
        return kTesUnexpected;  // longer than a card record, or a character a card cannot hold
    char command[3 + CTransCodeTessario::kMaxDigits + 1];
    std::snprintf(command, sizeof command, "C73%.104s", digits);
    int r = Run(command);
    if (r != 0)
        return r;
    return ReplyKind() == 'N' ? TestRetour() : 0;
}

int CCardReaderTes::PositionCommand(const char* text, int neither) {
    int r = Run(text);
    if (r != 0)
        return r;
    switch (ReplyKind()) {
        case 'P':
            return ReturnPosition();
        case 'N':
            return TestRetour();
        default:
            return neither;
    }
}

int CCardReaderTes::PlainCommand(const char* text) {
    int r = Run(text);
    if (r != 0)
        return r;
    return ReplyKind() == 'N' ? TestRetour() : 0;
}

int CCardReaderTes::EjectCommande(unsigned char side) {
    // Any nonzero side captures the card instead of ejecting it.
    if (side != 0)
        return CaptureCard();
    return PositionCommand("C30", kTesUnexpected);
}

int CCardReaderTes::StatusCommande() {
    int r = Run("C10");
    if (r != 0)
        return r;
    switch (ReplyKind()) {
        case 'P':
            return ReturnPosition();
        case 'N':
            // Reply codes are negated here, unlike in the other commands: code 2 becomes -2, while
            // positions stay positive.
            return -TestRetour();
        default:
            return 0;
    }
}

int CCardReaderTes::WaitCard() {
    // Sends the same command as Enable, but reports a failed exchange, or a reply neither 'P' nor
    // 'N', as kTesUnexpected.
    if (Run("C:0") != 0)
        return kTesUnexpected;
    switch (ReplyKind()) {
        case 'P':
            return ReturnPosition();
        case 'N':
            return TestRetour();
        default:
            return kTesUnexpected;
    }
}

int CCardReaderTes::CaptureCard() {
    return PositionCommand("C31", kTesUnexpected);
}
int CCardReaderTes::WaitTillCardRemoved() {
    // One exchange without a loop: it returns the position at this moment, or 0 for a reply
    // neither 'P' nor 'N'.
    return PositionCommand("C11", 0);
}
int CCardReaderTes::CardPosition() {
    return PositionCommand("C3032", kTesUnexpected);
}
int CCardReaderTes::Enable() {
    return PositionCommand("C:0", 0);
}
int CCardReaderTes::EnableWrite() {
    return PlainCommand("C:4");
}
int CCardReaderTes::Disable() {
    return PlainCommand("C:1");
}
int CCardReaderTes::ClearMemory() {
    return PlainCommand("C66");
}

int CCardReaderTes::CloseConnection() {
    m_Serial.Close();
    return 0;
}

char* CCardReaderTes::CommandDirect(char c1, char c2, const char* data) {
    std::memset(m_szResponse, 0, sizeof m_szResponse);
    char command[4 + kMaxDirectData + 1];
    if (data)
        std::snprintf(command, sizeof command, "C%c%c%.104s", c1, c2, data);
    else
        std::snprintf(command, sizeof command, "C%c%c", c1, c2);
    Run(command);
    // The caller gets the reader's own buffer, framing included, which the next command
    // overwrites. The result of Run is dropped, so callers judge by the reply.
    return m_szResponse;
}

int CCardReaderTes::GetVersionCommande(char* text) {
    CommandDirect('<', '0', nullptr);
    switch (ReplyKind()) {
        case 'P':
            // The caller's text must have room for 100 bytes, terminator included.
            return ReplyData(text, kReplyRoom);
        case 'N':
            std::strcpy(text, "UNKNOWN VERSION");
            return 0;
        // Without a 'P' or 'N' reply the result is still 0 and text is left as it was, so the
        // caller should preset it.
        default:
            return 0;
    }
}

int CCardReaderTes::GetProtocol(char* text) {
    CommandDirect('?', '0', nullptr);
    // Here an 'N' reply also leaves text unchanged and returns 0.
    if (ReplyKind() == 'P')
        return ReplyData(text, kReplyRoom);
    return 0;
}
