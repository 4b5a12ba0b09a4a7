#include "pc_keyboard.h"

#include <cctype>

namespace machine {

namespace {

// Set 1 make codes of a US keyboard: the character without and with Shift.
struct KeyCap {
    std::uint8_t code;
    char plain;
    char shifted;
};
constexpr KeyCap kKeys[] = {
    {0x01, 0x1B, 0x1B}, {0x02, '1', '!'}, {0x03, '2', '@'},   {0x04, '3', '#'},   {0x05, '4', '$'},
    {0x06, '5', '%'},   {0x07, '6', '^'}, {0x08, '7', '&'},   {0x09, '8', '*'},   {0x0A, '9', '('},
    {0x0B, '0', ')'},   {0x0C, '-', '_'}, {0x0D, '=', '+'},   {0x0E, 0x08, 0x08}, {0x0F, '\t', 0},
    {0x10, 'q', 'Q'},   {0x11, 'w', 'W'}, {0x12, 'e', 'E'},   {0x13, 'r', 'R'},   {0x14, 't', 'T'},
    {0x15, 'y', 'Y'},   {0x16, 'u', 'U'}, {0x17, 'i', 'I'},   {0x18, 'o', 'O'},   {0x19, 'p', 'P'},
    {0x1A, '[', '{'},   {0x1B, ']', '}'}, {0x1C, '\r', '\r'}, {0x1E, 'a', 'A'},   {0x1F, 's', 'S'},
    {0x20, 'd', 'D'},   {0x21, 'f', 'F'}, {0x22, 'g', 'G'},   {0x23, 'h', 'H'},   {0x24, 'j', 'J'},
    {0x25, 'k', 'K'},   {0x26, 'l', 'L'}, {0x27, ';', ':'},   {0x28, '\'', '"'},  {0x29, '`', '~'},
    {0x2B, '\\', '|'},  {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'},   {0x2E, 'c', 'C'},   {0x2F, 'v', 'V'},
    {0x30, 'b', 'B'},   {0x31, 'n', 'N'}, {0x32, 'm', 'M'},   {0x33, ',', '<'},   {0x34, '.', '>'},
    {0x35, '/', '?'},   {0x37, '*', '*'}, {0x39, ' ', ' '},
};
constexpr std::uint8_t kLeftShift = 0x2A;
constexpr std::uint8_t kRightShift = 0x36;
constexpr std::uint8_t kCtrl = 0x1D;
constexpr std::uint8_t kAlt = 0x38;
constexpr std::uint8_t kCapsLock = 0x3A;

const KeyCap* CapOf(std::uint8_t code) {
    for (const KeyCap& k : kKeys)
        if (k.code == code)
            return &k;
    return nullptr;
}

// Time the keyboard takes to send one byte to the controller.
constexpr Micros kByteTime = 1'000;

}  // namespace

PcKeyboard::PcKeyboard(Machine& machine, bool attached) : machine_(machine), attached_(attached) {}

std::uint8_t PcKeyboard::ScanCodeOf(char ch, bool* shift) {
    *shift = false;
    if (ch == '\n')
        ch = '\r';
    for (const KeyCap& k : kKeys) {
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
        machine_.SetIrq(1, false);
        machine_.SetIrq(1, true);
    });
}

void PcKeyboard::KeyDown(char ch) {
    bool shift;
    std::uint8_t code = ScanCodeOf(ch, &shift);
    if (!code) {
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
            SendScanCode(ScanCodeOf(static_cast<char>('a' + ch - 1), &s) | 0x80);
            SendScanCode(kCtrl | 0x80);
        }
        return;
    }
    SendScanCode(code | 0x80);
    if (shift)
        SendScanCode(kLeftShift | 0x80);
}

void PcKeyboard::PressKey(char ch, Micros hold) {
    KeyDown(ch);
    machine_.After(hold, [this, ch] { KeyUp(ch); });
}

