// The ORVAN card readers' link: one 8-bit data port and an interrupt line (the ballot box has
// it at 0x3E8, the voting terminal at 0x300, both on IRQ 5).
//
// A byte the program writes to the port goes to the reader; every byte from the reader is
// latched at the port and raises the interrupt request; reading the port takes the latched
// byte and drops the request. A byte that arrives while the previous one is still unread
// replaces it (counted as an overrun). Bytes take a character time on the wire in each
// direction. The link has no status register and no flow control: pacing is left to the two
// ends (the reader echoes what it is sent and waits for the echo of what it sends).
//
// The reader plugs in as a SerialPeer, so the same emulator (or a scripted test peer) serves
// the link and a serial port.
#pragma once

#include <cstdint>
#include <memory>

#include "machine.h"
#include "serial_peer.h"

namespace machine {

class ReaderLinkPort : public IoDevice, public SerialLine {
  public:
    // Maps itself at `port` on the machine's bus.
    ReaderLinkPort(Machine& machine, std::uint16_t port, int irq);
    ~ReaderLinkPort() override;
    ReaderLinkPort(const ReaderLinkPort&) = delete;
    ReaderLinkPort& operator=(const ReaderLinkPort&) = delete;

    std::uint16_t port() const { return port_; }
    int irq() const { return irq_; }

    // Plugs a reader in (replacing any other); nullptr leaves the link empty.
    SerialPeer* Attach(std::unique_ptr<SerialPeer> peer);
    SerialPeer* peer() const { return peer_.get(); }

    std::uint8_t Read(std::uint16_t port) override;
    void Write(std::uint16_t port, std::uint8_t value) override;

    // SerialLine: the reader's side.
    void Transmit(std::uint8_t byte, const LineSettings& settings, std::uint8_t errors) override;
    void SetModemInputs(const ModemInputs&) override {}
    LineSettings HostSettings() const override { return Settings(); }
    Machine& Owner() override { return machine_; }

    // The timing of a byte on the link.
    static const LineSettings& Settings();

    // Bytes from the reader that were replaced before the program read them.
    int overruns() const { return overruns_; }
    bool requestRaised() const { return raised_; }

  private:
    void Arrive(std::uint8_t byte);

    Machine& machine_;
    std::uint16_t port_;
    int irq_;
    std::unique_ptr<SerialPeer> peer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for scheduled deliveries

    std::uint8_t latch_ = 0xFF;
    bool unread_ = false;
    bool raised_ = false;
    int overruns_ = 0;
    Micros toReaderFreeAt_ = 0;
    Micros toHostFreeAt_ = 0;
};

}  // namespace machine
