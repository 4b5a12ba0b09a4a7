// A voting machine of either family on the emulated station, for tests that run the whole
// program in-process: scratch drives (the election diskette in A:, c:\PcType.dat), a
// virtual-time machine with the family's card reader ("vm"), alarm box and light pen, and a
// script of the person's actions (machine/script.h) that reaches the program only through them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "alarm_box.h"
#include "card_slots.h"
#include "diskette.h"
#include "election.h"
#include "light_pen.h"
#include "machine.h"
#include "orvan_emulator.h"
#include "orvan_station.h"
#include "scratch.h"
#include "tessario_emulator.h"

namespace vmtest {

enum class Family { Orvan, Tessario };

// What Run returns when the script switched the PC off.
inline constexpr int kSwitchedOff = 1000;

// The test election: two ballots (types 1 and 6), French and Dutch; its access code.
extern const char* const kElection;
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

    // Runs `votemachine ARGS...` with the script on a machine switched on for the run; its
    // exit code, or kSwitchedOff after `off`. The program's standard output is kept in
    // output(). Beside the platform's steps (pen X Y, pen off, alarm on|off, ...) the script
    // has:
    //   pendriver lost|back  the pen driver stops answering, or answers again
    //   answer TEXT          the reader's next answer (ORVAN: the line; TESSARIO: the reply)
    //   mark NAME            notes the machine time under NAME (marks())
    // and the conditions `lines A B` (the alarm box's output lines, 1 active), `beep` (the
    // speaker sounds 2000 Hz), `cursor` (the pen cursor is shown) and `pixel X Y COLOUR` (a
    // screen pixel's colour index).
    int Run(const std::string& script, const std::vector<std::string>& args = {});
    const std::string& output() const { return output_; }
    // Machine times noted by `mark`, in microseconds.
    const std::map<std::string, machine::Micros>& marks() const { return marks_; }
    // The DOS time of day at which the next run's machine starts.
    void StartAt(int hour, int minute, int second);
    // The next runs: the alarm box's switch at power-on; whether a card reader is plugged in.
    void AlarmSwitchAtStart(bool on) { alarmOn_ = on; }
    void ReaderPlugged(bool on) { readerPlugged_ = on; }

    // The MAC file of the diskette computed again, after a test changed the diskette on
    // purpose (as the election's preparation would).
    void SignDiskette();

    // A blank card of the category prepared by the ballot box's validator code, as a card
    // file under the station directory (the reader's digits on TESSARIO): its relative path.
    std::string BlankCard(char category, const std::string& name);
    // Queues the reader's next answer (see `answer`).
    void Answer(const std::string& text);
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
    mkelection::KeyMaterial keys_;
    int hour_ = 8, minute_ = 0, second_ = 0;
    bool alarmOn_ = true;
    bool readerPlugged_ = true;
    std::map<std::string, machine::Micros> marks_;
    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<machine::OrvanStation> orvan_;
    machine::AlarmBox* alarm_ = nullptr;
    machine::OrvanReaderEmulator* orvanReader_ = nullptr;
    machine::TessarioReaderEmulator* tessario_ = nullptr;
    machine::CardSlots slots_;
    std::filesystem::path saved_;
    std::string output_;
};

// Script lines: a touch of the pen at a point (pressed 100 ms, the next step 200 ms after it
// is lifted), the keypad entry of a code.
std::string Touch(int x, int y);
std::string KeypadEntry(const std::string& code);
// The keys' centres of the access-code keypad: digits '0' to '9'.
std::string KeyTouch(char digit);

}  // namespace vmtest
