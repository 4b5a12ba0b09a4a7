// A ballot box of either family opened for an election made by the election generator, with
// its two card readers emulated, for the tests of the polling loop: cards go into the readers
// and keys are pressed by a script of a person's actions while the loop runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "box.h"
#include "card_slots.h"
#include "election.h"
#include "orvan_emulator.h"
#include "tessario_emulator.h"
#include "testelection.h"

namespace boxtest {

// Thrown when the loop still runs after a test's machine-time budget.
struct LoopTimeout {};

// Machine time one start-up of the box after a power cut may take, polling loop included.
inline constexpr unsigned long kStartUpLimitMs = 30 * 60'000;

class LoopBox {
  public:
    explicit LoopBox(Family family, const char* election = testsupport::kTestElection,
                     machine::Micros timeLimit = kBoxTimeLimit);
    ~LoopBox();

    Box& box() { return box_; }
    const mkelection::Election& election() const { return election_; }
    Family family() const { return box_.family(); }
    // Host path of the station directory (readers/, cards written by CardFile).
    std::string dir() const;
    machine::CardSlots& urn() { return *urnSlots_; }
    machine::CardSlots& validator() { return *validatorSlots_; }
    machine::TessarioReaderEmulator* tessarioUrn() { return tesUrn_; }
    machine::OrvanReaderEmulator* orvanUrn() { return orvanUrn_; }

    // The readers set up as the program's start-up sets them up.
    void InitReaders();
    // TESSARIO: the box's screen set up as the program sets it up, so that a script can wait
    // for what its display (mirrored there) shows.
    void ShowScreen();

    // Card records of this election.
    std::string Voted(char category, const std::string& vote) const;
    std::string Blank(char category) const;
    // A card file holding a record (as the family's reader stores it) under the station
    // directory: its path relative to it (for `insert`).
    std::string CardFile(const std::string& name, const std::string& record) const;
    // The record on a card file (relative path), decoded as the family's reader stores it.
    std::string CardRecord(const std::string& path) const;

    // The script steps of one voter at a reader: the card in, then taken when handed back
    // (hand back: true), or left in the box.
    std::string Cast(const std::string& cardPath, bool handedBack = false) const;
    std::string Prepare(const std::string& cardPath) const;
    // Keys on the family's keypad or keyboard.
    std::string Keys(const std::string& keys) const;
    // The closing key pressed until the loop has ended.
    std::string Close() const;

    // Runs the polling loop while the script runs; ends when closing was asked for, or throws
    // LoopTimeout after `limitMs` of machine time.
    void Run(const std::string& script, unsigned long limitMs = 600'000);
    // The loop as the program runs it: the closing dialogue after it, and the loop again as
    // long as closing is refused. Ends with the script's "off" (power::Cut), or as Run.
    void RunDay(const std::string& script, unsigned long limitMs = 600'000);
    // Runs fn; throws LoopTimeout from the machine's wait once fn has run for `limitMs` of
    // machine time.
    void Within(unsigned long limitMs, const std::function<void()>& fn);
    // One start-up of the box (fn), bounded on its own: one that still runs after `limitMs`
    // of machine time fails the test (fatally, so a campaign stops there).
    void StartUp(const std::function<void()>& fn, unsigned long limitMs = kStartUpLimitMs);
    // Runs the polling loop for `ms` of machine time, then presses the closing key every
    // second until the loop ends (a person ending the day's work).
    void RunFor(unsigned long ms);

    // The votes stored: counted again from the store.
    int StoredVotes();

    // The urn reader's answer to the command after the next `command` it receives (TESSARIO:
    // a reply text such as "N3122"; ORVAN: an answer line without its carriage return).
    void AnswerUrnAfter(const std::string& command, const std::string& answer) {
        AnswerAfter(true, command, answer);
    }
    // The same after each of the next `times` such commands.
    void AnswerUrnAfterEach(const std::string& command, const std::string& answer, int times) {
        AnswerAfter(true, command, answer, times);
    }
    void AnswerValidatorAfter(const std::string& command, const std::string& answer) {
        AnswerAfter(false, command, answer);
    }
    // Commands the urn reader / the validator received.
    std::vector<std::string> UrnCommands() const { return Commands(true); }
    std::vector<std::string> ValidatorCommands() const { return Commands(false); }

    // Switching the PC on again after a cut: the program's state as at its start with this
    // election loaded and the readers set up again (the media and cards keep what they hold).
    void Restart();

  private:
    void Loop(const std::string& script, unsigned long limitMs, bool day);
    void LoadElection();
    void AnswerAfter(bool urn, const std::string& command, const std::string& answer,
                     int times = 1);
    std::vector<std::string> Commands(bool urn) const;
    std::size_t Seen(bool urn, const std::string& command) const;
    void PressClose();
    void Watch(bool urn, std::size_t seen, std::string command, std::string answer, int times);

    Box box_;
    mkelection::Election election_;
    std::unique_ptr<machine::CardSlots> urnSlots_;
    std::unique_ptr<machine::CardSlots> validatorSlots_;
    machine::TessarioReaderEmulator* tesUrn_ = nullptr;
    machine::OrvanReaderEmulator* orvanUrn_ = nullptr;
    machine::TessarioReaderEmulator* tesValidator_ = nullptr;
    machine::OrvanReaderEmulator* orvanValidator_ = nullptr;
    std::shared_ptr<void> script_;
    bool screen_ = false;
};

// One ballot of type 1 (no categories).
inline constexpr char kOneBallot[] = R"(
date: 13.10.2024
district: 210
canton: 4
station: 17
municipality: 99001 Brumevaux
language: fr/nl
access-code: 1234567896
ballot: 1
  list: LISTE A
    effective: DUPONT / Jean
    effective: MARTIN / Marie
  list: LISTE B
    effective: PEETERS / Jan
)";

}  // namespace boxtest
