// The flash EPROM of the ORVAN ballot box: an Intel 28F010 (128 KiB) or 28F020 (256 KiB)
// bulk-erase flash memory seen through a 128 KiB memory window, and the BIOS version texts
// by which the program tells the two boards apart.
//
// Every write into the window is a command to the chip, except the data byte that follows a
// program set-up command:
//   0x00 read array         0x90 read identifier (0x89, then 0xB4 / 0xBD)
//   0x40 program set-up     the next write programs that byte at its address
//   0xC0 program verify     reads return the array byte (after the pulse)
//   0x20 0x20 erase         two writes in a row: one erase pulse over the whole chip
//   0xA0 erase verify       reads return the array byte
//   0xFF reset              back to reading the array
// Programming can only clear bits (new = old AND data); only an erase sets them to 1 again.
// A byte may need several program pulses and the chip several erase pulses before they take
// (settings below), as the real parts' pulse-and-verify algorithms expect.
//
// Each program pulse and each erase pulse is a write point of power:: (powercut.h): a cut
// there leaves the pulse done, or torn (a program pulse clears only half of the bits it was
// to clear; an erase pulse erases only the first half of the chip), and unwinds to the test.
//
// With a backing file the contents survive the program (and a power cut): the cells a pulse
// changed are written back, and synced unless DOS_SYNC=0, when the machine next settles
// (dos::Settle: the program idle, a hand-over, a file made durable, the power cut, the end of
// the program), so that a record programmed a byte at a time costs one write and one sync.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"

namespace machine {

// Faults the chip can be given (tests, MACHINE_FLASH options).
struct FlashFaults {
    long stuckAddress = -1;  // this byte never takes a programmed value (it never verifies)
    long slowAddress = -1;   // this byte needs slowPulses pulses in a row
    int slowPulses = 1;
    bool eraseFails = false;  // erase pulses leave every byte as it was
    int programPulses = 1;    // pulses in a row a byte needs before it takes its value
    int erasePulses = 1;      // pulses the chip needs before it is erased
};

class FlashEprom : public MemoryDevice {
  public:
    enum class Chip { F28F010, F28F020 };
    static constexpr std::uint32_t kWindowSize = 0x20000;

    // A chip fresh from the factory (every byte 0xFF), or the one kept in the backing file.
    explicit FlashEprom(Chip chip = Chip::F28F010, const std::string& backingFile = "");
    ~FlashEprom() override;
    FlashEprom(const FlashEprom&) = delete;
    FlashEprom& operator=(const FlashEprom&) = delete;

    std::uint32_t size() const { return static_cast<std::uint32_t>(cells_.size()); }
    FlashFaults& faults() { return faults_; }
    void SetSync(bool on) { sync_ = on; }

    // Switching the PC on: the chip reads its array, pending commands are forgotten.
    void PowerOn();

    // The cells, for tests and tools (no commands, no write points).
    const std::vector<std::uint8_t>& cells() const { return cells_; }
    void SetCells(const std::vector<std::uint8_t>& bytes);

    // Pulses given since the chip was made (statistics for tests).
    long programPulsesGiven() const { return programPulsesGiven_; }
    long erasePulsesGiven() const { return erasePulsesGiven_; }

    std::uint8_t ReadMemory(std::uint32_t offset) override;
    void WriteMemory(std::uint32_t offset, std::uint8_t value) override;

  private:
    enum class Mode { ReadArray, ReadId, ProgramSetup, ProgramVerify, EraseSetup, EraseVerify };

    void Program(std::uint32_t offset, std::uint8_t value);
    void ErasePulse();
    void Store(std::uint32_t offset);  // one cell to write back to the backing file
    void StoreAll();
    void Flush();  // writes back the cells changed, and syncs

    Chip chip_;
    std::vector<std::uint8_t> cells_;
    FlashFaults faults_;
    Mode mode_ = Mode::ReadArray;
    long pulseAddress_ = -1;
    int pulseRun_ = 0;
    int eraseRun_ = 0;
    long programPulsesGiven_ = 0;
    long erasePulsesGiven_ = 0;
    // The power-off hook (power::AtPowerOff): the cells to write back written, as they stand.
    static void WriteOut(void* flash);

    int fd_ = -1;
    bool dirty_ = false;  // cells dirtyFrom_ up to dirtyTo_ are to be written back
    std::atomic<std::uint32_t> dirtyFrom_{~std::uint32_t{0}};
    std::atomic<std::uint32_t> dirtyTo_{0};
    bool sync_ = true;
};

// Maps a flash chip into a machine's memory window at a segment (0xC000 or 0xD000).
void FitFlash(Machine& machine, FlashEprom& flash, unsigned segment);

// The two ORVAN boards: board 1 has "Version 1.0.1" at FE9D:0022 and its flash window at
// segment 0xC000, board 2 "Version 2.0.0" at C7FC:0019 and its window at 0xD000.
struct BiosVersion {
    const char* text;
    unsigned segment, offset;  // where the text lies
    unsigned flashSegment;
};
inline constexpr BiosVersion kBiosVersion1{"Version 1.0.1", 0xFE9D, 0x0022, 0xC000};
inline constexpr BiosVersion kBiosVersion2{"Version 2.0.0", 0xC7FC, 0x0019, 0xD000};
// Puts a version text into the machine's ROM.
void LoadBiosVersion(Machine& machine, const BiosVersion& version);

}  // namespace machine
