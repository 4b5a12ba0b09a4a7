// The ORVAN ballot box's own port (0x3E0): keypad, lamp, battery relay and power line.
//
// Written, the port is an output latch:
//   bits 0..2  keypad row select (row 0, 1, 2)
//   bits 3..4  lamp code (0, 8, 16, 24)
//   bit 5      battery relay on
// Read, it gives the box's inputs:
//   bits 0..3  the keypad columns of the selected rows, active low (0 = a key is down)
//   bit 4      battery fitted
//   bit 5      mains power failed
//   bits 6..7  0
//
// The keypad is a 3x4 matrix:
//            column 0  column 1  column 2  column 3
//   row 0      '1'       '4'       '7'       'O'
//   row 1      '2'       '5'       '8'       '0'
//   row 2      '3'       '6'       '9'       'N'
//
// The box has power while the mains is there, or while the relay is on with a battery fitted;
// when it loses it, the power-lost handler runs (a person's session ends there; tests look).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "machine.h"

namespace machine {

class OrvanBoxPort : public IoDevice {
  public:
    static constexpr std::uint16_t kPort = 0x3E0;
    static constexpr std::uint8_t kBatteryFitted = 0x10;
    static constexpr std::uint8_t kPowerFailed = 0x20;
    static constexpr std::uint8_t kRelay = 0x20;

    // Maps itself at `port` on the machine's bus.
    explicit OrvanBoxPort(Machine& machine, std::uint16_t port = kPort);
    ~OrvanBoxPort() override;
    OrvanBoxPort(const OrvanBoxPort&) = delete;
    OrvanBoxPort& operator=(const OrvanBoxPort&) = delete;

    // ---- The keypad: '0'..'9', 'O' and 'N' (lower case taken as upper). False for another key.
    static bool IsKey(char key);
    bool KeyDown(char key);
    bool KeyUp(char key);
    bool Held(char key) const;
    // A key pressed now and released after `hold`.
    bool PressKey(char key, Micros hold = 150'000);
    // Keys one after another, `gap` apart, each held for `hold`.
    void Type(std::string_view keys, Micros gap = 400'000, Micros hold = 150'000);

    // ---- Power
    void SetMains(bool on);
    bool mains() const { return mains_; }
    void SetBatteryFitted(bool fitted);
    bool batteryFitted() const { return battery_; }
    bool Powered() const;
    void OnPowerLost(std::function<void()> handler) { powerLost_ = std::move(handler); }

    // ---- Outputs as the latch holds them
    std::uint8_t latch() const { return latch_; }
    int lamp() const { return latch_ & 0x18; }
    bool relay() const { return latch_ & kRelay; }

    // Every byte written to the port, in order, while recording is on (tests).
    void Record(bool on) { record_ = on; }
    const std::vector<std::uint8_t>& writes() const { return writes_; }
    void ClearWrites() { writes_.clear(); }

    // Called when the lamp, the relay, the mains or the battery change (a person's panel).
    void SetObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    std::uint8_t Read(std::uint16_t port) override;
    void Write(std::uint16_t port, std::uint8_t value) override;

  private:
    static int KeyIndex(char key);  // row * 4 + column, or -1
    void PowerCheck(bool before);
    void Changed();

    Machine& machine_;
    std::uint16_t port_;
    std::uint8_t latch_ = 0;
    std::uint16_t down_ = 0;  // bit row * 4 + column
    bool mains_ = true;
    bool battery_ = true;
    bool record_ = false;
    std::vector<std::uint8_t> writes_;
    std::function<void()> powerLost_;
    std::function<void()> observer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace machine
