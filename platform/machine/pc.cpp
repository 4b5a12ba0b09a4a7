/*
 * Maps the DOS C library's calls onto the current machine, which is looked up again on every call.
 * Clock reads first pass a safe point, where a pending interrupt may be delivered, and then read
 * the clock. Most of them also report the value through NotePoll, so that a program polling an
 * unchanged clock can be put to sleep. Between calls, this code itself keeps only the Ctrl-Break
 * handler; getch leaves its second byte with the machine.
 */
#include "pc.h"

#include "bios.h"
#include "machine.h"

namespace dos {

using machine::Machine;

unsigned char inportb(unsigned port) {
    return Machine::Get().In(static_cast<std::uint16_t>(port));
}

void outportb(unsigned port, unsigned char value) {
    Machine::Get().Out(static_cast<std::uint16_t>(port), value);
}

InterruptHandler getvect(int number) {
    return Machine::Get().GetVector(number);
}

void setvect(int number, InterruptHandler handler) {
    Machine::Get().SetVector(number, handler);
}

void disable() {
    Machine::Get().DisableInterrupts();
}

void enable() {
    Machine::Get().EnableInterrupts();
}

unsigned pushf() {
    // Bit 9 is the interrupt flag; bit 1 always reads as set on x86. popf looks at bit 9 only.
    return Machine::Get().InterruptsEnabled() ? 0x0202u : 0x0002u;
}

void popf(unsigned flags) {
    if (flags & 0x0200)
        enable();
    else
        disable();
}

long biostime(int command, long newTime) {
    Machine& m = Machine::Get();
    m.SafePoint(1);
    if (command == 1) {
        m.SetTicks(static_cast<std::uint32_t>(newTime));
        return 0;
    }
    std::uint32_t t = m.Ticks();
    m.NotePoll(0x40000, t);
    return static_cast<long>(t);
}

int bioscom(int command, unsigned char byte, int port) {
    return Machine::Get().bios().Serial(command, byte, port) & 0xFFFF;
}

int bioskey(int command) {
    int r = Machine::Get().bios().Keyboard(command);
    // A negative result means no key, which callers of the C library expect as 0.
    return r < 0 ? 0 : r;
}

namespace {
int (*g_ctrlBreak)() = nullptr;
}  // namespace

void ctrlbrk(int (*handler)()) {
    g_ctrlBreak = handler;
}

int (*CtrlBreakHandler())() {
    return g_ctrlBreak;
}

int kbhit() {
    Machine& m = Machine::Get();
    // Asks the BIOS directly because bioskey would hide its negative "no key" answer.
    return m.ConsoleByte() >= 0 || m.bios().Keyboard(1) >= 0;
}

// F1 arrives as 0x3B00: the low byte is 0, so this call returns 0 and stores 0x3B, which the next
// call returns without touching the BIOS. A stored -1 means nothing is waiting.
int getch() {
    Machine& m = Machine::Get();
    if (const int waiting = m.ConsoleByte(); waiting >= 0) {
        m.SetConsoleByte(-1);
        return waiting;
    }
    const int key = m.bios().Keyboard(0);
    if ((key & 0xFF) == 0)
        m.SetConsoleByte((key >> 8) & 0xFF);  // an extended key: its scan code comes next
    return key & 0xFF;
}

void delay(unsigned milliseconds) {
    Machine::Get().Delay(machine::Micros{milliseconds} * 1000);
}

void sound(unsigned frequency) {
    // For 440 Hz the divisor is 2711 (0x0A97), sent as 0x97 and then 0x0A. The control byte 0xB6
    // goes first because it resets the byte order to low first.
    unsigned divisor = frequency ? 1193182 / frequency : 0;
    outportb(0x43, 0xB6);
    outportb(0x42, divisor & 0xFF);
    outportb(0x42, (divisor >> 8) & 0xFF);
    // Bits 0 and 1 together let the timer drive the speaker; the port's other bits are kept.
    outportb(0x61, inportb(0x61) | 0x03);
}

void nosound() {
    outportb(0x61, inportb(0x61) & 0xFC);
}

unsigned char peekb(unsigned segment, unsigned offset) {
    return Machine::Get().PeekByte((segment << 4) + (offset & 0xFFFF));
}

unsigned peek(unsigned segment, unsigned offset) {
    return Machine::Get().PeekWord((segment << 4) + (offset & 0xFFFF));
}

std::uint32_t peekl(unsigned segment, unsigned offset) {
    std::uint32_t linear = (segment << 4) + (offset & 0xFFFF);
    Machine& m = Machine::Get();
    // The 20-bit mask compares the address itself, so 0040:006C and 0000:046C both come here.
    if ((linear & 0xFFFFF) == 0x46C) {
        // The tick count in one piece: on the PC it changes only in the timer interrupt,
        // which a reader of the whole count keeps out.
        m.SafePoint(1);
        std::uint32_t ticks = m.Ticks();
        m.NotePoll(0x1046C, ticks);
        return ticks;
    }
    return m.PeekWord(linear) | (std::uint32_t{m.PeekWord(linear + 2)} << 16);
}

void pokeb(unsigned segment, unsigned offset, unsigned char value) {
    Machine::Get().PokeByte((segment << 4) + (offset & 0xFFFF), value);
}

void poke(unsigned segment, unsigned offset, unsigned value) {
    Machine::Get().PokeWord((segment << 4) + (offset & 0xFFFF), static_cast<std::uint16_t>(value));
}

void getdate(dosdate_t* date) {
    Machine& m = Machine::Get();
    m.SafePoint(1);
    machine::DosDate d = m.Today();
    date->day = static_cast<unsigned char>(d.day);
    date->month = static_cast<unsigned char>(d.month);
    date->year = static_cast<unsigned short>(d.year);
    // Day 0, 1 January 1970, was a Thursday, hence the 4; day 3 gives 7 % 7 = 0, Sunday.
    date->dayofweek = static_cast<unsigned char>(((m.CalendarSeconds() / 86400) + 4) % 7);
}

int setdate(const dosdate_t* date) {
    return Machine::Get().SetToday({date->year, date->month, date->day});
}

void gettime(dostime_t* time) {
    Machine& m = Machine::Get();
    m.SafePoint(1);
    // One reading feeds all four fields, so they cannot straddle a change. For 12:34:56.78 it is
    // 4529678: 4529678 / 6000 is 754, and 754 % 60 gives minute 34.
    std::uint32_t h = m.TimeOfDayHundredths();
    m.NotePoll(0x40001, h);
    time->hsecond = static_cast<unsigned char>(h % 100);
    time->second = static_cast<unsigned char>(h / 100 % 60);
    time->minute = static_cast<unsigned char>(h / 6000 % 60);
    time->hour = static_cast<unsigned char>(h / 360000);
}

int settime(const dostime_t* time) {
    return Machine::Get().SetTimeOfDay(time->hour, time->minute, time->second, time->hsecond);
}

long time(long* result) {
    Machine& m = Machine::Get();
    m.SafePoint(1);
    long t = static_cast<long>(m.CalendarSeconds());
    m.NotePoll(0x40002, static_cast<std::uint32_t>(t));
    if (result)
        *result = t;
    return t;
}

}  // namespace dos
