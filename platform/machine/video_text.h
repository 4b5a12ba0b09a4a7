// The video adapter in text mode: the 80x25 screen of 16-bit cells (character in the low byte,
// attribute in the high byte) in video memory, and the video BIOS functions that set the mode
// and the cursor. The cells are the screen's (graphics_host.h): the window, a PNG snapshot or
// the terminal shows them.
//
// Video memory is at segment 0xB800, or at 0xB000 while bit 4 of the BIOS equipment byte
// (0040:0010) is set (a monochrome adapter); the other segment reads 0xFF and takes no
// writes. Each segment holds 32 KiB: the first 4000 bytes are the screen, the rest further
// pages nobody shows.
//
//   INT 10h 00h  set mode AL: 2, 3 or 7 is the text mode; the screen is cleared to blanks in
//                light grey on black (unless AL bit 7 is set) and the cursor goes to 0, 0.
//                Other modes are left alone
//   INT 10h 02h  cursor of page BH to row DH, column DL; on page 0 a cell outside 80x25
//                hides it
//   INT 10h 03h  cursor of page BH: DH, DL, and its shape in CX
//   INT 10h 0Fh  AL = mode, AH = 80 columns, BH = page 0
// The mode and the cursors are kept in the BIOS data area as the BIOS keeps them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "machine.h"
#include "registers.h"

namespace machine {

class VideoText : public MemoryDevice {
  public:
    static constexpr std::uint32_t kFirst = 0xB0000;  // both segments, 64 KiB
    static constexpr std::uint32_t kSize = 0x10000;

    explicit VideoText(Machine& machine);
    ~VideoText() override;
    VideoText(const VideoText&) = delete;
    VideoText& operator=(const VideoText&) = delete;

    // INT 10h functions 00h, 02h, 03h and 0Fh.
    void Service(Registers& r);
    // Called when a program sets a text mode (a terminal that shows the screen starts then).
    void OnTextMode(std::function<void()> listener) { onTextMode_ = std::move(listener); }

    std::uint8_t ReadMemory(std::uint32_t offset) override;
    void WriteMemory(std::uint32_t offset, std::uint8_t value) override;

  private:
    // Offset into the shown segment, or -1 when the byte is in the other one.
    long Shown(std::uint32_t offset);

    Machine& machine_;
    std::array<std::uint8_t, 0x8000> pages_{};  // beyond the screen's 4000 bytes
    std::function<void()> onTextMode_;
};

}  // namespace machine
