/*
 * Models the UART as register state plus timed events on the machine clock. A byte the program
 * writes goes from the holding register to the shift register and, one character time later, to
 * the peer or, in loop mode, back into the receiver. A byte from the peer is queued on the wire by
 * Transmit and lands in the receive register through Arrive. Identification derives the pending
 * interrupt from the status, enable and threPending_ bits, and UpdateInterrupt turns it into the
 * IRQ line, so code that changes those bits has to call it afterwards.
 */
#include "uart8250.h"

#include <algorithm>

#include "uart8250_regs.h"

namespace machine {

using namespace uart8250;

namespace {
// The data bits of a character in the word length the line control register sets.
std::uint8_t DataMask(std::uint8_t lcr) {
    // The register field chooses 5 to 8 data bits: value 2 gives 7 bits and the mask 0x7F.
    return static_cast<std::uint8_t>((1u << (5 + (lcr & kLcrWordLength))) - 1);
}
}  // namespace

Micros LineSettings::ByteMicros() const {
    // The leading 1 is the start bit. At 9600 baud with 7 data bits, even parity and one stop bit
    // this makes 10 bits, or 1041.67 microseconds, rounded to 1042.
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
    // Cleared before Connect, so lines the new peer raises from inside Connect are kept.
    inputs_ = {};
    if (peer_) {
        peer_->Connect(this);
        peer_->HostSettingsChanged(HostSettings());
        peer_->ModemOutputs(mcr_ & kMcrDtr, mcr_ & kMcrRts);
    }
    SetMsrInputs(peer_ ? inputs_ : ModemInputs{});
    return peer_.get();
}

LineSettings Uart8250::HostSettings() const {
    LineSettings s;
    // Divisor 0 divides by 65536; adding 1 keeps the integer result from reaching 0.
    s.baud = divisor_ ? kClock / divisor_ : kClock / 65536 + 1;
    s.dataBits = 5 + (lcr_ & kLcrWordLength);
    s.stopBits = (lcr_ & kLcrTwoStopBits) ? 2 : 1;
    if (!(lcr_ & kLcrParity))
        s.parity = 'N';
    else if (lcr_ & kLcrStickParity)
        s.parity = (lcr_ & kLcrEvenParity) ? 'S' : 'M';
    else
        s.parity = (lcr_ & kLcrEvenParity) ? 'E' : 'O';
    return s;
}

std::uint8_t Uart8250::Identification() const {
    // The order of the tests is the priority: with both enabled, an unread line error hides a
    // waiting character until the line status is read.
    if ((ier_ & kIerLineStatus) && (lsr_ & kLsrErrors))
        return kIirLineStatus;
    if ((ier_ & kIerReceive) && (lsr_ & kLsrDataReady))
        return kIirReceive;
    if ((ier_ & kIerTransmit) && threPending_)
        return kIirTransmit;
    if ((ier_ & kIerModemStatus) && (msr_ & kMsrDeltas))
        return kIirModemStatus;
    return kIirNone;
}

std::uint8_t Uart8250::Read(std::uint16_t port) {
    unsigned offset = (port - base_) & 7;
    bool dlab = lcr_ & kLcrDlab;
    switch (offset) {
        case kRbr: {
            if (dlab)
                return divisor_ & 0xFF;
            std::uint8_t v = rbr_;
            lsr_ &= ~kLsrDataReady;
            UpdateInterrupt();
            return v;
        }
        case kIer:
            return dlab ? divisor_ >> 8 : ier_;
        case kIir: {
            std::uint8_t iir = Identification();
            // Only a reported transmitter interrupt is cleared; if a higher cause was returned,
            // threPending_ stays for a later read.
            if (iir == kIirTransmit) {
                threPending_ = false;  // reading the identification clears it
                UpdateInterrupt();
            }
            return iir;
        }
        case kLcr:
            return lcr_;
        case kMcr:
            return mcr_;
        case kLsr: {
            std::uint8_t v = lsr_;
            lsr_ &= ~kLsrErrors;
            UpdateInterrupt();
            return v;
        }
        case kMsr: {
            std::uint8_t v = msr_;
            msr_ &= kMsrLines;
            UpdateInterrupt();
            return v;
        }
        default:
            return scr_;
    }
}

void Uart8250::Write(std::uint16_t port, std::uint8_t value) {
    unsigned offset = (port - base_) & 7;
    bool dlab = lcr_ & kLcrDlab;
    switch (offset) {
        case kThr:
            if (dlab) {
                // Each half takes effect at once, so the peer can be told of an intermediate speed
                // between the two writes.
                divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
                NotifySettings();
                return;
            }
            thr_ = value & DataMask(lcr_);
            thrFull_ = true;
            threPending_ = false;
            lsr_ &= ~(kLsrThre | kLsrTemt);
            // With an idle shift register the character moves on at once and kLsrThre comes back,
            // so a second one can be written behind it; a further write before that one moves
            // replaces it.
            if (!tsrBusy_)
                StartTransmit();
            UpdateInterrupt();
            return;
        case kIer:
            if (dlab) {
                divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
                NotifySettings();
                return;
            }
            // Enabling the transmitter interrupt while the holding register is empty
            // raises it at once.
            if ((value & kIerTransmit) && !(ier_ & kIerTransmit) && (lsr_ & kLsrThre))
                threPending_ = true;
            ier_ = value & ~kIerUnused;
            UpdateInterrupt();
            return;
        case kFcr:
            return;  // FIFO control: the 8250 has none
        case kLcr: {
            std::uint8_t old = lcr_;
            lcr_ = value;
            // Opening or closing access to the divisor is no change of the line settings.
            if ((old & ~kLcrDlab) != (value & ~kLcrDlab))
                NotifySettings();
            return;
        }
        case kMcr: {
            std::uint8_t old = mcr_;
            mcr_ = value & ~kMcrUnused;
            if (peer_ && ((old ^ mcr_) & (kMcrDtr | kMcrRts)) && !(mcr_ & kMcrLoop))
                peer_->ModemOutputs(mcr_ & kMcrDtr, mcr_ & kMcrRts);
            // Recomputed from the peer's stored lines because this write may have switched loop
            // mode, and with it the source of the inputs.
            SetMsrInputs(inputs_);
            UpdateInterrupt();
            return;
        }
        case kLsr:
        case kMsr:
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
    lsr_ |= kLsrThre;
    lsr_ &= ~kLsrTemt;
    if (ier_ & kIerTransmit)
        threPending_ = true;
    // The duration is fixed here, while the settings handed to the peer are read when the
    // character ends.
    txEvent_ = machine_.After(HostSettings().ByteMicros(), [this] { TransmitDone(); });
}

void Uart8250::TransmitDone() {
    txEvent_ = 0;
    // Copied before StartTransmit, which loads tsr_ with the next character.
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
    // Characters queue behind each other: two sent at time 0, taking 1042 microseconds each,
    // arrive at 1042 and 2084.
    Micros start = std::max(machine_.Now(), wireFreeAt_);
    wireFreeAt_ = start + settings.ByteMicros();
    LineSettings sent = settings;
    machine_.At(wireFreeAt_, [this, byte, sent, errors] {
        if (mcr_ & kMcrLoop)
            return;  // the receiver listens to its own transmitter
        std::uint8_t e = errors;
        // Compared on arrival, against the settings the program has by then; a difference in stop
        // bits alone raises no error.
        LineSettings mine = HostSettings();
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
    rbr_ = byte & DataMask(lcr_);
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
    // Stored even in loop mode, so that the peer's lines show again when it ends.
    inputs_ = lines;
    SetMsrInputs(lines);
    UpdateInterrupt();
}

void Uart8250::SetMsrInputs(const ModemInputs& in) {
    ModemInputs seen = in;
    if (mcr_ & kMcrLoop) {  // the modem control outputs come back on the inputs
        seen.cts = mcr_ & kMcrRts;
        seen.dsr = mcr_ & kMcrDtr;
        seen.ri = mcr_ & kMcrOut1;
        seen.dcd = mcr_ & kMcrOut2;
    }
    std::uint8_t now =
        static_cast<std::uint8_t>((seen.cts ? kMsrCts : 0) | (seen.dsr ? kMsrDsr : 0) |
                                  (seen.ri ? kMsrRi : 0) | (seen.dcd ? kMsrDcd : 0));
    std::uint8_t old = msr_ & kMsrLines;
    // Change bits accumulate until the modem status is read: a CTS that rises and falls again
    // leaves its line bit clear but kMsrDeltaCts set.
    std::uint8_t delta = msr_ & kMsrDeltas;
    if ((old ^ now) & kMsrCts)
        delta |= kMsrDeltaCts;
    if ((old ^ now) & kMsrDsr)
        delta |= kMsrDeltaDsr;
    if ((old & kMsrRi) && !(now & kMsrRi))
        delta |= kMsrRingEnded;
    if ((old ^ now) & kMsrDcd)
        delta |= kMsrDeltaDcd;
    msr_ = now | delta;
}

void Uart8250::UpdateInterrupt() {
    // Recomputed from the registers on each call, so clearing one cause keeps the line up while
    // another is pending.
    bool pending = Identification() != kIirNone;
    bool line = pending && (mcr_ & kMcrOut2) && !(mcr_ & kMcrLoop);
    machine_.SetIrq(irq_, line);
}

}  // namespace machine
