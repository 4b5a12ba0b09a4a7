// A host serial port (a tty) as the far side of an emulated COM port, so that a real card
// reader can stand in for the emulator. Speed and format follow what the program programs
// into its UART; DTR and RTS go out, CTS, DSR, RI and DCD come in. Real mode only makes
// sense with it: the reader answers in host time.
//
// The host hands over what it has received in pieces (a USB adapter or a pseudo-terminal
// gives a whole reply to one read); the bytes go on to the UART one character time apart,
// each after the one before it has arrived, as they come over the wire.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "machine.h"
#include "serial_peer.h"

namespace machine {

class HostSerialPeer : public SerialPeer, public HostInput {
  public:
    // forceLines: treat CTS and DSR as on (for cables and adapters that do not carry them).
    HostSerialPeer(Machine& machine, std::string device, bool forceLines);
    ~HostSerialPeer() override;

    bool ok() const { return fd_ >= 0; }
    const std::string& device() const { return device_; }

    void Connect(SerialLine* line) override;
    void Receive(std::uint8_t byte, const LineSettings& settings, std::uint8_t errors) override;
    void ModemOutputs(bool dtr, bool rts) override;
    void HostSettingsChanged(const LineSettings& settings) override;

    int Fd() const override { return fd_; }
    void Readable() override;

  private:
    void PollLines();
    // Puts the next received byte on the wire towards the UART.
    void Feed();

    Machine& machine_;
    std::string device_;
    bool forceLines_;
    int fd_ = -1;
    SerialLine* line_ = nullptr;
    int marker_ = 0;  // state of the parity-mark escape (0xFF 0x00 x)
    std::uint64_t linesEvent_ = 0;
    struct Received {
        std::uint8_t byte;
        std::uint8_t errors;
    };
    std::deque<Received> received_;  // read from the host, not yet on the wire
    std::uint64_t feedEvent_ = 0;
};

}  // namespace machine
