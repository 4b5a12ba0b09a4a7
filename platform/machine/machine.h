// The station PC that the programs run on: one Machine per process.
//
// A Machine is the board: the CPU's interrupt flag and vector table, the two 8259s, the I/O
// port bus and its devices, the real-mode memory with the BIOS data area and ROM, the clock
// and its device events (clock.h), the BIOS tick counter and DOS clock read off it
// (time_of_day.h), and the ROM BIOS (bios.h), which works through the ports and memory like
// any program. The DOS-style functions of pc.h act on the current machine, which is built
// from the environment settings on first use (settings.h) or set by a test.
//
// Time. The clock counts microseconds. In real mode it follows the host's monotonic clock
// and a program that waits sleeps; in virtual mode it moves only when the program touches
// the hardware (a small step per port access or BIOS call) or waits, and a wait jumps
// straight to the next device event, so runs are deterministic and time-outs cost nothing.
//
// Interrupts. Devices drive interrupt lines into the 8259s. A pending, unmasked interrupt
// is delivered only at a safe point (a port access, a BIOS call, a tick read, enabling
// interrupts, a wait) and never while the interrupt flag is off. The handler runs with the
// flag off and sends its own end of interrupt, as on the PC.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "pic8259.h"
#include "serial_peer.h"
#include "time_of_day.h"

