// Scan codes of the PC keyboard (set 1, US layout): the make code of a key, with bit 7 set
// when it is released, and the characters its key cap carries. What the keyboard sends and
// what the BIOS makes of it.
#pragma once

#include <cstdint>

namespace scan_codes {

struct KeyCap {
    std::uint8_t code;
    char plain;
    char shifted;  // 0: none
};

inline constexpr KeyCap kUsKeys[] = {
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

inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kLeftShift = 0x2A;
inline constexpr std::uint8_t kRightShift = 0x36;
inline constexpr std::uint8_t kCtrl = 0x1D;
inline constexpr std::uint8_t kAlt = 0x38;
inline constexpr std::uint8_t kCapsLock = 0x3A;
inline constexpr std::uint8_t kReleased = 0x80;  // added to the make code when released

// Bytes that carry no key: prefixes of extended keys, and the keyboard's answers.
inline constexpr std::uint8_t kExtended = 0xE0;
inline constexpr std::uint8_t kExtendedPause = 0xE1;
inline constexpr std::uint8_t kAcknowledge = 0xFA;
inline constexpr std::uint8_t kEcho = 0xEE;
inline constexpr std::uint8_t kSelfTestPassed = 0xAA;

// Keys without a character that the BIOS keeps with character code 0 and a scan code: the
// function keys F1 to F10 (with Shift, Ctrl or Alt each has a scan code of its own) and the
// cursor and editing keys. F11 and F12 are not among them: the BIOS's keyboard services of
// the 84-key keyboard do not know them.
inline constexpr std::uint8_t kF1 = 0x3B;
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kShiftF1 = 0x54;
inline constexpr std::uint8_t kCtrlF1 = 0x5E;
inline constexpr std::uint8_t kAltF1 = 0x68;

constexpr bool IsFunctionKey(std::uint8_t code) {
    return code >= kF1 && code <= kF10;
}
// Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del (the keypad's, or the grey ones
// after their 0xE0 prefix).
constexpr bool IsCursorKey(std::uint8_t code) {
    return (code >= 0x47 && code <= 0x49) || code == 0x4B || code == 0x4D ||
           (code >= 0x4F && code <= 0x53);
}

// The key cap of a make code; null for keys not in the table.
constexpr const KeyCap* CapOf(std::uint8_t code) {
    for (const KeyCap& k : kUsKeys)
        if (k.code == code)
            return &k;
    return nullptr;
}

}  // namespace scan_codes
