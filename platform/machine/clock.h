// The machine's clock and the device events scheduled on it, and how a waiting program
// spends time.
//
// The clock counts microseconds. In virtual mode it moves only when the machine spends time,
// and a wait jumps straight to the next event. In real mode it follows the host's monotonic
// clock: a wait sleeps until the next event, waking early when a host input (the terminal, a
// host serial port) has something. Machine time moves when the program waits (and, for a
// program that never waits, a little behind the host's): when the host kept the program from
// running for a while, it does not jump over what happened meanwhile but catches up event by
// event, so the program sees each event in turn as the PC it stands for, which never stops,
// would have.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace machine {

using Micros = std::uint64_t;

enum class ClockMode { Real, Virtual };

inline constexpr Micros kForever = ~Micros{0};
// Longest host time between two looks at the host inputs and pumps (a window's events)
// while a program runs.
inline constexpr Micros kHostServiceInterval = 16'000;

// A host file descriptor the machine watches while the program waits (real mode): the
// terminal a person types on, a host serial port.
class HostInput {
  public:
    virtual ~HostInput() = default;
    virtual int Fd() const = 0;
    virtual void Readable() = 0;
};

class KeeperLink;

class EventClock {
  public:
    // virtualLimit: a program still waiting after this much machine time in virtual mode, with
    // nothing left to happen, is stuck; the clock stops it.
    EventClock(ClockMode mode, Micros virtualLimit);
    ~EventClock();

    // Virtual mode: shares the station's clock with the other machines of a run through the
    // keeper at `keeperPath` (clock_keeper.h); blocks until the keeper lets this machine run,
    // and the clock then starts at the station's time. False with the reason when there is no
    // keeper there.
    bool Share(const std::string& keeperPath, std::string* error);
    bool shared() const { return link_ != nullptr; }

    ClockMode mode() const { return mode_; }
    Micros Now() const { return now_; }
    // Real mode: how far machine time may run ahead of the host's, so that a waiting program
    // sleeps in stretches instead of at every event (0: never ahead, as with a device on a
    // host port).
    void SetLead(Micros lead) { lead_ = lead; }

    using EventId = std::uint64_t;
    EventId At(Micros when, std::function<void()> fn);
    EventId After(Micros delay, std::function<void()> fn);
    void Cancel(EventId id);
    Micros NextEvent() const;
    // Runs the events that are due, in time order; an event may schedule others. Not entered
    // again from inside an event.
    void RunDue() {
        if (!heap_.empty() && heap_.front().when <= Now())
            RunDueEvents();
    }

    // Virtual mode: the time a piece of work costs (nothing in real mode, where it is spent).
    void Spend(Micros cost);
    // One step of a wait towards target: to target or the next event, whichever comes first
    // (real mode: at most a short sleep, and less when a host input wakes it).
    void AdvanceTo(Micros target);

    // Shared clock: the program is about to look at (change: to change) files another process
    // may change (shared_files.h). Past its horizon the machine first hands the clock over and
    // waits until no other process can act before its time.
    void Touch(bool change);

    void AddHostInput(HostInput* input);
    void RemoveHostInput(HostInput* input);
    // Called after every sleep of a real-mode wait, which then lasts a few milliseconds at
    // most: a window's events, a terminal that shows the screen.
    void AddHostPump(std::function<void()> pump) { hostPumps_.push_back(std::move(pump)); }
    // Looks at the host inputs and runs the pumps when kHostServiceInterval of host time has
    // passed since they last ran, whatever the program is doing: called at every safe point,
    // so a program that spins without ever waiting still hears the window and the terminal.
    // Cheap: the host clock is read only every so many calls, and not at all without inputs
    // or pumps.
    void ServiceHostWhenDue();

  private:
    Micros HostNow() const;
    // Real mode, at safe points: keeps a program that never waits close behind the host.
    void Pace();
    void RunDueEvents();
    // Hands what the host inputs have to them, waiting at most `timeout` for the first; then
    // runs the pumps.
    void ServiceHost(Micros timeout);

    ClockMode mode_;
    Micros virtualLimit_;
    Micros now_ = 0;  // machine time
    Micros lead_ = 0;
    std::unique_ptr<KeeperLink> link_;  // shared virtual clock
    Micros horizon_ = 0;                // shared: up to when it may touch shared files
    std::int64_t hostStart_ = 0;        // real mode: host monotonic time at start, in micros
    // The events: a heap of (time, id) over slots that hold their functions. An event's id
    // carries its slot in its low bits and grows with each event above them, so the heap
    // runs events of the same time in the order they were scheduled. A cancelled event
    // frees its slot at once and leaves its heap entry, skipped when it comes up.
    struct Queued {
        Micros when;
        EventId id;
        bool operator>(const Queued& o) const { return when != o.when ? when > o.when : id > o.id; }
    };
    struct Slot {
        EventId id = 0;  // 0: free
        std::function<void()> fn;
    };
    static constexpr int kSlotBits = 24;
    void DropCancelled();
    std::vector<Queued> heap_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    EventId nextSerial_ = 1;
    bool inEvents_ = false;
    std::vector<HostInput*> hostInputs_;
    std::vector<std::function<void()>> hostPumps_;
    std::int64_t hostServedAt_ = 0;  // host monotonic time the host was last serviced
    unsigned untilHostCheck_ = 0;    // safe points left before the host clock is read again
    bool inHostService_ = false;
};

}  // namespace machine
