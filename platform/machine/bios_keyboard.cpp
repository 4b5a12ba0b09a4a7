// INT 9 and INT 16h: the keyboard's bytes into the BIOS key buffer, and the programs' keys
// out of it.
#include <cctype>

#include "bios.h"
#include "bios_data_area.h"
#include "machine.h"
#include "scan_codes.h"

namespace machine {

using namespace scan_codes;

namespace {

// The key buffer's word for a key pressed with the shift flags: its scan code in the high
// byte, its character in the low one. An extended key (a function or cursor key, an Alt
// combination) has character 0, and a function key a scan code for each of Shift, Ctrl and
// Alt. -1 for a key the BIOS does not keep.
int KeyWord(std::uint8_t make, std::uint8_t flags) {
    const bool shift = flags & (bda::kLeftShiftDown | bda::kRightShiftDown);
    const bool ctrl = flags & bda::kCtrlDown;
    const bool alt = flags & bda::kAltDown;
    if (IsFunctionKey(make)) {
        const int base = alt ? kAltF1 : ctrl ? kCtrlF1 : shift ? kShiftF1 : kF1;
        return (base + make - kF1) << 8;
    }
    if (IsCursorKey(make))
        return ctrl || alt ? -1 : make << 8;
    const KeyCap* cap = CapOf(make);
    if (cap == nullptr)
        return -1;
    const bool letter = std::isalpha(static_cast<unsigned char>(cap->plain));
    if (alt)
        return letter ? make << 8 : -1;
    const char ascii =
        ctrl ? (letter ? static_cast<char>(cap->plain - 'a' + 1) : (make == kEnter ? '\n' : 0))
             : (shift != (letter && (flags & bda::kCapsLockOn)) ? cap->shifted : cap->plain);
    return ascii == 0 ? -1 : (make << 8) | static_cast<std::uint8_t>(ascii);
}

}  // namespace

void Bios::KeyboardInterrupt() {
    Machine& m = Machine::Get();
    std::uint8_t code = m.In(0x60);
    std::uint8_t flags = m.PeekByte(bda::kKeyFlags);
    bool release = code & kReleased;
    std::uint8_t make = code & ~kReleased;
    auto setFlag = [&](std::uint8_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); };
    int key = -1;  // the word for the key buffer: scan code high, character low
    if (code == kExtended || code == kExtendedPause || code == kAcknowledge || code == kEcho) {
        // prefixes and the keyboard's answers carry no key
    } else if (make == kLeftShift) {
        setFlag(bda::kLeftShiftDown, !release);
    } else if (make == kRightShift) {
        setFlag(bda::kRightShiftDown, !release);
    } else if (make == kCtrl) {
        setFlag(bda::kCtrlDown, !release);
    } else if (make == kAlt) {
        setFlag(bda::kAltDown, !release);
    } else if (make == kCapsLock) {
        if (!release)
            flags ^= bda::kCapsLockOn;
    } else if (!release) {
        key = KeyWord(make, flags);
    }
    m.PokeByte(bda::kKeyFlags, flags);
    if (key >= 0) {
        std::uint16_t tail = m.PeekWord(bda::kKeyTail);
        std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
        if (next >= m.PeekWord(bda::kKeyBufferEnd))
            next = m.PeekWord(bda::kKeyBufferStart);
        if (next != m.PeekWord(bda::kKeyHead)) {  // a full buffer drops the key
            m.PokeWord(bda::kBase + tail, static_cast<std::uint16_t>(key));
            m.PokeWord(bda::kKeyTail, next);
        }
    }
    m.Out(0x20, 0x20);
}

int Bios::Keyboard(int function) {
    m_.SafePoint(kBiosCallCost);
    auto head = [&] { return m_.PeekWord(bda::kKeyHead); };
    auto tail = [&] { return m_.PeekWord(bda::kKeyTail); };
    switch (function & 0xFF) {
        case 0: {  // wait for a key and take it
            m_.WaitUntil([&] { return head() != tail(); }, kForever);
            std::uint16_t h = head();
            std::uint16_t key = m_.PeekWord(bda::kBase + h);
            h = static_cast<std::uint16_t>(h + 2 >= m_.PeekWord(bda::kKeyBufferEnd)
                                               ? m_.PeekWord(bda::kKeyBufferStart)
                                               : h + 2);
            m_.PokeWord(bda::kKeyHead, h);
            return key;
        }
        case 1: {  // is a key waiting?
            int key = head() == tail() ? -1 : m_.PeekWord(bda::kBase + head());
            m_.NotePoll(0x30000, static_cast<std::uint32_t>(key));
            return key;
        }
        case 2:
            return m_.PeekByte(bda::kKeyFlags);
        default:
            return 0;
    }
}

}  // namespace machine
