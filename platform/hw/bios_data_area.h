// Where the PC BIOS keeps its data, as linear addresses in segment 0040h: what the BIOS's
// power-on sets up, its services and interrupt handlers keep, and programs read.
#pragma once

#include <cstdint>

namespace bda {

inline constexpr unsigned kSegment = 0x40;
inline constexpr std::uint32_t kBase = 0x400;
inline constexpr std::uint32_t kComBases = 0x400;        // four words: COM1..COM4, 0 = none
inline constexpr std::uint32_t kLptBases = 0x408;        // three words: LPT1..LPT3
inline constexpr std::uint32_t kEquipment = 0x410;       // equipment word
inline constexpr std::uint32_t kKeyFlags = 0x417;        // shift flags
inline constexpr std::uint32_t kKeyHead = 0x41A;         // key buffer: next key to take (offset)
inline constexpr std::uint32_t kKeyTail = 0x41C;         // key buffer: where the next key goes
inline constexpr std::uint32_t kVideoMode = 0x449;       // the video mode set
inline constexpr std::uint32_t kVideoColumns = 0x44A;    // text columns (word)
inline constexpr std::uint32_t kCursors = 0x450;         // eight words: column, row of each page
inline constexpr std::uint32_t kCursorShape = 0x460;     // cursor's end and start scan lines
inline constexpr std::uint32_t kActivePage = 0x462;      // the video page shown
inline constexpr std::uint32_t kTicks = 0x46C;           // timer ticks since midnight, 32 bits
inline constexpr std::uint32_t kMidnight = 0x470;        // nonzero once the count passed midnight
inline constexpr std::uint32_t kComTimeouts = 0x47C;     // four bytes: serial time-out values
inline constexpr std::uint32_t kKeyBufferStart = 0x480;  // key buffer bounds (offsets)
inline constexpr std::uint32_t kKeyBufferEnd = 0x482;
inline constexpr std::uint32_t kVideoRows = 0x484;    // text rows - 1
inline constexpr std::uint32_t kPrintScreen = 0x500;  // print screen: 0 done, 1 busy, 0xFF failed

// Equipment word bits.
inline constexpr std::uint16_t kEquipmentDiskettes = 0x0001;  // diskette drives fitted
inline constexpr std::uint16_t kEquipmentVideo40 = 0x0010;    // set: 40x25 or monochrome
inline constexpr std::uint16_t kEquipmentColour80 = 0x0020;   // initial video: 80x25 colour
inline constexpr int kEquipmentComShift = 9;                  // bits 9-11: serial ports
inline constexpr int kEquipmentLptShift = 14;                 // bits 14-15: printer ports

// Shift flags (kKeyFlags).
inline constexpr std::uint8_t kRightShiftDown = 0x01;
inline constexpr std::uint8_t kLeftShiftDown = 0x02;
inline constexpr std::uint8_t kCtrlDown = 0x04;
inline constexpr std::uint8_t kAltDown = 0x08;
inline constexpr std::uint8_t kCapsLockOn = 0x40;

}  // namespace bda
