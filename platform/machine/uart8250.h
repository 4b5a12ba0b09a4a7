// A National 8250/16450 UART as fitted to the PC's COM ports (no FIFO).
//
// Registers at base+0..7: data / divisor low, interrupt enable / divisor high, interrupt
// identification (FIFO control writes are ignored), line control, modem control, line
// status, modem status, scratch. Characters take their real time on the wire (start bit,
// data bits, parity, stop bits at the programmed speed). A character arriving while the
// previous one is still unread overruns it. The interrupt output reaches the PIC only while
// OUT2 is set, as on the PC.
#pragma once

#include <cstdint>
#include <memory>

#include "machine.h"
#include "serial_peer.h"
#include "uart8250_regs.h"

namespace machine {

class Uart8250 : public SerialLine, public IoDevice {
  public:
    Uart8250(Machine& machine, std::uint16_t base, int irq);
    ~Uart8250() override;

    std::uint16_t base() const { return base_; }
    int irq() const { return irq_; }

    std::uint8_t Read(std::uint16_t port) override;
    void Write(std::uint16_t port, std::uint8_t value) override;

    // Plugs a peer in (replacing any other); nullptr leaves the port open.
    SerialPeer* Attach(std::unique_ptr<SerialPeer> peer);
    SerialPeer* peer() const { return peer_.get(); }

    // SerialLine
    void Transmit(std::uint8_t byte, const LineSettings& settings, std::uint8_t errors) override;
    void SetModemInputs(const ModemInputs& lines) override;
    LineSettings HostSettings() const override;
    Machine& Owner() override { return machine_; }

    // Register views for tests.
    std::uint8_t lsr() const { return lsr_; }
    std::uint8_t mcr() const { return mcr_; }
    std::uint16_t divisor() const { return divisor_; }

  private:
    // The interrupt pending with the highest priority, as the identification register reads
    // (kIirNone when none); what raises the interrupt line too.
    std::uint8_t Identification() const;
    void Arrive(std::uint8_t byte, std::uint8_t errors);
    void StartTransmit();
    void TransmitDone();
    void UpdateInterrupt();
    void SetMsrInputs(const ModemInputs& in);
    void NotifySettings();

    Machine& machine_;
    std::uint16_t base_;
    int irq_;
    std::unique_ptr<SerialPeer> peer_;

    std::uint8_t rbr_ = 0;
    std::uint8_t thr_ = 0;
    std::uint8_t tsr_ = 0;
    bool thrFull_ = false;
    bool tsrBusy_ = false;
    std::uint8_t ier_ = 0;
    std::uint8_t lcr_ = uart8250::kLcr8N1;
    std::uint8_t mcr_ = 0;
    std::uint8_t lsr_ = uart8250::kLsrThre | uart8250::kLsrTemt;
    std::uint8_t msr_ = 0;
    std::uint8_t scr_ = 0;
    std::uint16_t divisor_ = 12;
    bool threPending_ = false;
    ModemInputs inputs_;     // from the peer
    Micros wireFreeAt_ = 0;  // when the last character towards the host has arrived
    std::uint64_t txEvent_ = 0;
};

}  // namespace machine
