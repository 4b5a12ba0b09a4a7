/*
 * Emulates the UART's registers and the timing of characters in both directions. Outgoing, a data
 * write fills thr_, StartTransmit moves it to tsr_ and schedules TransmitDone, which hands the
 * byte to the peer or, in loopback, to Arrive. Incoming, the peer calls Transmit, which queues the
 * byte behind earlier ones on the wire until Arrive puts it in rbr_. UpdateInterrupt derives the
 * interrupt level from the enable, status and modem control registers and threPending_, so a
 * change to these reaches the PIC only when it is called.
 */
#include "uart8250.h"

#include <algorithm>

namespace machine {

namespace {
constexpr std::uint8_t kLsrDataReady = 0x01;
constexpr std::uint8_t kLsrOverrun = 0x02;
constexpr std::uint8_t kLsrParity = 0x04;
constexpr std::uint8_t kLsrFraming = 0x08;
constexpr std::uint8_t kLsrBreak = 0x10;
constexpr std::uint8_t kLsrThre = 0x20;
constexpr std::uint8_t kLsrTemt = 0x40;
constexpr std::uint8_t kLsrErrors = kLsrOverrun | kLsrParity | kLsrFraming | kLsrBreak;
constexpr std::uint8_t kMcrLoop = 0x10;
constexpr std::uint8_t kMcrOut2 = 0x08;
}  // namespace

// Rounds to the nearest microsecond: 8N1 at 9600 baud is 10 bits, (10000000 + 4800) / 9600 = 1042.
// A zero baud counts as 1 to avoid dividing by zero.
Micros LineSettings::ByteMicros() const {
    int bits = 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits;
    std::uint32_t b = baud ? baud : 1;
    return (Micros{static_cast<unsigned>(bits)} * 1'000'000 + b / 2) / b;
}

Uart8250::Uart8250(Machine& machine, std::uint16_t base, int irq)
    : machine_(machine), base_(base), irq_(irq) {}

Uart8250::~Uart8250() {
    if (txEvent_)
        machine_.Cancel(txEvent_);
    if (peer_)
        peer_->Connect(nullptr);
}

SerialPeer* Uart8250::Attach(std::unique_ptr<SerialPeer> peer) {
    if (peer_)
        peer_->Connect(nullptr);
    peer_ = std::move(peer);
    // Cleared before Connect, so the old peer's lines are gone while anything the new peer sets
    // from within Connect is kept for SetMsrInputs below.
    inputs_ = {};
    if (peer_) {
        peer_->Connect(this);
        peer_->HostSettingsChanged(HostSettings());
        peer_->ModemOutputs(mcr_ & 1, mcr_ & 2);
    }
    SetMsrInputs(peer_ ? inputs_ : ModemInputs{});
    return peer_.get();
}

LineSettings Uart8250::HostSettings() const {
    LineSettings s;
    // Divisor 12 gives 9600. Zero counts as 65536, whose rate of about 1.76 is rounded up to 2.
    s.baud = divisor_ ? 115200 / divisor_ : 115200 / 65536 + 1;
    s.dataBits = 5 + (lcr_ & 3);
    s.stopBits = (lcr_ & 4) ? 2 : 1;
    if (!(lcr_ & 0x08))
        s.parity = 'N';
    else if (lcr_ & 0x20)
        s.parity = (lcr_ & 0x10) ? 'S' : 'M';
    else
        s.parity = (lcr_ & 0x10) ? 'E' : 'O';
    return s;
}

std::uint8_t Uart8250::Read(std::uint16_t port) {
    int offset = (port - base_) & 7;
    bool dlab = lcr_ & 0x80;
    switch (offset) {
        case 0: {
            if (dlab)
                return divisor_ & 0xFF;
            std::uint8_t v = rbr_;
            lsr_ &= ~kLsrDataReady;
            UpdateInterrupt();
            return v;
        }
        case 1:
            return dlab ? divisor_ >> 8 : ier_;
        case 2: {
            // Bit 0 set means nothing is pending. The tests run in priority order, so an error
            // together with unread data reports 0x06 first, and 0x04 once the line status has been
            // read.
            std::uint8_t iir = 0x01;
            if ((ier_ & 0x04) && (lsr_ & kLsrErrors))
                iir = 0x06;
            else if ((ier_ & 0x01) && (lsr_ & kLsrDataReady))
                iir = 0x04;
            else if ((ier_ & 0x02) && threPending_)
                iir = 0x02;
            else if ((ier_ & 0x08) && (msr_ & 0x0F))
                iir = 0x00;
            // Cleared only when it is the source reported; if received data hides it, the
            // transmitter interrupt stays pending for a later read.
            if (iir == 0x02) {
                threPending_ = false;  // reading the identification clears it
                UpdateInterrupt();
            }
            return iir;
        }
        case 3:
            return lcr_;
        case 4:
            return mcr_;
        case 5: {
            std::uint8_t v = lsr_;
            lsr_ &= ~kLsrErrors;
            UpdateInterrupt();
            return v;
        }
        case 6: {
            std::uint8_t v = msr_;
            msr_ &= 0xF0;
            UpdateInterrupt();
            return v;
        }
        default:
            return scr_;
    }
}

void Uart8250::Write(std::uint16_t port, std::uint8_t value) {
    int offset = (port - base_) & 7;
    bool dlab = lcr_ & 0x80;
    switch (offset) {
        case 0:
            if (dlab) {
                // Each half takes effect at once, so the peer can see a rate in between: going
                // from 12 to 0x0180 low byte first reports 900 baud, then 300.
                divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
                NotifySettings();
                return;
            }
            // Keeps only the programmed data bits: with 7 bits the mask is 0x7F, so 0xC1 goes out
            // as 0x41.
            thr_ = static_cast<std::uint8_t>(value & ((1u << (5 + (lcr_ & 3))) - 1));
            thrFull_ = true;
            threPending_ = false;
            lsr_ &= ~(kLsrThre | kLsrTemt);
            // An idle shift register takes the byte immediately and THRE is set again; otherwise
            // TransmitDone picks it up.
            if (!tsrBusy_)
                StartTransmit();
            UpdateInterrupt();
            return;
        case 1:
            if (dlab) {
                divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
                NotifySettings();
                return;
            }
            // Enabling the transmitter interrupt while the holding register is empty
            // raises it at once.
            if ((value & 0x02) && !(ier_ & 0x02) && (lsr_ & kLsrThre))
                threPending_ = true;
            ier_ = value & 0x0F;
            UpdateInterrupt();
            return;
        case 2:
            return;  // FIFO control: the 8250 has none
        case 3: {
            std::uint8_t old = lcr_;
            lcr_ = value;
            // Toggling the divisor latch bit alone leaves the line format as it was, so the peer
            // is not told.
            if ((old & 0x7F) != (value & 0x7F))
                NotifySettings();
            return;
        }
        case 4: {
            std::uint8_t old = mcr_;
            mcr_ = value & 0x1F;
            if (peer_ && ((old ^ mcr_) & 0x03) && !(mcr_ & kMcrLoop))
                peer_->ModemOutputs(mcr_ & 1, mcr_ & 2);
            // Entering or leaving loopback changes where the modem inputs come from, so they are
            // evaluated again.
            SetMsrInputs(inputs_);
            UpdateInterrupt();
            return;
        }
        case 5:
        case 6:
            return;
        default:
            scr_ = value;
            return;
    }
}

void Uart8250::NotifySettings() {
    if (peer_)
        peer_->HostSettingsChanged(HostSettings());
}

void Uart8250::StartTransmit() {
    tsr_ = thr_;
    thrFull_ = false;
    tsrBusy_ = true;
    // The holding register is free as soon as its byte moves on, so the program can queue the next
    // one while TEMT stays clear.
    lsr_ |= kLsrThre;
    lsr_ &= ~kLsrTemt;
    if (ier_ & 0x02)
        threPending_ = true;
    txEvent_ = machine_.After(HostSettings().ByteMicros(), [this] { TransmitDone(); });
}

void Uart8250::TransmitDone() {
    txEvent_ = 0;
    // Copied first, because StartTransmit below overwrites tsr_ when another character is waiting.
    std::uint8_t byte = tsr_;
    LineSettings settings = HostSettings();
    tsrBusy_ = false;
    if (thrFull_)
        StartTransmit();
    else
        lsr_ |= kLsrTemt;
    if (mcr_ & kMcrLoop)
        Arrive(byte, 0);
    else if (peer_)
        peer_->Receive(byte, settings, 0);
    UpdateInterrupt();
}

void Uart8250::Transmit(std::uint8_t byte, const LineSettings& settings, std::uint8_t errors) {
    // Characters sent in a burst line up: two sent together at 9600 8N1 on an idle wire arrive
    // after 1042 and 2084 microseconds.
    Micros start = std::max(machine_.Now(), wireFreeAt_);
    wireFreeAt_ = start + settings.ByteMicros();
    LineSettings sent = settings;
    machine_.At(wireFreeAt_, [this, byte, sent, errors] {
        if (mcr_ & kMcrLoop)
            return;  // the receiver listens to its own transmitter
        std::uint8_t e = errors;
        LineSettings mine = HostSettings();
        // Compared on arrival, with the settings the host has by then. Parity is checked only when
        // speed and data bits agree; a different stop bit count raises no error.
        if (sent.baud != mine.baud || sent.dataBits != mine.dataBits)
            e |= kLineFramingError;
        else if (sent.parity != mine.parity)
            e |= kLineParityError;
        Arrive(byte, e);
    });
}

void Uart8250::Arrive(std::uint8_t byte, std::uint8_t errors) {
    if (lsr_ & kLsrDataReady)
        lsr_ |= kLsrOverrun;  // the unread character is lost
    rbr_ = static_cast<std::uint8_t>(byte & ((1u << (5 + (lcr_ & 3))) - 1));
    lsr_ |= kLsrDataReady;
    if (errors & kLineParityError)
        lsr_ |= kLsrParity;
    if (errors & kLineFramingError)
        lsr_ |= kLsrFraming;
    if (errors & kLineBreak) {
        lsr_ |= kLsrBreak | kLsrFraming;
        rbr_ = 0;
    }
    UpdateInterrupt();
}

void Uart8250::SetModemInputs(const ModemInputs& lines) {
    // Kept even in loopback, where it is not visible, so that the peer's lines return when
    // loopback ends.
    inputs_ = lines;
    SetMsrInputs(lines);
    UpdateInterrupt();
}

void Uart8250::SetMsrInputs(const ModemInputs& in) {
    ModemInputs seen = in;
    if (mcr_ & kMcrLoop) {
        seen.cts = mcr_ & 0x02;
        seen.dsr = mcr_ & 0x01;
        seen.ri = mcr_ & 0x04;
        seen.dcd = mcr_ & 0x08;
    }
    std::uint8_t now = static_cast<std::uint8_t>((seen.cts << 4) | (seen.dsr << 5) |
                                                 (seen.ri << 6) | (seen.dcd << 7));
    std::uint8_t old = msr_ & 0xF0;
    // Changes accumulate until the modem status is read: CTS rising from 0x00 gives 0x11, and
    // falling again before a read leaves 0x01.
    std::uint8_t delta = msr_ & 0x0F;
    if ((old ^ now) & 0x10)
        delta |= 0x01;
    if ((old ^ now) & 0x20)
        delta |= 0x02;
    if ((old & 0x40) && !(now & 0x40))
        delta |= 0x04;  // trailing edge of ring
    if ((old ^ now) & 0x80)
        delta |= 0x08;
    msr_ = now | delta;
}

// Uses the same four conditions as the identification register in Read; keep the two in step, or
// an interrupt would arrive with no source reported.
void Uart8250::UpdateInterrupt() {
    bool pending = ((ier_ & 0x04) && (lsr_ & kLsrErrors)) ||
                   ((ier_ & 0x01) && (lsr_ & kLsrDataReady)) || ((ier_ & 0x02) && threPending_) ||
                   ((ier_ & 0x08) && (msr_ & 0x0F));
    bool line = pending && (mcr_ & kMcrOut2) && !(mcr_ & kMcrLoop);
    machine_.SetIrq(irq_, line);
}

}  // namespace machine
