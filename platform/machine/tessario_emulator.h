// A TESSARIO magnetic-card reader on a serial line (9600 baud, 7 data bits, even parity).
//
// The reader side of the link: the host sends a command frame STX text ETX BCC (BCC = XOR of
// the text and ETX); the reader answers ACK (or NAK for a damaged frame) and carries the
// command out; the host's ENQ fetches the reply frame, which the reader sends again for every
// further ENQ; DLE EOT cancels and is answered with DLE EOT.
//
// Reply texts: 'P' (positive) or 'N' (negative), the command's two code characters, then
// for a positive reply '0' and the card position ('0' no card, '1' inside, '2' in the
// mouth) followed by the data, for a negative reply the two code characters of the
// condition:
//   "00" no card            "04" command refused (unknown, malformed, writing not allowed)
//   "20" blank card         "22" card unreadable (not a digit text)
// The initialisation command answers with the protocol level at text position 8 ('2': the
// reader can write cards); "C<0" gives the version text, "C?0" the protocol text.
//
// The card is kept by CardSlots; the reader stores on it the digit text it is given, and
// nothing in here knows what the digits mean. A card it ejected lies in its mouth until it is
// taken: the position answers show it there, but the wait-for-card command "C:0" does not
// count it as a card, and reading, writing or capturing leave it alone (as for no card).
//
// Faults for tests are explicit: queues of answers used in order (then the normal answer),
// or a standing fault. The host cannot tell an injected fault from a real one.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "card_slots.h"
#include "serial_peer.h"

namespace machine {

struct TessarioOptions {
    int protocol = 2;  // protocol level reported at initialisation; 2: the reader writes
    std::string version = "TESSARIO EMULATOR 1.0";
    Micros ackDelay = 2'000;     // end of a frame -> ACK
    Micros replyDelay = 10'000;  // ENQ -> reply frame (card motion included)
    Micros lateBy = 4'000'000;   // extra delay of a late reply
    Micros garbageGap = 20'000;  // between noise bytes
    Micros garbageFor = 1'500'000;
};

// The reader's answer to a command frame.
enum class FrameAnswer { Ack, Nak, Silence, Garbage, DleEot };
// The reader's answer to an ENQ.
enum class ReplyAnswer {
    Good,
    Damaged,  // wrong BCC
    NoBcc,    // the frame ends at ETX
    Silence,
    Garbage,  // bytes without a frame
    Late,     // the good reply, after lateBy
    ZeroBcc,  // the good reply, its two free characters chosen so that the BCC is 0
};
// The reader's answer to DLE EOT.
enum class CancelAnswer { DleEot, Ack, Nak, Silence };

class TessarioReaderEmulator : public SerialPeer {
  public:
    explicit TessarioReaderEmulator(CardSlots slots, TessarioOptions options = {});
    ~TessarioReaderEmulator() override;

    CardSlots& slots() { return slots_; }
    TessarioOptions& options() { return options_; }

    // ---- Fault injection
    void QueueFrameAnswers(std::initializer_list<FrameAnswer> answers);
    void QueueReplyAnswers(std::initializer_list<ReplyAnswer> answers);
    void QueueCancelAnswers(std::initializer_list<CancelAnswer> answers);
    // Standing faults, used when the queue is empty (nullopt: the normal answer).
    void SetFrameFault(std::optional<FrameAnswer> answer) { frameFault_ = answer; }
    void SetReplyFault(std::optional<ReplyAnswer> answer) { replyFault_ = answer; }
    // The reply text (between STX and ETX) of the next command carried out, in place of
    // the reader's own.
    void QueueReplyText(std::string text) { forcedReplies_.push_back(std::move(text)); }
    // A reader without power: modem lines down, nothing answered.
    void SetPowered(bool on);

    // ---- What the host sent
    struct Counts {
        int frames = 0;     // good command frames
        int badFrames = 0;  // frames with a wrong BCC or a line error
        int enqs = 0;
        int dleEots = 0;
    };
    const Counts& counts() const { return counts_; }
    // The command frames' texts, oldest first: the last kKeptCommands at least (a reader
    // polled all day must not keep every poll).
    static constexpr std::size_t kKeptCommands = 4096;
    const std::vector<std::string>& commands() const { return commands_; }
    void ResetCounts() {
        counts_ = {};
        commands_.clear();
    }

    // ---- Serial peer
    void Connect(SerialLine* line) override;
    void Receive(std::uint8_t byte, const LineSettings& settings, std::uint8_t errors) override;

    static const LineSettings& Settings();
    // BCC of a text: XOR of its bytes and ETX.
    static std::uint8_t Bcc(const std::string& text);

  private:
    void OnFrame(const std::string& text);
    void OnEnq();
    void OnDleEot();
    std::string Execute(const std::string& command);
    void Send(const std::string& bytes, Micros delay);
    void SendReply(ReplyAnswer how);
    void CancelPending();
    void StartGarbage();
    void GarbageTick();
    void StopGarbage();
    // The card's position: '0' none, '1' inside, '2' in the mouth (with pushedInOnly, only a
    // card pushed in, not the one this reader ejected).
    char Position(bool pushedInOnly);

    CardSlots slots_;
    TessarioOptions options_;
    SerialLine* line_ = nullptr;
    bool powered_ = true;

    enum class Rx { Idle, Text, Bcc } rx_ = Rx::Idle;
    std::string text_;
    bool damaged_ = false;
    bool dle_ = false;

    std::string reply_;  // the reply text of the last command carried out
    std::deque<FrameAnswer> frameAnswers_;
    std::deque<ReplyAnswer> replyAnswers_;
    std::deque<CancelAnswer> cancelAnswers_;
    std::optional<FrameAnswer> frameFault_;
    std::optional<ReplyAnswer> replyFault_;
    std::deque<std::string> forcedReplies_;
    std::uint64_t garbageEvent_ = 0;
    std::uint64_t sendSeq_ = 0;
    std::map<std::uint64_t, std::uint64_t> pending_;  // replies on their way: token -> event
    Micros garbageUntil_ = 0;

    Counts counts_;
    std::vector<std::string> commands_;
};

}  // namespace machine
