// The ORVAN ballot box's serial LED board, and the tap that lets it listen on a serial line
// beside the device the line is plugged into.
//
// The board hangs on the validator reader's line and only listens to what the host sends:
// a line of decimal digits ended by a carriage return ("2\r") shows that number; every other
// line (the reader's commands) and every byte with a line error, or sent with other settings
// than the board's, is passed over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial_peer.h"

namespace machine {

class SerialLedBoard : public SerialPeer {
  public:
    // The validator's line: 9600 baud, 8 data bits, odd parity, 1 stop bit.
    explicit SerialLedBoard(LineSettings settings = {9600, 8, 'O', 1});

    // The number shown; -1 before the first.
    int value() const { return value_; }
    // Every number shown, in order.
    const std::vector<int>& values() const { return values_; }
    void ClearValues() { values_.clear(); }

    // Called when a number is shown (a person's panel).
    void SetObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    void Connect(SerialLine*) override {}
    void Receive(std::uint8_t byte, const LineSettings& settings, std::uint8_t errors) override;

  private:
    LineSettings settings_;
    std::string line_;
    bool spoilt_ = false;
    int value_ = -1;
    std::vector<int> values_;
    std::function<void()> observer_;
};

// A serial peer that passes the line to one device and lets listeners hear what the host
// sends. Only the device talks back and drives the modem lines; the listeners are shared
// with whoever watches them, so either side may go first.
class SerialTap : public SerialPeer {
  public:
    explicit SerialTap(std::unique_ptr<SerialPeer> device) : device_(std::move(device)) {}

    void AddListener(std::shared_ptr<SerialPeer> listener) {
        listeners_.push_back(std::move(listener));
    }
    SerialPeer* device() const { return device_.get(); }

    void Connect(SerialLine* line) override;
    void Receive(std::uint8_t byte, const LineSettings& settings, std::uint8_t errors) override;
    void ModemOutputs(bool dtr, bool rts) override;
    void HostSettingsChanged(const LineSettings& settings) override;

  private:
    std::unique_ptr<SerialPeer> device_;
    std::vector<std::shared_ptr<SerialPeer>> listeners_;
};

}  // namespace machine
