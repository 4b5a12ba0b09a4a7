// An ORVAN magnetic-card reader, on the echo-paced reader link (the urn reader, the voting
// terminal's reader) or on a serial line (the validator, 9600 baud, 8 data bits, odd parity).
//
// Commands are a lower-case letter, optional data and a carriage return; every answer is a
// text line ended by a carriage return, and the reader sends the single byte 'a' on its own
// when a card is pushed into its mouth:
//   r          read: the card's text, or a status
//   w<data>    write the data onto the card
//   o, e       move the card out at the far side, into the box
//   x, f       give the card back to the mouth
//   s          status: "x80" no card, "x81" a card inside, "x84" a card in the mouth
//   m          unblock a jammed reader
//   t<digit>   tempo: "x00"
// Status answers: "x00" done, "x01" no card, "x02" blank card, "x03" card unreadable (a byte
// that is not printable ASCII, or more than the card holds), "x04" command refused (unknown,
// or data the card cannot hold), "x06" reader jammed (until unblocked). Moving a card with no
// card to move is done ("x00").
//
// A card the reader gave back lies in its mouth until it is taken: it is not announced, read,
// written or taken in again (CardSlots tells it from a card pushed in). A card pushed in is
// announced until the host has heard it: on the link an 'a' the host does not echo is sent
// again at the next look at the mouth, and on a serial line the reader speaks only while the
// host holds DTR on, so a card pushed in while the host's line was down is announced once it
// comes up.
//
// On the link every byte is paced by echo: the reader echoes each byte it receives and sends
// the next byte of an answer only once the host has echoed the previous one; a byte the host
// does not echo in time, or a host byte coming in while an answer goes out, ends the answer.
// On a serial line nothing is echoed, and lines of digits alone are passed over: they are for
// the LED board that shares the validator's line.
//
// The card is kept by CardSlots (the same layout as the TESSARIO reader emulator's). The
// reader looks at its mouth every `pollEvery` of machine time, so a card a person or a script
// moves there is seen in either clock mode; tests may also use InsertCard or CheckSlot.
//
// Faults for tests and a person are explicit: jams, silence, no answers, late answers, and
// raw answers queued in place of the reader's own.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card_slots.h"
#include "serial_peer.h"

namespace machine {

enum class OrvanTransport { EchoLink, Serial };

struct OrvanOptions {
    Micros echoDelay = 200;        // a byte in -> its echo out; an echo in -> the next byte out
    Micros replyDelay = 30'000;    // end of a command -> its answer (card motion included)
    Micros lateBy = 0;             // added to every answer's delay
    Micros echoTimeout = 550'000;  // link: no echo within this ends the answer
    Micros pollEvery = 250'000;    // how often the mouth is looked at
    std::size_t capacity = 125;    // characters a card holds
    LineSettings serial{9600, 8, 'O', 1};
};

class OrvanReaderEmulator : public SerialPeer {
  public:
    OrvanReaderEmulator(CardSlots slots, OrvanTransport transport, OrvanOptions options = {});
    ~OrvanReaderEmulator() override;

    CardSlots& slots() { return slots_; }
    OrvanOptions& options() { return options_; }
    OrvanTransport transport() const { return transport_; }

    // ---- A person's hand
    // Puts a card into the mouth and lets the reader notice it; returns the card's path.
    std::string InsertCard(const std::string& name, const std::string& record);
    // The reader looks at its mouth now and announces a card pushed in with 'a'.
    void CheckSlot();

    // ---- Fault injection
    // The next n reads of a card jam the reader: it answers "x06" to everything but the
    // status and the unblock command until unblocked.
    void QueueJams(int n) { jamsToCome_ += n; }
    bool jammed() const { return jammed_; }
    // A reader that hears and says nothing (no echo, no answer, no 'a').
    void SetSilent(bool on) { silent_ = on; }
    // A reader that takes commands (and echoes them on the link) but never answers.
    void SetNoReply(bool on) { noReply_ = on; }
    // Bytes sent in place of the next answer, exactly as given (add the carriage return).
    void QueueAnswer(std::string bytes) { forced_.push_back(std::move(bytes)); }

    // ---- What the host sent: the command lines without their carriage return, oldest first;
    // the last kKeptCommands at least (a reader polled all day must not keep every poll)
    static constexpr std::size_t kKeptCommands = 4096;
    const std::vector<std::string>& commands() const { return commands_; }
    void ClearCommands() { commands_.clear(); }
    // Bytes of answers that went unechoed on the link.
    int missedEchoes() const { return missedEchoes_; }

    // ---- Serial peer
    void Connect(SerialLine* line) override;
    void Receive(std::uint8_t byte, const LineSettings& settings, std::uint8_t errors) override;
    void ModemOutputs(bool dtr, bool rts) override;

  private:
    struct Out {
        std::uint8_t byte;
        bool announcement;
    };
    std::string Execute(const std::string& command);
    void Answer(std::string bytes, Micros delay);
    void Announce();
    void Queue(const std::vector<Out>& bytes, Micros delay);
    void SendNext();
    void StopSending();
    void SchedulePoll();
    const LineSettings& Settings() const;
    std::string Read();
    std::string Write(const std::string& data);

    CardSlots slots_;
    OrvanTransport transport_;
    OrvanOptions options_;
    SerialLine* line_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    std::string command_;
    bool spoilt_ = false;
    std::deque<Out> out_;  // link: bytes still to send
    bool awaitingEcho_ = false;
    Out awaited_{0, false};
    std::uint64_t echoTimer_ = 0;
    std::uint64_t sendEvent_ = 0;
    std::uint64_t pollEvent_ = 0;

    bool announced_ = false;   // the card pushed into the mouth has been heard of
    bool announcing_ = false;  // its 'a' is on its way
    bool dtr_ = false;         // serial: the host's line is up
    bool jammed_ = false;
    int jamsToCome_ = 0;
    bool silent_ = false;
    bool noReply_ = false;
    std::deque<std::string> forced_;
    std::vector<std::string> commands_;
    int missedEchoes_ = 0;
};

}  // namespace machine
