/*
 * Presents the graphics host's text cells to the program as video memory and serves the BIOS calls
 * for mode and cursor. ReadMemory and WriteMemory both pass through Shown, which picks the segment
 * in use, then go to the shared cells for the visible screen or to pages_ beyond it. Service
 * updates the BIOS data area together with the graphics host, and later calls answer from that
 * area.
 */
#include "video_text.h"

#include "bios_data_area.h"
#include "graphics_host.h"

namespace machine {

namespace {

using bda::kActivePage;
using bda::kCursors;
using bda::kCursorShape;
using bda::kEquipment;
using bda::kVideoColumns;
using bda::kVideoMode;
using bda::kVideoRows;
constexpr std::uint32_t kScreenBytes = graphics::kTextColumns * graphics::kTextRows * 2;

}  // namespace

VideoText::VideoText(Machine& machine) : machine_(machine) {
    machine_.MapMemory(kFirst, kSize, this);
    machine_.PokeByte(kVideoMode, 3);
    machine_.PokeWord(kVideoColumns, graphics::kTextColumns);
    machine_.PokeWord(kCursorShape, 0x0607);
    // Holds the index of the last row, 24, not the number of rows.
    machine_.PokeByte(kVideoRows, graphics::kTextRows - 1);
}

VideoText::~VideoText() {
    machine_.UnmapMemory(this);
}

long VideoText::Shown(std::uint32_t offset) {
    // Read on every access, so a program that changes the equipment byte switches segments at
    // once. Offset 0x8010 is byte 0x10 of the 0xB800 segment, or -1 while this bit is set.
    const bool mono = (machine_.PeekByte(kEquipment) & bda::kEquipmentVideo40) != 0;
    const bool inMono = offset < 0x8000;
    return mono == inMono ? static_cast<long>(offset & 0x7FFF) : -1;
}

std::uint8_t VideoText::ReadMemory(std::uint32_t offset) {
    const long at = Shown(offset);
    if (at < 0) {
        return 0xFF;
    }
    if (static_cast<std::uint32_t>(at) < kScreenBytes) {
        const std::uint16_t cell = graphics::TextCells()[at / 2];
        return static_cast<std::uint8_t>(at % 2 == 0 ? cell & 0xFF : cell >> 8);
    }
    // Indexed by the offset within the segment, so the first 4000 bytes of pages_ are never
    // reached from here.
    return pages_[static_cast<std::size_t>(at)];
}

void VideoText::WriteMemory(std::uint32_t offset, std::uint8_t value) {
    const long at = Shown(offset);
    if (at < 0) {
        return;
    }
    if (static_cast<std::uint32_t>(at) < kScreenBytes) {
        std::uint16_t& cell = graphics::TextCells()[at / 2];
        // Only the addressed half changes; the other byte of the cell is kept.
        cell = at % 2 == 0 ? static_cast<std::uint16_t>((cell & 0xFF00) | value)
                           : static_cast<std::uint16_t>((cell & 0x00FF) | (value << 8));
        return;
    }
    pages_[static_cast<std::size_t>(at)] = value;
}

void VideoText::Service(Registers& r) {
    switch (r.ah()) {
        case 0x00: {
            const std::uint8_t mode = r.al() & 0x7F;
            if (mode != 2 && mode != 3 && mode != 7) {
                break;
            }
            machine_.PokeByte(kVideoMode, mode);
            machine_.PokeByte(kActivePage, 0);
            for (std::uint32_t page = 0; page < 8; ++page) {
                machine_.PokeWord(kCursors + 2 * page, 0);
            }
            graphics::SetTextMode((r.al() & 0x80) == 0);
            graphics::SetTextCursor(0, 0);
            if ((r.al() & 0x80) == 0) {
                for (std::size_t i = 0; i < pages_.size(); i += 2) {
                    pages_[i] = ' ';
                    pages_[i + 1] = 0x07;
                }
            }
            // Called last, when the mode, the cursors and the blanked pages are already in place.
            if (onTextMode_) {
                onTextMode_();
            }
            break;
        }
        case 0x02: {
            const std::uint8_t page = r.bh() & 7;
            machine_.PokeWord(kCursors + 2 * page, Registers::Join(r.dh(), r.dl()));
            // Cursors of the other pages are only remembered, as page 0 is the one shown.
            if (page == 0) {
                graphics::SetTextCursor(r.dh(), r.dl());
            }
            break;
        }
        case 0x03: {
            const std::uint16_t at = machine_.PeekWord(kCursors + 2 * (r.bh() & 7));
            r.SetDh(Registers::High(at));
            r.SetDl(Registers::Low(at));
            r.cx = machine_.PeekWord(kCursorShape);
            break;
        }
        case 0x0F:
            r.ax = Registers::Join(static_cast<std::uint8_t>(machine_.PeekWord(kVideoColumns)),
                                   machine_.PeekByte(kVideoMode));
            // Puts page 0 into BH and keeps BL.
            r.bx = static_cast<std::uint16_t>(r.bx & 0x00FF);
            break;
        default:
            break;
    }
}

}  // namespace machine
