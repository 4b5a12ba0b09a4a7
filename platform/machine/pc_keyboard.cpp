/*
 * Emulates the keyboard with its controller, and the system board's speaker ports. Key events
 * become scan codes in pending_; Feed moves them one at a time into output_ and raises IRQ 1, and
 * a read of the data port empties output_ and starts the next transfer. Replies to keyboard
 * commands join the same queue, so they arrive in order with the keys. SystemBoard works out the
 * tone from port 0x61 and the timer divisor, and reports it only when it changes.
 */
#include "pc_keyboard.h"

#include "scan_codes.h"

namespace machine {

using namespace scan_codes;

namespace {

// Time the keyboard takes to send one byte to the controller.
constexpr Micros kByteTime = 1'000;

}  // namespace

PcKeyboard::PcKeyboard(Machine& machine, bool attached) : machine_(machine), attached_(attached) {}

// Returns 0 when no key gives the character. A newline is looked up as a carriage return, the
// character of the Enter key.
std::uint8_t PcKeyboard::ScanCodeOf(char ch, bool* shift) {
    *shift = false;
    if (ch == '\n')
        ch = '\r';
    for (const KeyCap& k : kUsKeys) {
        if (k.plain == ch)
            return k.code;
        if (k.shifted == ch) {
            *shift = true;
            return k.code;
        }
    }
    return 0;
}

void PcKeyboard::SendScanCode(std::uint8_t code) {
    if (!attached_)
        return;
    pending_.push_back(code);
    Feed();
}

void PcKeyboard::Feed() {
    // One transfer at a time: nothing moves while a byte is unread or on its way. Read calls Feed
    // again, which keeps the queue going.
    if (full_ || feeding_ || pending_.empty())
        return;
    feeding_ = true;
    machine_.After(kByteTime, [this] {
        feeding_ = false;
        if (full_ || pending_.empty())
            return;
        output_ = pending_.front();
        pending_.pop_front();
        full_ = true;
        // Lowered first so that raising it is a fresh edge for each byte.
        machine_.SetIrq(1, false);
        machine_.SetIrq(1, true);
    });
}

void PcKeyboard::KeyDown(char ch) {
    bool shift;
    std::uint8_t code = ScanCodeOf(ch, &shift);
    if (!code) {
        // Character 3 becomes 'a' + 3 - 1 = 'c', sent as Ctrl and then C.
        if (ch >= 1 && ch <= 26) {  // a control character: Ctrl and its letter
            SendScanCode(kCtrl);
            bool s;
            SendScanCode(ScanCodeOf(static_cast<char>('a' + ch - 1), &s));
        }
        return;  // keys this keyboard has not: dropped
    }
    if (shift)
        SendScanCode(kLeftShift);
    SendScanCode(code);
}

// Repeats the key's own code only, since KeyDown has already sent Shift. Characters without a key,
// control letters among them, send nothing.
void PcKeyboard::KeyRepeat(char ch) {
    bool shift;
    if (std::uint8_t code = ScanCodeOf(ch, &shift))
        SendScanCode(code);
}

void PcKeyboard::KeyUp(char ch) {
    bool shift;
    std::uint8_t code = ScanCodeOf(ch, &shift);
    if (!code) {
        if (ch >= 1 && ch <= 26) {
            bool s;
            // Released in reverse order, the letter before Ctrl, so the letter never appears
            // without its modifier.
            SendScanCode(ScanCodeOf(static_cast<char>('a' + ch - 1), &s) | kReleased);
            SendScanCode(kCtrl | kReleased);
        }
        return;
    }
    SendScanCode(code | kReleased);
    if (shift)
        SendScanCode(kLeftShift | kReleased);
}

void PcKeyboard::PressKey(char ch, Micros hold) {
    KeyDown(ch);
    machine_.After(hold, [this, ch] { KeyUp(ch); });
}

void PcKeyboard::PressCode(std::uint8_t make, bool prefixed, Micros hold) {
    if (prefixed)
        SendScanCode(kExtended);
    SendScanCode(make);
    machine_.After(hold, [this, make, prefixed] {
        // The prefix belongs to the release as well as the press; without it the release would
        // read as another key's.
        if (prefixed)
            SendScanCode(kExtended);
        SendScanCode(static_cast<std::uint8_t>(make | kReleased));
    });
}

void PcKeyboard::Type(std::string_view text, Micros gap) {
    Micros at = 0;
    for (char ch : text) {
        // Returns at once and leaves the keys scheduled. With a gap of 100 ms, keys go down at 0,
        // 100 and 200 ms and each comes up 50 ms later, before the next.
        machine_.After(at, [this, ch, gap] { PressKey(ch, gap / 2); });
        at += gap;
    }
}

std::uint8_t PcKeyboard::Read(std::uint16_t port) {
    // Bit 0 tells the program that a byte is waiting in output_.
    if (port == 0x64)
        return static_cast<std::uint8_t>(0x14 | (full_ ? 0x01 : 0x00));
    // With nothing new waiting, the last byte is read again and the queue is not advanced.
    std::uint8_t v = output_;
    if (full_) {
        full_ = false;
        machine_.SetIrq(1, false);
        Feed();
    }
    return v;
}

void PcKeyboard::Write(std::uint16_t port, std::uint8_t value) {
    if (port == 0x64 || !attached_)
        return;  // controller commands are accepted and ignored; no keyboard, no answer
    // This is the operand of a lamp or typematic command; it is acknowledged whatever its value,
    // so 0xFF here is no reset.
    if (expectData_) {
        expectData_ = false;
        SendScanCode(kAcknowledge);
        return;
    }
    switch (value) {
        case kEcho:
            SendScanCode(kEcho);
            break;
        case 0xFF:  // reset: acknowledge, self-test passed
            SendScanCode(kAcknowledge);
            SendScanCode(kSelfTestPassed);
            break;
        case 0xED:  // lamps
        case 0xF3:  // typematic rate
            expectData_ = true;
            SendScanCode(kAcknowledge);
            break;
        default:
            SendScanCode(kAcknowledge);
            break;
    }
}

std::uint8_t SystemBoard::Read(std::uint16_t port) {
    if (port == 0x61) {
        refresh_ ^= 0x10;  // the refresh bit toggles, as programs timing loops expect
        return static_cast<std::uint8_t>((port61_ & 0x0F) | refresh_);
    }
    return 0;
}

void SystemBoard::Write(std::uint16_t port, std::uint8_t value) {
    if (port == 0x61) {
        port61_ = value;
        SpeakerChanged();
    } else if (port == 0x43) {
        // The top two bits select the channel: 0xB6 & 0xC0 is 0x80, channel 2. This also restarts
        // a half-written divisor.
        if ((value & 0xC0) == 0x80)
            lowNext_ = true;  // channel 2, low byte first
    } else if (port == 0x42) {
        if (lowNext_)
            divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
        else
            divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
        lowNext_ = !lowNext_;
        // True only after the high byte, so a half-changed divisor never sounds as a false tone.
        if (lowNext_)
            SpeakerChanged();  // the divisor is whole again
    }
}

void SystemBoard::SpeakerChanged() {
    const int hz = SpeakerHz();
    if (hz == sounding_)
        return;
    sounding_ = hz;
    // Keeps the log at 1000 entries or fewer by dropping the oldest 100.
    if (events_.size() >= 1000)
        events_.erase(events_.begin(), events_.begin() + 100);
    events_.push_back({machine_.Now(), hz});
    if (listener_)
        listener_(hz);
}

int SystemBoard::SpeakerHz() const {
    if ((port61_ & 0x03) != 0x03)
        return 0;
    // The counter takes 0 as 65536, giving 18 Hz; 2711 gives 440. A result of 0 means silence.
    return 1193182 / (divisor_ ? divisor_ : 65536);
}

}  // namespace machine
