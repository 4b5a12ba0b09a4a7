// One virtual clock for the machines of a station, each in its own process.
//
// The keeper owns the station's time. Every machine joins it over a Unix socket and runs only
// while the keeper lets it: one machine at a time, the one whose next event is the earliest.
// A running machine may go on by itself up to its horizon, the earliest next event of all the
// others (the keeper's own participant, the runner's script, included); a wait beyond that
// tells the keeper when it wants to go on and blocks. Time then jumps to the earliest of all
// these, and ties go to whoever joined first. A run is thus the same every time, whatever the
// host's speed, and no wall time is spent on anybody's waits.
//
// The machines meet only through files (cards, diskettes); a file written while one machine
// runs is seen by the others the next time they run, at a later or equal machine time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "clock.h"

namespace machine {

// A machine's end of the link: joins the keeper and asks it to go on.
class KeeperLink {
  public:
    // Connects to the keeper at `path` and blocks until the keeper lets this machine run.
    // Null with the reason when there is no keeper there.
    static std::unique_ptr<KeeperLink> Join(const std::string& path, std::string* error);
    ~KeeperLink();
    KeeperLink(const KeeperLink&) = delete;
    KeeperLink& operator=(const KeeperLink&) = delete;

    // The station's time when this machine was last let run, and how far it may go alone.
    Micros now() const { return now_; }
    Micros horizon() const { return horizon_; }
    // Tells the keeper the machine waits until `next` and blocks until it may go on. A keeper
    // that has gone away ends the program (exit code 2).
    void WaitFor(Micros next);

  private:
    KeeperLink() = default;
    void ReadGo();
    int fd_ = -1;
    Micros now_ = 0;
    Micros horizon_ = 0;
};

// The keeper, in the process that runs the station (the runner), which is itself a participant.
class ClockKeeper {
  public:
    // Listens at `path` (a socket file; an old one is replaced). ok() tells whether it could.
    // With a quantum, a machine let run may go on alone to the end of the quantum its time is
    // in, even when another has an event earlier in it: fewer hand-overs, and a file one
    // machine writes is seen by another at most a quantum later. Runs stay the same every time.
    explicit ClockKeeper(std::string path, Micros quantum = 0);
    ~ClockKeeper();
    ClockKeeper(const ClockKeeper&) = delete;
    ClockKeeper& operator=(const ClockKeeper&) = delete;

    bool ok() const { return listen_ >= 0; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // Waits (host time, at most timeoutMs) for one machine to join; it then waits at Now().
    // Call it for each process started, before the keeper's own next wait, so that every run
    // has the same participants in the same order.
    // Its member number (above 0), or 0 with the reason.
    int Admit(int timeoutMs, std::string* error);
    // Whether the machine is still joined: it leaves when its program ends, at a machine time
    // that is the same in every run.
    bool Present(int member) const { return members_.count(member) != 0; }
    // Lets the machines run until every one of them waits beyond `when`; the time is then
    // `when` (or later, when a machine's own work went past it).
    void WaitUntil(Micros when);
    Micros Now() const { return now_; }
    // Machines still joined (a machine that ended has left).
    int Machines() const { return static_cast<int>(waiting_.size()); }

  private:
    struct Member {
        int fd;
    };
    // Lets one machine run and takes its next wait; false when it left.
    void RunMember(int id, Micros at, Micros horizon);

    std::string path_;
    std::string error_;
    int listen_ = -1;
    Micros quantum_ = 0;
    Micros now_ = 0;
    int nextId_ = 1;  // 0 is the keeper's own participant
    std::map<int, Member> members_;
    std::map<std::pair<Micros, int>, int> waiting_;  // (time, id) -> id
};

}  // namespace machine
