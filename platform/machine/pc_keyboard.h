// The PC keyboard behind its controller (ports 0x60 and 0x64, IRQ 1). The BIOS's INT 9
// handler takes its bytes into the key buffer (bios.h).
//
// A person (the terminal, a window) or a test script presses keys here. Each key is sent
// as the scan codes of a US keyboard (with Shift around capitals and symbols), one byte at
// a time, raising IRQ 1 for each. The BIOS keeps keys with a character code, and the
// extended keys (F1 to F10, the cursor keys) with character code 0 and their scan code. A
// key held down sends its make code again at the typematic rate until it is released.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "machine.h"

namespace machine {

class PcKeyboard : public IoDevice {
  public:
    PcKeyboard(Machine& machine, bool attached);

    bool attached() const { return attached_; }

    // A key pressed and released after `hold`.
    void PressKey(char ch, Micros hold = 50'000);
    // A key without a character (a function or cursor key) by its make code, pressed and
    // released after `hold`; `prefixed` sends the grey keys' 0xE0 prefix before each code.
    void PressCode(std::uint8_t make, bool prefixed, Micros hold = 50'000);
    // Keys one after another, `gap` apart, starting now.
    void Type(std::string_view text, Micros gap = 150'000);
    // A key held down: KeyDown, then KeyRepeat for each typematic repeat, then KeyUp.
    void KeyDown(char ch);
    void KeyRepeat(char ch);
    void KeyUp(char ch);
    // A raw byte from the keyboard.
    void SendScanCode(std::uint8_t code);

    // Scan code (set 1 make code) of a character and whether it needs Shift; 0 if none.
    static std::uint8_t ScanCodeOf(char ch, bool* shift);

    std::uint8_t Read(std::uint16_t port) override;
    void Write(std::uint16_t port, std::uint8_t value) override;

  private:
    void Feed();

    Machine& machine_;
    bool attached_;
    std::deque<std::uint8_t> pending_;  // bytes the keyboard has still to send
    std::uint8_t output_ = 0;           // the controller's output buffer (last byte)
    bool full_ = false;
    bool feeding_ = false;
    bool expectData_ = false;  // a command byte with a data byte follows
};

// The system board's port 0x61 and the timer's channel 2, which drive the speaker.
class SystemBoard : public IoDevice {
  public:
    explicit SystemBoard(Machine& machine) : machine_(machine) {}
    std::uint8_t Read(std::uint16_t port) override;
    void Write(std::uint16_t port, std::uint8_t value) override;

    // Frequency the speaker sounds at now; 0 when silent.
    int SpeakerHz() const;

    // Each change of what the speaker sounds, with the machine time it began (the last
    // 1000 are kept), for tests; and a listener (the window's sound).
    struct SpeakerEvent {
        Micros at;
        int hz;
        bool operator==(const SpeakerEvent&) const = default;
    };
    const std::vector<SpeakerEvent>& speakerEvents() const { return events_; }
    void ClearSpeakerEvents() { events_.clear(); }
    void SetSpeakerListener(std::function<void(int hz)> listener) {
        listener_ = std::move(listener);
    }

  private:
    void SpeakerChanged();

    Machine& machine_;
    std::uint8_t port61_ = 0;
    std::uint16_t divisor_ = 0;
    bool lowNext_ = true;
    std::uint8_t refresh_ = 0;
    int sounding_ = 0;
    std::vector<SpeakerEvent> events_;
    std::function<void(int hz)> listener_;
};

}  // namespace machine
