// int86: software interrupts into the machine's BIOS and resident drivers.
#include <cstring>

#include "machine.h"
#include "pc.h"
#include "pc_devices.h"

namespace machine {

namespace {

// Machine time a BIOS or driver call costs in virtual mode.
constexpr Micros kCallCost = 5;
// Poll key space of software interrupts (beside ports, memory and the BIOS services).
constexpr std::uint64_t kPollInterrupts = std::uint64_t{0x5} << 56;

// The poll key of a call: the interrupt and the registers that ask the question. A driver
// may take its function in AX (INT 33h) or AH, and its parameters in the others (the button
// of INT 33h function 5, the port of INT 14h, the readiness query's signature of INT 10h
// function 04h), so two different questions never share a key; DX is folded into CX.
std::uint64_t PollKey(int number, const Registers& in) {
    const std::uint16_t cxdx = static_cast<std::uint16_t>(in.cx ^ ((in.dx << 5) | (in.dx >> 11)));
    return kPollInterrupts | (std::uint64_t{static_cast<std::uint8_t>(number)} << 48) |
           (std::uint64_t{in.ax} << 32) | (std::uint64_t{in.bx} << 16) | cxdx;
}

void Video(Machine& machine, Registers& r) {
    if (r.ah() == 0x04) {
        machine.devices().pen().PenPosition(r);
    } else {
        machine.devices().video().Service(r);
    }
}

void Keyboard(Registers& r) {
    switch (r.ah()) {
        case 0x00:
            r.ax = static_cast<std::uint16_t>(dos::bioskey(0));
            break;
        case 0x01: {
            const int key = dos::bioskey(1);
            r.zero = key == 0;
            if (key != 0) {
                r.ax = static_cast<std::uint16_t>(key);
            }
            break;
        }
        case 0x02:
            r.SetAl(static_cast<std::uint8_t>(dos::bioskey(2)));
            break;
        default:
            break;
    }
}

void TimeOfDayService(Machine& machine, Registers& r) {
    switch (r.ah()) {
        case 0x00: {
            const auto ticks = static_cast<std::uint32_t>(dos::biostime(0, 0));
            r.cx = static_cast<std::uint16_t>(ticks >> 16);
            r.dx = static_cast<std::uint16_t>(ticks & 0xFFFF);
            r.SetAl(machine.TakeMidnightFlag() ? 1 : 0);
            break;
        }
        case 0x01:
            dos::biostime(1, static_cast<long>((std::uint32_t{r.cx} << 16) | r.dx));
            break;
        default:
            break;
    }
}

}  // namespace

void SoftwareInterrupt(Machine& machine, int number, Registers& r) {
    machine.SafePoint(kCallCost);
    const std::uint64_t key = PollKey(number, r);
    const std::uint8_t function = r.ah();
    switch (number & 0xFF) {
        case 0x05:
            ParallelPrinter::PrintScreen(machine);
            break;
        case 0x10:
            Video(machine, r);
            break;
        case 0x14:
            r.ax = static_cast<std::uint16_t>(dos::bioscom(function, r.al(), r.dx));
            break;
        case 0x16:
            Keyboard(r);
            break;
        case 0x17:
            ParallelPrinter::PrinterService(machine, r);
            break;
        case 0x1A:
            TimeOfDayService(machine, r);
            break;
        case 0x33:
            machine.devices().pen().MouseService(r);
            break;
        default:
            break;
    }
    // A program that asks the same again and again with nothing changing is waiting.
    const std::uint32_t answer = r.ax ^ (std::uint32_t{r.bx} << 8) ^ (std::uint32_t{r.cx} << 16) ^
                                 (std::uint32_t{r.dx} << 20) ^ (r.zero ? 0x80000000u : 0u);
    machine.NotePoll(key, answer);
}

}  // namespace machine

namespace dos {

namespace {

static_assert(sizeof(WORDREGS) == 16 && sizeof(BYTEREGS) == 8, "DOS register layout");

// The registers through their bytes: a caller may have set either view of the union.
machine::Registers FromRegs(const REGS& regs) {
    WORDREGS w;
    std::memcpy(&w, &regs, sizeof w);
    machine::Registers r;
    r.ax = w.ax;
    r.bx = w.bx;
    r.cx = w.cx;
    r.dx = w.dx;
    r.si = w.si;
    r.di = w.di;
    return r;
}

void ToRegs(const machine::Registers& r, unsigned short flagsIn, REGS& regs) {
    WORDREGS w{};
    w.ax = r.ax;
    w.bx = r.bx;
    w.cx = r.cx;
    w.dx = r.dx;
    w.si = r.si;
    w.di = r.di;
    w.cflag = r.carry ? 1 : 0;
    w.flags = static_cast<unsigned short>((flagsIn & ~0x0041u) | (r.carry ? 0x0001u : 0u) |
                                          (r.zero ? 0x0040u : 0u));
    std::memcpy(&regs, &w, sizeof w);
}

}  // namespace

int biosprint(int cmd, int abyte, int port) {
    REGS r{};
    r.h.ah = static_cast<unsigned char>(cmd);
    r.h.al = static_cast<unsigned char>(abyte);
    r.x.dx = static_cast<unsigned short>(port);
    int86(0x17, &r, &r);
    return r.h.ah;
}

int int86(int intno, union REGS* in, union REGS* out) {
    machine::Registers r = FromRegs(*in);
    WORDREGS w;
    std::memcpy(&w, in, sizeof w);
    machine::SoftwareInterrupt(machine::Machine::Get(), intno, r);
    ToRegs(r, w.flags, *out);
    return r.ax;
}

}  // namespace dos
