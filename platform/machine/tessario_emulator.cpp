/*
 * Plays the reader's end of a serial line: bytes go through a small state machine into frames,
 * each frame is answered with a control character, and the reply text waits until the host sends
 * ENQ. Execute works on the card slots and builds that reply when a frame is acknowledged, so
 * asking again repeats the text without repeating the action. Queued answers and standing faults
 * can replace the normal answer at each stage. Everything sent goes out later through events on
 * the line owner's clock.
 */
#include "tessario_emulator.h"

#include <cctype>

#include "machine.h"

namespace machine {

namespace {
constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, DLE = 0x10, NAK = 0x15;
}

const LineSettings& TessarioReaderEmulator::Settings() {
    static const LineSettings kSettings{9600, 7, 'E', 1};
    return kSettings;
}

// XOR of the text and the closing ETX; the STX is left out. For "C10" that is 0x43 ^ 0x31 ^ 0x30 ^
// 0x03 = 0x41.
std::uint8_t TessarioReaderEmulator::Bcc(const std::string& text) {
    std::uint8_t bcc = 0;
    for (char c : text)
        bcc ^= static_cast<std::uint8_t>(c);
    return bcc ^ ETX;
}

TessarioReaderEmulator::TessarioReaderEmulator(CardSlots slots, TessarioOptions options)
    : slots_(std::move(slots)), options_(std::move(options)) {}

TessarioReaderEmulator::~TessarioReaderEmulator() {
    StopGarbage();
}

void TessarioReaderEmulator::Connect(SerialLine* line) {
    // Must come before line_ changes, because the garbage event can only be cancelled on the owner
    // of the line it was started on.
    StopGarbage();
    line_ = line;
    if (line_)
        line_->SetModemInputs({powered_, powered_, false, powered_});
}

void TessarioReaderEmulator::SetPowered(bool on) {
    powered_ = on;
    if (line_)
        line_->SetModemInputs({on, on, false, on});
}

void TessarioReaderEmulator::QueueFrameAnswers(std::initializer_list<FrameAnswer> answers) {
    frameAnswers_.insert(frameAnswers_.end(), answers);
}
void TessarioReaderEmulator::QueueReplyAnswers(std::initializer_list<ReplyAnswer> answers) {
    replyAnswers_.insert(replyAnswers_.end(), answers);
}
void TessarioReaderEmulator::QueueCancelAnswers(std::initializer_list<CancelAnswer> answers) {
    cancelAnswers_.insert(cancelAnswers_.end(), answers);
}

void TessarioReaderEmulator::Receive(std::uint8_t byte, const LineSettings& settings,
                                     std::uint8_t errors) {
    if (!powered_ || !line_)
        return;
    // A byte sent with other framing than the reader's counts as noise, just like one with line
    // errors.
    bool noise = errors || !settings.SameFraming(Settings());
    char c = static_cast<char>(byte & 0x7F);
    switch (rx_) {
        case Rx::Idle:
            if (noise) {
                dle_ = false;
                return;
            }
            if (c == STX) {
                StopGarbage();
                rx_ = Rx::Text;
                text_.clear();
                damaged_ = false;
            } else if (c == ENQ) {
                OnEnq();
            } else if (c == EOT && dle_) {
                OnDleEot();
            }
            // Remembers only the byte just before, so a cancel is recognised only when EOT follows
            // DLE directly.
            dle_ = c == DLE;
            return;
        case Rx::Text:
            // Noise inside a frame does not end it: the frame is taken in up to its BCC and then
            // answered with NAK.
            damaged_ |= noise;
            if (c == ETX && !noise)
                rx_ = Rx::Bcc;
            else if (c == STX && !noise)
                text_.clear();
            else if (text_.size() < 200)
                text_ += c;
            return;
        case Rx::Bcc:
            // The byte after ETX is the check byte whatever its value, so a BCC equal to STX or
            // ENQ starts nothing.
            rx_ = Rx::Idle;
            if (noise || damaged_ || static_cast<std::uint8_t>(c) != Bcc(text_)) {
                ++counts_.badFrames;
                Send(std::string(1, NAK), options_.ackDelay);
                return;
            }
            OnFrame(text_);
            return;
    }
}

void TessarioReaderEmulator::OnFrame(const std::string& text) {
    ++counts_.frames;
    // Trimming to the newest kKeptCommands only at twice that number keeps the list bounded
    // without shifting it on every frame.
    if (commands_.size() >= 2 * kKeptCommands) {
        commands_.erase(commands_.begin(), commands_.end() - kKeptCommands);
    }
    commands_.push_back(text);
    FrameAnswer answer = FrameAnswer::Ack;
    // A queued answer is used up by one frame and goes before the standing fault, which applies to
    // every frame once the queue is empty.
    if (!frameAnswers_.empty()) {
        answer = frameAnswers_.front();
        frameAnswers_.pop_front();
    } else if (frameFault_) {
        answer = *frameFault_;
    }
    switch (answer) {
        case FrameAnswer::Ack:
            // Only an acknowledged frame is carried out. After any other answer reply_ keeps the
            // earlier text, and the next ENQ gets that.
            reply_ = Execute(text);
            Send(std::string(1, ACK), options_.ackDelay);
            break;
        case FrameAnswer::Nak:
            Send(std::string(1, NAK), options_.ackDelay);
            break;
        case FrameAnswer::Silence:
            break;
        case FrameAnswer::Garbage:
            StartGarbage();
            break;
        case FrameAnswer::DleEot:
            Send(std::string{DLE, EOT}, options_.ackDelay);
            break;
    }
}

void TessarioReaderEmulator::OnEnq() {
    ++counts_.enqs;
    ReplyAnswer answer = ReplyAnswer::Good;
    if (!replyAnswers_.empty()) {
        answer = replyAnswers_.front();
        replyAnswers_.pop_front();
    } else if (replyFault_) {
        answer = *replyFault_;
    }
    SendReply(answer);
}

void TessarioReaderEmulator::OnDleEot() {
    ++counts_.dleEots;
    CancelAnswer answer = CancelAnswer::DleEot;
    if (!cancelAnswers_.empty()) {
        answer = cancelAnswers_.front();
        cancelAnswers_.pop_front();
    }
    switch (answer) {
        case CancelAnswer::DleEot:
            Send(std::string{DLE, EOT}, options_.ackDelay);
            break;
        case CancelAnswer::Ack:
            Send(std::string(1, ACK), options_.ackDelay);
            break;
        case CancelAnswer::Nak:
            Send(std::string(1, NAK), options_.ackDelay);
            break;
        case CancelAnswer::Silence:
            break;
    }
}

void TessarioReaderEmulator::SendReply(ReplyAnswer how) {
    // Until a command has left a reply, ENQ is answered with a refusal.
    std::string text = reply_.empty() ? std::string("N0004") : reply_;
    switch (how) {
        case ReplyAnswer::Silence:
            return;
        case ReplyAnswer::Garbage:
            Send("?#?#?", options_.replyDelay);
            return;
        case ReplyAnswer::ZeroBcc:
            if (text.size() >= 3) {  // frame positions 2 and 3
                // Two equal characters cancel out in the XOR, so x covers the rest of the frame
                // and any pair with a ^ b == x brings the BCC to 0. "P1001" gives x = 0x52; a =
                // 0x30 then needs b = 0x62, and "P0b01" is sent. The range keeps both characters
                // printable, at the price of the command code in the reply.
                text[1] = text[2] = '0';
                std::uint8_t x = Bcc(text);  // XOR of everything else and ETX
                for (int a = 0x30; a < 0x7F; ++a) {
                    int b = a ^ x;
                    if (b >= 0x30 && b < 0x7F) {
                        text[1] = static_cast<char>(a);
                        text[2] = static_cast<char>(b);
                        break;
                    }
                }
            }
            break;
        default:
            break;
    }
    std::string frame = std::string(1, STX) + text + ETX;
    std::uint8_t bcc = Bcc(text);
    // Flipping one bit makes sure the check byte differs from the right one.
    if (how == ReplyAnswer::Damaged)
        bcc ^= 0x01;
    if (how != ReplyAnswer::NoBcc)
        frame += static_cast<char>(bcc);
    Micros delay = options_.replyDelay + (how == ReplyAnswer::Late ? options_.lateBy : 0);
    Send(frame, delay);
}

void TessarioReaderEmulator::Send(const std::string& bytes, Micros delay) {
    if (!line_)
        return;
    // The callback cannot know its event's id, which exists only once After returns, so it finds
    // its own entry by this token.
    std::uint64_t token = ++sendSeq_;
    pending_[token] = line_->Owner().After(delay, [this, token, bytes] {
        pending_.erase(token);
        // Line and power are looked at again when the delay is over: an answer due while the
        // reader is off is lost.
        if (!line_ || !powered_)
            return;
        for (char c : bytes)
            line_->Transmit(static_cast<std::uint8_t>(c), Settings());
    });
}

void TessarioReaderEmulator::CancelPending() {
    StopGarbage();
    if (line_)
        for (auto& [token, id] : pending_)
            line_->Owner().Cancel(id);
    pending_.clear();
}

void TessarioReaderEmulator::StartGarbage() {
    if (!line_)
        return;
    // Ends a run still going, so that two chains of ticks never overlap.
    StopGarbage();
    garbageUntil_ = line_->Owner().Now() + options_.garbageFor;
    garbageEvent_ = line_->Owner().After(options_.garbageGap, [this] { GarbageTick(); });
}

void TessarioReaderEmulator::GarbageTick() {
    // This event has fired, so its id must not be left for StopGarbage to cancel.
    garbageEvent_ = 0;
    if (!line_ || !powered_ || line_->Owner().Now() >= garbageUntil_)
        return;
    line_->Transmit('?', Settings());
    garbageEvent_ = line_->Owner().After(options_.garbageGap, [this] { GarbageTick(); });
}

void TessarioReaderEmulator::StopGarbage() {
    if (garbageEvent_ && line_)
        line_->Owner().Cancel(garbageEvent_);
    garbageEvent_ = 0;
}

char TessarioReaderEmulator::Position(bool pushedInOnly) {
    switch (slots_.Where()) {
        case CardSlots::Place::Inside:
            return '1';
        case CardSlots::Place::Slot:
            // The condition covers both tests before the '?': a card in the slot gives '2', unless
            // only pushed-in cards count and this one was not pushed in.
            return !pushedInOnly || slots_.InMouth() == CardSlots::Mouth::PushedIn ? '2' : '0';
        default:
            return '0';
    }
}

std::string TessarioReaderEmulator::Execute(const std::string& command) {
    // A forced reply takes the command's place: the card is neither moved, read nor written.
    if (!forcedReplies_.empty()) {
        std::string text = forcedReplies_.front();
        forcedReplies_.pop_front();
        return text;
    }
    std::string code = command.size() >= 3 ? command.substr(1, 2) : std::string("??");
    // The wait-for-card command reports a card pushed in; a card this reader ejected and
    // that still lies in its mouth is no new card.
    const bool pushedInOnly = command == "C:0";
    // The position is taken when the reply is built, so after an eject or a capture it shows where
    // the card is then. Reading "1234" from a card inside gives "P63011234".
    auto positive = [&](const std::string& data = "") {
        return "P" + code + "0" + Position(pushedInOnly) + data;
    };
    auto negative = [&](const char* why) { return "N" + code + why; };
    if (command.empty() || command[0] != 'C')
        return negative("04");
    if (command.compare(0, 3, "C02") == 0)  // initialisation
        return positive("00" + std::to_string(options_.protocol % 10));
    if (command == "C10" || command == "C11" || command == "C:0" || command == "C:1" ||
        command == "C:4" || command == "C66" || command == "C3032")
        return positive();
    // Matched whole, so "C3032" above answers with the same code 30 but does not eject.
    if (command == "C30") {
        slots_.Eject();
        return positive();
    }
    if (command == "C31") {
        slots_.Capture();
        return positive();
    }
    if (command == "C<0")
        return positive(options_.version);
    if (command == "C?0")
        return positive("PROTOCOL " + std::to_string(options_.protocol));
    if (command == "C63") {
        if (!slots_.DrawIn())
            return negative("00");
        std::optional<std::string> record = slots_.ReadInside();
        // No record, an empty one and one with a character other than a digit are told apart by
        // the ends "00", "20" and "22".
        if (!record)
            return negative("00");
        if (record->empty())
            return negative("20");
        for (char c : *record)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return negative("22");
        return positive(*record);
    }
    if (command.compare(0, 3, "C73") == 0) {
        std::string digits = command.substr(3);
        // Protocol and digits are checked before DrawIn, so a refused write leaves the card where
        // it was.
        if (options_.protocol != 2 || digits.empty())
            return negative("04");
        for (char c : digits)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return negative("04");
        if (!slots_.DrawIn() || !slots_.WriteInside(digits))
            return negative("00");
        return positive();
    }
    return negative("04");
}

}  // namespace machine
