// The PC as the programs see it: the DOS and BIOS calls of the DOS C library, acting on the
// current machine (machine.h).
//
// Port accesses, BIOS calls and tick reads are the safe points at which pending interrupts
// are delivered (when enabled); a program that keeps polling without anything changing is
// put to sleep until the next device event.
#pragma once

#include <cstdint>

namespace dos {

using InterruptHandler = void (*)();

// I/O ports. An unmapped port reads 0xFF.
unsigned char inportb(unsigned port);
void outportb(unsigned port, unsigned char value);

// Interrupt vectors and the interrupt flag.
InterruptHandler getvect(int number);
void setvect(int number, InterruptHandler handler);
void disable();
void enable();
// The flags register's interrupt bit (0x0200), to save and restore around a critical section.
unsigned pushf();
void popf(unsigned flags);

// BIOS time of day (INT 1Ah): command 0 reads the tick count since midnight, 1 sets it.
long biostime(int command, long newTime);
// BIOS serial services (INT 14h) on port 0 (COM1) or 1 (COM2): command 0 initialise with
// the byte, 1 send the byte, 2 receive, 3 status. The result is the AX register: line status
// in the high byte, modem status or the character received in the low byte.
int bioscom(int command, unsigned char byte, int port);
// BIOS keyboard services (INT 16h): command 0 waits for and takes a key (scan code in the
// high byte, character in the low byte), 1 tells the next key without taking it (0 when
// none), 2 the shift flags.
int bioskey(int command);

// Ctrl-Break (DOS INT 23h): the handler DOS calls when Ctrl-Break or Ctrl-C reaches it; a
// result of 0 would end the program, any other lets it go on.
void ctrlbrk(int (*handler)());
// The handler set by ctrlbrk, null when none is.
int (*CtrlBreakHandler())();

// Console keyboard. getch gives a key without a character (a function or cursor key) as 0,
// then its scan code at the next call; kbhit counts that second byte as a key waiting.
int kbhit();
int getch();

// Waits the given milliseconds.
void delay(unsigned milliseconds);
// Speaker.
void sound(unsigned frequency);
void nosound();

// Real-mode memory, segment:offset.
unsigned char peekb(unsigned segment, unsigned offset);
unsigned peek(unsigned segment, unsigned offset);
// 32-bit read, e.g. the BIOS tick count at 0040:006C.
std::uint32_t peekl(unsigned segment, unsigned offset);
void pokeb(unsigned segment, unsigned offset, unsigned char value);
void poke(unsigned segment, unsigned offset, unsigned value);

// A far pointer into real-mode memory, for code that reaches video memory or the BIOS data
// area through a pointer:
//   FarPointer<std::uint16_t> screen = MK_FP<std::uint16_t>(0xB800, 0);
//   screen[80 * row + column] = 0x0720;
// Elements are 1, 2 or 4 bytes, little-endian; the offset wraps within its segment.
template <class T>
class FarPointer {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);

  public:
    class Reference {
      public:
        Reference(unsigned segment, unsigned offset) : segment_(segment), offset_(offset) {}
        operator T() const {
            std::uint32_t v = 0;
            for (unsigned i = 0; i < sizeof(T); ++i)
                v |= std::uint32_t{peekb(segment_, (offset_ + i) & 0xFFFF)} << (8 * i);
            return static_cast<T>(v);
        }
        Reference& operator=(T value) {
            const auto v = static_cast<std::uint32_t>(value);
            for (unsigned i = 0; i < sizeof(T); ++i)
                pokeb(segment_, (offset_ + i) & 0xFFFF, static_cast<unsigned char>(v >> (8 * i)));
            return *this;
        }
        Reference& operator=(const Reference& other) { return *this = static_cast<T>(other); }

      private:
        unsigned segment_;
        unsigned offset_;
    };

    FarPointer(unsigned segment, unsigned offset) : segment_(segment), offset_(offset & 0xFFFF) {}
    unsigned segment() const { return segment_; }
    unsigned offset() const { return offset_; }
    Reference operator*() const { return Reference(segment_, offset_); }
    Reference operator[](long i) const { return *(*this + i); }
    FarPointer operator+(long i) const {
        return FarPointer(segment_,
                          static_cast<unsigned>(offset_ + i * static_cast<long>(sizeof(T))));
    }
    FarPointer& operator++() { return *this = *this + 1; }

  private:
    unsigned segment_;
    unsigned offset_;
};

template <class T = unsigned char>
FarPointer<T> MK_FP(unsigned segment, unsigned offset) {
    return FarPointer<T>(segment, offset);
}

// DOS date and time: the machine's own clock, never the host's.
struct dosdate_t {
    unsigned char day;
    unsigned char month;
    unsigned short year;
    unsigned char dayofweek;  // 0 = Sunday
};
struct dostime_t {
    unsigned char hour;
    unsigned char minute;
    unsigned char second;
    unsigned char hsecond;
};
void getdate(dosdate_t* date);
int setdate(const dosdate_t* date);  // 0, or -1 for an invalid date
void gettime(dostime_t* time);
int settime(const dostime_t* time);  // 0, or -1 for an invalid time
// Seconds since 1970-01-01 00:00 of the DOS date and time (the C library's time()).
long time(long* result);

// The CPU registers of a software interrupt, as the DOS C library passes them: two views of
// the same bytes, words (x.ax, ...) and their halves (h.al is the low byte of x.ax, h.ah the
// high byte, and so on). cflag is 1 when the service set the carry flag; flags holds the
// carry (bit 0) and zero (bit 6) flags as the service left them.
struct WORDREGS {
    unsigned short ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    unsigned char al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};
// Calls software interrupt intno with the registers of in and leaves the answer in out (in
// and out may be the same); returns AX. Served: INT 05h (print screen), 10h (video: 00h
// mode, 02h and 03h cursor, 04h light pen, 0Fh mode), 14h (serial), 16h (keyboard), 17h
// (printer), 1Ah (time of day), 33h (the light pen's mouse services); any other call returns
// the registers unchanged.
int int86(int intno, union REGS* in, union REGS* out);
// BIOS printer services (INT 17h) on printer port (0 = LPT1): command 0 prints the byte, 1
// initialises, 2 reads the status. The result is the status byte (0x90: ready).
int biosprint(int cmd, int abyte, int port);

}  // namespace dos
