// One virtual clock for the machines of a station, each in its own process.
//
// The keeper owns the station's time; its own participant (the runner: the station's staff and
// voters) acts at the times it asks for. Every machine joins the keeper over a Unix socket and
// runs only while the keeper lets it, one at a time. The machines meet only through the
// keeper's participant, who carries their cards and signals them: a machine sees files another
// process may change (shared_files.h: the readers' card folders, diskettes, signals) and the
// participant sees what the machines did to them.
//
// So a machine runs alone, through all its own waits, until it is about to look at or change
// such files past its horizon: the earliest time at which the participant may act on them.
// It then tells the keeper that time and blocks. The participant either acts at a time it
// chose, or waits for a change by some machines (a card ejected, kept): it then looks on its
// own grid of times, at the first point after the change, and machines it does not wait for
// may go on only up to the point after the earliest time those machines could change
// something. Whoever waits at the earliest time goes on next; ties go to the participant's
// machines in the order they joined, then the participant. A run is thus the same every time,
// whatever the host's speed; no wall time is spent on anybody's waits, and the machines hand
// over only where what they do matters to each other.
//
// A file the participant changes at its time T is seen by a machine that looks after T; what a
// machine did up to T is seen by the participant at T.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "clock.h"

namespace machine {

// What a machine is told when it may run.
struct KeeperGrant {
    Micros now = 0;      // the station's time: the machine goes on from here
    Micros horizon = 0;  // it may look at or change shared files up to this time
    // When not 0: the participant waits for this machine's change, looking at lookFrom plus
    // whole steps; after a change the horizon is the first such point after it.
    Micros step = 0;
    Micros lookFrom = 0;
};

// A machine's end of the link: joins the keeper and asks it to go on.
class KeeperLink {
  public:
    // Connects to the keeper at `path` and blocks until the keeper lets this machine run.
    // Null with the reason when there is no keeper there.
    static std::unique_ptr<KeeperLink> Join(const std::string& path, std::string* error);
    ~KeeperLink();
    KeeperLink(const KeeperLink&) = delete;
    KeeperLink& operator=(const KeeperLink&) = delete;

    const KeeperGrant& grant() const { return grant_; }
    // Tells the keeper the machine wants to look at or change shared files at `at`, and blocks
    // until it may. A keeper that has gone away ends the program (exit code 2).
    void WaitFor(Micros at);
    // Tells the keeper at once that the machine changed shared files at `at`, or that its
    // program ends at `at`.
    void Changed(Micros at);
    void Leaving(Micros at);

  private:
    KeeperLink() = default;
    void ReadGo();
    int fd_ = -1;
    KeeperGrant grant_;
};

// The keeper, in the process that runs the station (the runner), which is itself a participant.
class ClockKeeper {
  public:
    // Listens at `path` (a socket file; an old one is replaced). ok() tells whether it could.
    explicit ClockKeeper(std::string path);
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
    // Whether the machine is still joined: it leaves when its program ends.
    bool Present(int member) const { return members_.count(member) != 0; }
    // Lets the machines run until every one of them waits beyond `when`; the time is then
    // `when` (or later, when a machine's own work went past it).
    void WaitUntil(Micros when);
    // Lets the machines run until one of `members` changes shared files or any machine leaves:
    // the time is then the first of Now() + k * step (k >= 1) after that, or `until` when
    // nothing happened before it. Returns whether something happened.
    bool WaitForChange(const std::set<int>& members, Micros step, Micros until);
    Micros Now() const { return now_; }
    // Machines still joined (a machine that ended has left).
    int Machines() const { return static_cast<int>(waiting_.size()); }
    // Times a machine was let run, for the figures.
    long handOvers() const { return handOvers_; }

  private:
    struct Member {
        int fd;
    };
    // The participant's wait: until `target`, or for a change by `watched` looked at on the
    // grid from `from` by `step`.
    struct Wait {
        Micros target;
        const std::set<int>* watched = nullptr;
        Micros from = 0, step = 0;
        bool happened = false;
    };
    void Run(Wait& wait);
    // Lets one machine run; what it changed, and where it waits next (or that it left).
    void RunMember(int id, Micros at, const KeeperGrant& grant, Wait& wait);
    // The first point of the wait's grid after `t`.
    static Micros Look(const Wait& wait, Micros t);

    std::string path_;
    std::string error_;
    int listen_ = -1;
    Micros now_ = 0;
    int nextId_ = 1;  // 0 is the keeper's own participant
    std::map<int, Member> members_;
    std::map<std::pair<Micros, int>, int> waiting_;  // (time, id) -> id
    std::map<int, Micros> waitingAt_;                // id -> time
    long handOvers_ = 0;
};

}  // namespace machine
