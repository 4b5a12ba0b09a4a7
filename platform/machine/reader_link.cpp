/*
 * Carries bytes both ways between a port and a reader, using machine events to give each byte its
 * time on the wire. Write schedules delivery to the peer; Transmit schedules Arrive, which latches
 * the byte and raises the interrupt until Read takes it. Each direction keeps its own time at
 * which the wire is free, so the two don't delay each other.
 */
#include "reader_link.h"

#include <algorithm>

namespace machine {

const LineSettings& ReaderLinkPort::Settings() {
    static const LineSettings kSettings{9600, 8, 'N', 1};
    return kSettings;
}

ReaderLinkPort::ReaderLinkPort(Machine& machine, std::uint16_t port, int irq)
    : machine_(machine), port_(port), irq_(irq) {
    machine_.Map(port_, 1, this);
}

ReaderLinkPort::~ReaderLinkPort() {
    if (peer_)
        peer_->Connect(nullptr);
    machine_.Unmap(this);
    if (raised_)
        machine_.SetIrq(irq_, false);
}

SerialPeer* ReaderLinkPort::Attach(std::unique_ptr<SerialPeer> peer) {
    if (peer_)
        peer_->Connect(nullptr);
    peer_ = std::move(peer);
    if (peer_) {
        peer_->Connect(this);
        peer_->HostSettingsChanged(Settings());
    }
    return peer_.get();
}

std::uint8_t ReaderLinkPort::Read(std::uint16_t) {
    unread_ = false;
    if (raised_) {
        raised_ = false;
        machine_.SetIrq(irq_, false);
    }
    return latch_;
}

void ReaderLinkPort::Write(std::uint16_t, std::uint8_t value) {
    Micros start = std::max(machine_.Now(), toReaderFreeAt_);
    toReaderFreeAt_ = start + Settings().ByteMicros();
    // The event may outlive this port; the weak pointer expires with alive_, so the callback can
    // tell before it touches any member.
    std::weak_ptr<int> alive = alive_;
    machine_.At(toReaderFreeAt_, [this, alive, value] {
        if (alive.expired() || !peer_)
            return;
        peer_->Receive(value, Settings(), 0);
    });
}

void ReaderLinkPort::Transmit(std::uint8_t byte, const LineSettings&, std::uint8_t) {
    // Two bytes sent at once on an idle wire arrive one and two character times later.
    Micros start = std::max(machine_.Now(), toHostFreeAt_);
    toHostFreeAt_ = start + Settings().ByteMicros();
    std::weak_ptr<int> alive = alive_;
    machine_.At(toHostFreeAt_, [this, alive, byte] {
        if (!alive.expired())
            Arrive(byte);
    });
}

void ReaderLinkPort::Arrive(std::uint8_t byte) {
    if (unread_)
        ++overruns_;
    latch_ = byte;
    unread_ = true;
    // The interrupt controller latches rising edges only, so a line left high would give no second
    // request.
    if (raised_)  // a new edge for the new byte
        machine_.SetIrq(irq_, false);
    raised_ = true;
    machine_.SetIrq(irq_, true);
}

}  // namespace machine
