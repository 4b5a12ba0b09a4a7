// A voting machine of either family on the emulated station, for tests that run the whole
// program in-process: scratch drives (the election diskette in A:, c:\PcType.dat), a
// virtual-time machine with the family's card reader ("vm"), alarm box and light pen, and a
// script of the person's actions (machine/script.h) that reaches the program only through them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "alarm_box.h"
#include "card_slots.h"
#include "diskette.h"
#include "election.h"
#include "light_pen.h"
#include "machine.h"
#include "orvan_station.h"
#include "scratch.h"

namespace vmtest {

enum class Family { Orvan, Tessario };

// What Run returns when the script switched the PC off.
inline constexpr int kSwitchedOff = 1000;

// The test election: two ballots (types 1 and 6), French and Dutch; its access code.
extern const char kElection[];
extern const char kAccessCode[];

class Station {
  public:
    explicit Station(Family family, const std::string& election = kElection, int pcType = 0);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    Family family() const { return family_; }
    machine::Machine& machine() { return *machine_; }
    machine::AlarmBox& alarm() { return *alarm_; }
    machine::LightPen& pen();
    machine::CardSlots& slots() { return slots_; }
    const mkelection::Election& election() const { return election_; }
    // Host paths: the station directory (scripts' relative paths), the diskette in A:.
    std::string dir() const { return dir_.path(); }
    std::string diskette() const { return dir_ / "a"; }

    // Runs `votemachine ARGS...` with the script; its exit code, or kSwitchedOff after `off`.
    // The program's standard output is kept in output().
    int Run(const std::string& script, const std::vector<std::string>& args = {});
    const std::string& output() const { return output_; }

    // A blank card of the category prepared by the ballot box's validator code, as a card
    // file under the station directory (the reader's digits on TESSARIO): its relative path.
    std::string BlankCard(char category, const std::string& name);
    // A card record as the reader of this family stores it.
    std::string Stored(const std::string& record) const;
    std::string Record(const std::string& stored) const;
    // The text a card file (relative path) holds.
    std::string CardFile(const std::string& card) const;
    // The ballot box's urn checks on a card file (relative path): the vote it keeps (check,
    // category, vote string), or "refused: ..." .
    std::string UrnAccepts(const std::string& card);

  private:
    Family family_;
    testsupport::ScratchDir dir_;
    mkelection::Election election_;
    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<machine::OrvanStation> orvan_;
    machine::AlarmBox* alarm_ = nullptr;
    machine::CardSlots slots_;
    std::filesystem::path saved_;
    std::string output_;
};

// Script lines: a touch of the pen at a point, the keypad entry of a code, a card moved in.
std::string Touch(int x, int y);
std::string KeypadEntry(const std::string& code);
// The keys' centres of the access-code keypad: digits '0' to '9'.
std::string KeyTouch(char digit);

}  // namespace vmtest