void PcKeyboard::Type(std::string_view text, Micros gap) {
    Micros at = 0;
    for (char ch : text) {
        machine_.After(at, [this, ch, gap] { PressKey(ch, gap / 2); });
        at += gap;
    }
}

std::uint8_t PcKeyboard::Read(std::uint16_t port) {
    if (port == 0x64)
        return static_cast<std::uint8_t>(0x14 | (full_ ? 0x01 : 0x00));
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
    if (expectData_) {
        expectData_ = false;
        SendScanCode(0xFA);
        return;
    }
    switch (value) {
        case 0xEE:  // echo
            SendScanCode(0xEE);
            break;
        case 0xFF:  // reset: acknowledge, self-test passed
            SendScanCode(0xFA);
            SendScanCode(0xAA);
            break;
        case 0xED:  // lamps
        case 0xF3:  // typematic rate
            expectData_ = true;
            SendScanCode(0xFA);
            break;
        default:
            SendScanCode(0xFA);
            break;
    }
}

void PcKeyboard::BiosInterrupt() {
    Machine& m = Machine::Get();
    std::uint8_t code = m.In(0x60);
    std::uint8_t flags = m.PeekByte(0x417);
    bool release = code & 0x80;
    std::uint8_t make = code & 0x7F;
    auto setFlag = [&](std::uint8_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); };
    char ascii = 0;
    if (code == 0xE0 || code == 0xE1 || code == 0xFA || code == 0xEE) {
        // prefixes and the keyboard's answers carry no key
    } else if (make == kLeftShift) {
        setFlag(0x02, !release);
    } else if (make == kRightShift) {
        setFlag(0x01, !release);
    } else if (make == kCtrl) {
        setFlag(0x04, !release);
    } else if (make == kAlt) {
        setFlag(0x08, !release);
    } else if (make == kCapsLock) {
        if (!release)
            flags ^= 0x40;
    } else if (!release) {
        if (const KeyCap* cap = CapOf(make)) {
            bool shift = flags & 0x03;
            bool letter = std::isalpha(static_cast<unsigned char>(cap->plain));
            if (letter && (flags & 0x40))
                shift = !shift;
            if (flags & 0x08)
                ascii = 0;  // Alt combinations are extended keys
            else if (flags & 0x04)
                ascii = letter ? static_cast<char>(cap->plain - 'a' + 1)
                               : (cap->code == 0x1C ? '\n' : 0);
            else
                ascii = shift ? cap->shifted : cap->plain;
        }
    }
    m.PokeByte(0x417, flags);
    if (ascii) {
        std::uint16_t tail = m.PeekWord(0x41C);
        std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
        if (next >= m.PeekWord(0x482))
            next = m.PeekWord(0x480);
        if (next != m.PeekWord(0x41A)) {  // a full buffer drops the key
            m.PokeWord(0x400 + tail,
                       static_cast<std::uint16_t>((make << 8) | static_cast<std::uint8_t>(ascii)));
            m.PokeWord(0x41C, next);
        }
    }
    m.Out(0x20, 0x20);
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
        if ((value & 0xC0) == 0x80)
            lowNext_ = true;  // channel 2, low byte first
    } else if (port == 0x42) {
        if (lowNext_)
            divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
        else
            divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
        lowNext_ = !lowNext_;
        if (lowNext_)
            SpeakerChanged();  // the divisor is whole again
    }
}

void SystemBoard::SpeakerChanged() {
    const int hz = SpeakerHz();
    if (hz == sounding_)
        return;
    sounding_ = hz;
    if (events_.size() >= 1000)
        events_.erase(events_.begin(), events_.begin() + 100);
    events_.push_back({machine_.Now(), hz});
    if (listener_)
        listener_(hz);
}

int SystemBoard::SpeakerHz() const {
    if ((port61_ & 0x03) != 0x03)
        return 0;
    return 1193182 / (divisor_ ? divisor_ : 65536);
}

}  // namespace machine
