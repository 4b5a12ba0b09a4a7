// The two sides of a serial line: the host's UART and whatever is plugged into it.
//
// A peer (a card-reader emulator, a scripted test peer, a host tty) sees the line as
// bytes with error flags and modem lines in both directions. Each byte carries the line
// settings of its sender; a receiver whose own settings differ takes it as a framing or
// parity error, as real hardware would.
#pragma once

#include <cstdint>

#include "clock.h"

namespace machine {

class Machine;

// Errors a byte can carry on the wire.
inline constexpr std::uint8_t kLineParityError = 0x01;
inline constexpr std::uint8_t kLineFramingError = 0x02;
inline constexpr std::uint8_t kLineBreak = 0x04;

struct LineSettings {
    std::uint32_t baud = 9600;
    int dataBits = 8;   // 5..8
    char parity = 'N';  // 'N', 'E', 'O', 'M' (mark), 'S' (space)
    int stopBits = 1;   // 1 or 2

    // Time one character takes on the wire: start bit, data, parity, stop bits.
    Micros ByteMicros() const;
    bool SameFraming(const LineSettings& other) const {
        return baud == other.baud && dataBits == other.dataBits && parity == other.parity;
    }
    bool operator==(const LineSettings&) const = default;
};

// Modem status inputs of the UART (driven by the peer).
struct ModemInputs {
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    bool dcd = false;
};

// What a peer sees of the UART it is connected to.
class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // Puts a byte on the wire towards the host; it arrives one character time after the
    // previous one has finished.
    virtual void Transmit(std::uint8_t byte, const LineSettings& settings,
                          std::uint8_t errors = 0) = 0;
    virtual void SetModemInputs(const ModemInputs& lines) = 0;
    // The UART's present settings (what the host programmed).
    virtual LineSettings HostSettings() const = 0;
    virtual Machine& Owner() = 0;
};

// The far side of a serial line.
class SerialPeer {
  public:
    virtual ~SerialPeer() = default;
    // Called when plugged in (line) and when unplugged (nullptr).
    virtual void Connect(SerialLine* line) = 0;
    // A byte from the host, complete on the wire.
    virtual void Receive(std::uint8_t byte, const LineSettings& settings, std::uint8_t errors) = 0;
    // The host changed DTR or RTS.
    virtual void ModemOutputs(bool /*dtr*/, bool /*rts*/) {}
    // The host reprogrammed its UART (speed or format).
    virtual void HostSettingsChanged(const LineSettings& /*settings*/) {}
};

}  // namespace machine
