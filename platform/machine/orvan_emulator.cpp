#include "orvan_emulator.h"

#include "machine.h"

namespace machine {

namespace {

// Empty text passes, so Read and Write test for it separately.
bool Printable(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

// Empty text passes too: a bare carriage return on a serial line is passed over, while on the link
// Execute answers it with "x04".
bool Digits(const std::string& text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace

OrvanReaderEmulator::OrvanReaderEmulator(CardSlots slots, OrvanTransport transport,
                                         OrvanOptions options)
    : slots_(std::move(slots)), transport_(transport), options_(std::move(options)) {}

OrvanReaderEmulator::~OrvanReaderEmulator() {
    Connect(nullptr);
}

const LineSettings& OrvanReaderEmulator::Settings() const {
    static const LineSettings kLink{9600, 8, 'N', 1};
    return transport_ == OrvanTransport::Serial ? options_.serial : kLink;
}

void OrvanReaderEmulator::Connect(SerialLine* line) {
    if (line_) {
        StopSending();
        if (pollEvent_)
            line_->Owner().Cancel(pollEvent_);
        pollEvent_ = 0;
    }
    line_ = line;
    command_.clear();
    spoilt_ = false;
    if (!line_)
        return;
    if (transport_ == OrvanTransport::Serial)
        line_->SetModemInputs({true, true, false, true});
    SchedulePoll();
}

void OrvanReaderEmulator::SchedulePoll() {
    std::weak_ptr<int> alive = alive_;
    // Each look arms the next one, so a change to pollEvery takes effect after the look already
    // scheduled.
    pollEvent_ = line_->Owner().After(options_.pollEvery, [this, alive] {
        if (alive.expired() || !line_)
            return;
        pollEvent_ = 0;
        CheckSlot();
        SchedulePoll();
    });
}

std::string OrvanReaderEmulator::InsertCard(const std::string& name, const std::string& record) {
    std::string path = slots_.Insert(name, record);
    CheckSlot();
    return path;
}

void OrvanReaderEmulator::CheckSlot() {
    if (slots_.InMouth() != CardSlots::Mouth::PushedIn) {
        announced_ = false;
        return;
    }
    if (announced_ || announcing_ || silent_ || !line_)
        return;
    if (transport_ == OrvanTransport::Serial && !dtr_)
        return;  // nobody listens: told when the host's line comes up
    if (transport_ == OrvanTransport::EchoLink && !command_.empty())
        return;  // the host is sending: told at the next look
    Announce();
}

void OrvanReaderEmulator::Announce() {
    announcing_ = true;
    if (transport_ == OrvanTransport::EchoLink) {
        Queue({{'a', true}}, options_.echoDelay);
        return;
    }
    SerialLine* line = line_;
    std::weak_ptr<int> alive = alive_;
    line->Owner().After(options_.echoDelay, [this, alive, line] {
        if (alive.expired() || line_ != line)
            return;
        announcing_ = false;
        if (!dtr_ || silent_ || slots_.InMouth() != CardSlots::Mouth::PushedIn)
            return;
        line->Transmit('a', Settings());
        announced_ = true;
    });
}

void OrvanReaderEmulator::ModemOutputs(bool dtr, bool) {
    const bool rising = dtr && !dtr_;
    dtr_ = dtr;
    if (rising && transport_ == OrvanTransport::Serial)
        CheckSlot();
}

void OrvanReaderEmulator::Receive(std::uint8_t byte, const LineSettings& settings,
                                  std::uint8_t errors) {
    if (silent_ || !line_)
        return;
    if (transport_ == OrvanTransport::EchoLink) {
        if (awaitingEcho_ && byte == awaited_.byte) {
            awaitingEcho_ = false;
            if (awaited_.announcement) {
                announcing_ = false;
                announced_ = true;
            }
            line_->Owner().Cancel(echoTimer_);
            echoTimer_ = 0;
            std::weak_ptr<int> alive = alive_;
            sendEvent_ = line_->Owner().After(options_.echoDelay, [this, alive] {
                if (!alive.expired())
                    SendNext();
            });
            return;
        }
        // A byte from the host while an answer is due or going out: the host has moved on.
        StopSending();
        SerialLine* line = line_;
        std::weak_ptr<int> alive = alive_;
        line_->Owner().After(options_.echoDelay, [this, alive, line, byte] {
            if (!alive.expired() && line_ == line)
                line->Transmit(byte, Settings());
        });
    } else if (errors || !settings.SameFraming(Settings())) {
        spoilt_ = true;
    }
    if (byte != '\r') {
        if (command_.size() < 256)
            command_ += static_cast<char>(byte);
        else
            spoilt_ = true;
        return;
    }
    std::string command = command_;
    bool spoilt = spoilt_;
    command_.clear();
    spoilt_ = false;
    if (spoilt)
        return;
    if (transport_ == OrvanTransport::Serial && Digits(command))
        return;  // a number for the LED board
    if (commands_.size() >= 2 * kKeptCommands)
        commands_.erase(commands_.begin(), commands_.end() - kKeptCommands);
    commands_.push_back(command);
    if (noReply_)
        return;
    Answer(Execute(command), options_.replyDelay + options_.lateBy);
}

void OrvanReaderEmulator::Answer(std::string bytes, Micros delay) {
    if (!line_)
        return;
    if (transport_ == OrvanTransport::Serial) {
        SerialLine* line = line_;
        std::weak_ptr<int> alive = alive_;
        line->Owner().After(delay, [this, alive, line, bytes] {
            if (alive.expired() || line_ != line)
                return;
            for (char c : bytes)
                line->Transmit(static_cast<std::uint8_t>(c), Settings());
        });
        return;
    }
    std::vector<Out> out;
    for (char c : bytes)
        out.push_back({static_cast<std::uint8_t>(c), false});
    Queue(out, delay);
}

// Link: the bytes go out behind what is being sent, or after `delay` when the link is quiet.
void OrvanReaderEmulator::Queue(const std::vector<Out>& bytes, Micros delay) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    if (awaitingEcho_ || sendEvent_)
        return;
    std::weak_ptr<int> alive = alive_;
    sendEvent_ = line_->Owner().After(delay, [this, alive] {
        if (!alive.expired())
            SendNext();
    });
}

void OrvanReaderEmulator::SendNext() {
    sendEvent_ = 0;
    if (out_.empty() || !line_)
        return;
    Out b = out_.front();
    out_.pop_front();
    line_->Transmit(b.byte, Settings());
    awaitingEcho_ = true;
    awaited_ = b;
    std::weak_ptr<int> alive = alive_;
    echoTimer_ = line_->Owner().After(options_.echoTimeout, [this, alive] {
        if (alive.expired())
            return;
        echoTimer_ = 0;
        ++missedEchoes_;
        StopSending();
    });
}

// Drops what was still to be sent; an announcement among it was not heard and is made again.
void OrvanReaderEmulator::StopSending() {
    out_.clear();
    awaitingEcho_ = false;
    announcing_ = false;
    if (line_) {
        if (echoTimer_)
            line_->Owner().Cancel(echoTimer_);
        if (sendEvent_)
            line_->Owner().Cancel(sendEvent_);
    }
    echoTimer_ = 0;
    sendEvent_ = 0;
}

std::string OrvanReaderEmulator::Execute(const std::string& command) {
    if (!forced_.empty()) {
        std::string bytes = forced_.front();
        forced_.pop_front();
        return bytes;
    }
    char c = command.empty() ? '\0' : command[0];
    bool single = command.size() == 1;
    switch (c) {
        case 'r':
            return single ? Read() : "x04\r";
        case 'w':
            return Write(command.substr(1));
        case 'o':
        case 'e':
            if (!single)
                return "x04\r";
            if (jammed_)
                return "x06\r";
            slots_.Capture();
            return "x00\r";
        case 'x':
        case 'f':
            if (!single)
                return "x04\r";
            if (jammed_)
                return "x06\r";
            slots_.Eject();
            return "x00\r";
        case 's':
            if (!single)
                return "x04\r";
            switch (slots_.Where()) {
                case CardSlots::Place::Inside:
                    return "x81\r";
                case CardSlots::Place::Slot:
                    return "x84\r";
                default:
                    return "x80\r";
            }
        case 'm':
            if (!single)
                return "x04\r";
            jammed_ = false;
            return "x00\r";
        case 't':
            if (command.size() != 2 || command[1] < '0' || command[1] > '9')
                return "x04\r";
            return "x00\r";
        default:
            return "x04\r";
    }
}

std::string OrvanReaderEmulator::Read() {
    if (jammed_)
        return "x06\r";
    if (!slots_.DrawIn())
        return "x01\r";
    announced_ = false;
    if (jamsToCome_ > 0) {
        --jamsToCome_;
        jammed_ = true;
        return "x06\r";
    }
    std::optional<std::string> record = slots_.ReadInside();
    if (!record)
        return "x01\r";
    if (record->empty())
        return "x02\r";
    if (!Printable(*record) || record->size() > options_.capacity)
        return "x03\r";
    return *record + "\r";
}

std::string OrvanReaderEmulator::Write(const std::string& data) {
    if (jammed_)
        return "x06\r";
    if (data.empty() || data.size() > options_.capacity || !Printable(data))
        return "x04\r";
    if (!slots_.DrawIn() || !slots_.WriteInside(data))
        return "x01\r";
    announced_ = false;
    return "x00\r";
}

}  // namespace machine
