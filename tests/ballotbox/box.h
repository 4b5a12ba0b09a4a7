// A ballot box of either family on the emulated station, for the tests of its core: scratch
// drives A: and C:, a virtual-time machine with the family's devices (the ORVAN box port and
// display, or the PC keyboard and screen), the flash EPROM in its window, the device facade
// initialised, a message table whose message n reads "Mnnn", and the program state reset.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "flash.h"
#include "machine.h"
#include "orvan_station.h"
#include "scratch.h"

namespace boxtest {

// Thrown from the fatal error loop, so a test sees the stop.
struct FatalStop {};

enum class Family { Orvan, Tessario };

// The image of an untouched store: every byte erased.
std::string BlankImage();

// Machine time after which a box's machine stops a program that is still waiting, as stuck.
inline constexpr machine::Micros kBoxTimeLimit = machine::Micros{6} * 3600 * 1'000'000;
// For a power-cut sweep, which starts the box again thousands of times: no limit on the whole
// run (each start-up is bounded on its own, LoopBox::StartUp).
inline constexpr machine::Micros kNoBoxTimeLimit = machine::Micros{1} << 62;

class Box {
  public:
    explicit Box(Family family, machine::Micros timeLimit = kBoxTimeLimit);
    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    Family family() const { return family_; }
    machine::Machine& machine() { return machine_; }
    machine::FlashEprom& flash() { return flash_; }
    const testsupport::ScratchDrives& drives() const { return drives_; }

    // Switching the PC on again: files closed, the flash in read mode, the program's state as
    // at its start (the media keep what they hold).
    void PowerOn();

    // Keys the operator presses, in order, each once the box waits for one (the ORVAN keypad
    // is pressed while the program reads it; the PC keyboard types ahead).
    void Keys(const std::string& keys);
    bool KeysLeft() const { return !pending_.empty(); }
    // The text a display line shows, without trailing blanks.
    std::string Line(int line) const;
    // The error log.
    std::string Log() const;

    // The working copy c:FE_Ram and the diskette copy a:FE_Dsk as host files.
    std::string Ram() const;
    std::string Disk() const;
    void SetRam(const std::string& image);
    void SetDisk(const std::string& image);
    // The flash cells of the store image.
    std::string Eprom() const;
    void SetEprom(const std::string& image);

    // Diskettes: directory diskettes/<n> of the scratch directory, marked n.DSK; Insert puts
    // one into drive A: (0 takes the diskette out).
    std::string Diskette(int n) const;
    void Insert(int n);

    // An election: its table text (URNE.TBL bytes) parsed into the election state.
    void Election(const std::string& table);

  private:
    void Feed();

    Family family_;
    testsupport::ScratchDrives drives_;
    machine::Machine machine_;
    machine::MachineScope scope_;
    std::unique_ptr<machine::OrvanStation> orvan_;
    machine::FlashEprom flash_;
    std::deque<char> pending_;
    bool feeding_ = false;
    bool scanned_ = false;  // the keypad was scanned in the last feeding interval
    std::size_t seenWrites_ = 0;
};

// A table of one ballot of the given type whose lists have (E, S) candidates and substitutes.
std::string Table(const std::string& id, int type, const std::vector<std::pair<int, int>>& lists);

}  // namespace boxtest