namespace machine {

using InterruptHandler = void (*)();

struct MachineConfig {
    ClockMode clock = ClockMode::Virtual;
    // Virtual mode: the socket of the station's clock keeper this machine shares time with
    // (clock_keeper.h); empty for a clock of its own.
    std::string clockKeeper;
    // DOS date and time of day when the machine starts.
    int year = 2000, month = 1, day = 3;
    int hour = 8, minute = 0, second = 0;
    // How long the BIOS serial services wait (for a port time-out value of 1, the default).
    Micros comTimeout = 100'000;
    // UARTs fitted: COM1 at 0x3F8 (IRQ 4), COM2 at 0x2F8 (IRQ 3).
    int comPorts = 2;
    // Whether a keyboard is plugged in.
    bool keyboard = true;
    // Real mode: how far machine time may run ahead of the host's (EventClock::SetLead); 0
    // keeps it exact, as a device on a host port needs.
    Micros realLead = 0;
    // Virtual mode: a program that is still running after this much machine time is
    // stuck waiting for something that never comes; the machine stops it.
    Micros virtualLimit = Micros{96} * 3600 * 1'000'000;
};

// A device on the I/O port bus.
class IoDevice {
  public:
    virtual ~IoDevice() = default;
    virtual std::uint8_t Read(std::uint16_t port) = 0;
    virtual void Write(std::uint16_t port, std::uint8_t value) = 0;
};

// A device in the real-mode address space (a memory window): reads and writes of its bytes
// go to the device, by offset from the window's first byte.
class MemoryDevice {
  public:
    virtual ~MemoryDevice() = default;
    virtual std::uint8_t ReadMemory(std::uint32_t offset) = 0;
    virtual void WriteMemory(std::uint32_t offset, std::uint8_t value) = 0;
};

class Bios;
class Uart8250;
class PcKeyboard;
class SystemBoard;
class PcDevices;

class Machine {
  public:
    explicit Machine(const MachineConfig& config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the DOS-style functions act on; null when there is none yet.
    static Machine* Current();
    // The current machine, built from the environment settings when there is none.
    static Machine& Get();
    // Makes a machine current (a test's own, or nullptr); returns the previous one.
    static Machine* SetCurrent(Machine* machine);

    const MachineConfig& config() const { return config_; }
    ClockMode mode() const { return config_.clock; }
    // Virtual time shared with the other machines of a station run (clock_keeper.h).
    bool sharedClock() const { return clock_.shared(); }
    // The program looks at or changes files another process may change (shared_files.h).
    void TouchShared(bool change) { clock_.Touch(change); }

    // ---- Clock and events
    Micros Now() const { return clock_.Now(); }
    using EventId = EventClock::EventId;
    EventId At(Micros when, std::function<void()> fn) { return clock_.At(when, std::move(fn)); }
    EventId After(Micros delay, std::function<void()> fn) {
        return clock_.After(delay, std::move(fn));
    }
    void Cancel(EventId id) { clock_.Cancel(id); }
    Micros NextEvent() const { return clock_.NextEvent(); }
    // The program waits for a time: devices run, interrupts are delivered when enabled.
    void Delay(Micros duration);
    // The program waits until done() holds or the deadline passes; returns done().
    bool WaitUntil(const std::function<bool()>& done, Micros deadline);
    // A safe point that costs the given machine time (virtual mode).
    void SafePoint(Micros cost);
    // A read that a waiting program repeats, under a key that names what it asks (a port, a
    // BIOS status, a driver call with its registers), and the answer it got. Each key keeps
    // its own last answer, so a loop may poll several things in turn: when 64 reads in a row
    // brought no key a new answer (nor a new key), the program is idle and the machine waits
    // for the next event instead of spinning.
    void NotePoll(std::uint64_t what, std::uint32_t value);

    // ---- CPU
    bool InterruptsEnabled() const { return if_; }
    void DisableInterrupts() { if_ = false; }
    void EnableInterrupts();
    InterruptHandler GetVector(int number) const { return vectors_[number & 0xFF]; }
    void SetVector(int number, InterruptHandler handler) { vectors_[number & 0xFF] = handler; }
    Pic8259& pic(int index) { return index ? slave_ : master_; }
    // A device's interrupt request line, IRQ 0..15.
    void SetIrq(int irq, bool level);
    std::uint64_t interruptsDelivered() const { return delivered_; }

    // ---- I/O ports. An unmapped port reads 0xFF and ignores writes.
    void Map(std::uint16_t first, unsigned count, IoDevice* device);
    void Unmap(IoDevice* device);
    std::uint8_t In(std::uint16_t port);
    void Out(std::uint16_t port, std::uint8_t value);

    // ---- Real-mode memory (1 MiB) with the BIOS data area at 0x400.
    std::uint8_t PeekByte(std::uint32_t linear);
    void PokeByte(std::uint32_t linear, std::uint8_t value);
    std::uint16_t PeekWord(std::uint32_t linear);
    void PokeWord(std::uint32_t linear, std::uint16_t value);
    // Puts read-only bytes (a ROM's signature, a BIOS version text) at an address.
    void LoadRom(std::uint32_t linear, const std::string& bytes);
    // Maps a device over `size` bytes from a linear address; it takes them over from memory
    // and ROM until it is unmapped.
    void MapMemory(std::uint32_t linear, std::uint32_t size, MemoryDevice* device);
    void UnmapMemory(MemoryDevice* device);

    // ---- BIOS time of day: ticks since midnight (1193182 / 65536 a second).
    std::uint32_t Ticks() const { return time_.Ticks(); }
    void SetTicks(std::uint32_t ticks) { time_.SetTicks(ticks); }
    // Reads and clears the flag the BIOS sets when the counter passes midnight.
    bool TakeMidnightFlag() { return time_.TakeMidnightFlag(); }
    // Machine time at which the tick counter next steps.
    Micros NextTickAt() const { return time_.NextTickAt(); }

    // ---- DOS clock: belongs to the program, never touches the host's.
    DosDate Today() const { return time_.Today(); }
    int SetToday(const DosDate& date) { return time_.SetToday(date); }
    // Time of day in hundredths of a second.
    std::uint32_t TimeOfDayHundredths() const { return time_.Hundredths(); }
    int SetTimeOfDay(int hour, int minute, int second, int hundredths) {
        return time_.SetTime(hour, minute, second, hundredths);
    }
    // Seconds since 1970-01-01 00:00 of the DOS date and time.
    std::int64_t CalendarSeconds() const { return time_.CalendarSeconds(); }

    // ---- DOS console input: getch gives a key without a character as 0 and then its scan
    // code, which waits here for the next getch; -1 when none waits.
    int ConsoleByte() const { return consoleByte_; }
    void SetConsoleByte(int byte) { consoleByte_ = byte; }

    // ---- The ROM BIOS (INT 14h, INT 16h and the hardware interrupt handlers).
    Bios& bios() { return *bios_; }

    // ---- Devices
    Uart8250* Com(int index);  // 0 = COM1; null when not fitted
    PcKeyboard& keyboard() { return *keyboard_; }
    SystemBoard& board() { return *board_; }
    void AddHostInput(HostInput* input) { clock_.AddHostInput(input); }
    void RemoveHostInput(HostInput* input) { clock_.RemoveHostInput(input); }
    // The light pen and the other devices beyond the core (pc_devices.h).
    PcDevices& devices() { return *devices_; }
    // Called every few milliseconds while the program waits in real mode: a window's events.
    void AddHostPump(std::function<void()> pump) { clock_.AddHostPump(std::move(pump)); }
    // Keeps an object alive as long as the machine (peers' helpers, terminal sources).
    void Own(std::shared_ptr<void> object) { owned_.push_back(std::move(object)); }

  private:
    void Deliver();
    int AcknowledgeInterrupt();
    void UpdateCascade();
    void IdleWait();

    MachineConfig config_;
    int consoleByte_ = -1;
    EventClock clock_;
    TimeOfDay time_;
    // The last answer of each key the poll-loop detector heard, in an open-addressed table of
    // twice the most keys it remembers; emptied at once by starting a new generation.
    struct PollSlot {
        std::uint64_t key = 0;
        std::uint32_t value = 0;
        std::uint32_t generation = 0;  // the slot is used when it is the table's
    };
    std::vector<PollSlot> lastPoll_;
    std::uint32_t pollGeneration_ = 1;
    std::size_t pollKeys_ = 0;
    int idlePolls_ = 0;
    // CPU
    bool if_ = true;
    int deliverDepth_ = 0;
    std::array<InterruptHandler, 256> vectors_{};
    Pic8259 master_;
    Pic8259 slave_;
    std::uint64_t delivered_ = 0;
    // Bus and memory
    std::vector<IoDevice*> ports_;
    std::vector<std::uint8_t> memory_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rom_;  // [first, end)
    struct MemoryWindow {
        std::uint32_t first, end;
        MemoryDevice* device;
    };
    std::vector<MemoryWindow> windows_;
    // Devices
    std::unique_ptr<IoDevice> picPorts_;
    std::array<std::unique_ptr<Uart8250>, 4> uarts_;
    std::unique_ptr<PcKeyboard> keyboard_;
    std::unique_ptr<SystemBoard> board_;
    std::unique_ptr<Bios> bios_;
    std::vector<std::shared_ptr<void>> owned_;
    std::unique_ptr<PcDevices> devices_;  // last: it goes first, while the bus is still there
};

// Makes a machine current for a scope (tests, and code that drives two machines).
class MachineScope {
  public:
    explicit MachineScope(Machine& machine) : previous_(Machine::SetCurrent(&machine)) {}
    ~MachineScope() { Machine::SetCurrent(previous_); }
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

  private:
    Machine* previous_;
};

}  // namespace machine
