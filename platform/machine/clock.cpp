#include "clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "clock_keeper.h"
#include "drives.h"
#include "powercut.h"
#include "shared_files.h"

namespace machine {

namespace {

// Longest single sleep of a waiting program in real mode.
constexpr Micros kMaxSleep = 50'000;
// Safe points between two readings of the host clock by ServiceHostWhenDue: a program
// spinning through safe points passes many thousands of them in 16 ms.
constexpr unsigned kSafePointsPerHostCheck = 64;
// Real mode: how far machine time may fall behind the host's while the program works without
// ever waiting.
constexpr Micros kMaxLag = 50'000;

std::int64_t HostMicros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

}  // namespace

EventClock::EventClock(ClockMode mode, Micros virtualLimit)
    : mode_(mode), virtualLimit_(virtualLimit) {
    if (mode_ == ClockMode::Real)
        hostStart_ = HostMicros();
}

EventClock::~EventClock() {
    power::ForgetAtPowerOff(this);
}

bool EventClock::Share(const std::string& keeperPath, std::string* error) {
    if (mode_ != ClockMode::Virtual) {
        *error = "only a virtual clock can be shared";
        return false;
    }
    link_ = KeeperLink::Join(keeperPath, error);
    if (!link_)
        return false;
    SharedFiles::Share();
    now_ = std::max(now_, link_->grant().now);
    horizon_ = link_->grant().horizon;
    // The keeper learns when the program ends, switched off or cut.
    power::AtPowerOff(
        [](void* clock) {
            auto* c = static_cast<EventClock*>(clock);
            c->link_->Leaving(c->now_);
        },
        this);
    return true;
}

void EventClock::Touch(bool change) {
    if (!link_)
        return;
    if (now_ > horizon_) {
        dos::Settle();  // what this machine wrote is there for the others
        link_->WaitFor(now_);
        now_ = std::max(now_, link_->grant().now);
        horizon_ = link_->grant().horizon;
        SharedFiles::OthersMayHaveActed();
    }
    if (!change)
        return;
    link_->Changed(now_);
    const KeeperGrant& g = link_->grant();
    if (g.step > 0) {
        // The keeper's participant looks at the first point of its grid after the change.
        const Micros after = now_ > g.lookFrom ? now_ - g.lookFrom : 0;
        const Micros look =
            g.lookFrom + std::max<Micros>(1, (after + g.step - 1) / g.step) * g.step;
        horizon_ = std::min(horizon_, look);
    }
}

Micros EventClock::HostNow() const {
    return static_cast<Micros>(HostMicros() - hostStart_);
}

EventClock::EventId EventClock::At(Micros when, std::function<void()> fn) {
    std::uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots_.size());
        if (slot >= (1u << kSlotBits)) {
            std::fprintf(stderr, "machine: more than %u device events scheduled at once\n",
                         1u << kSlotBits);
            std::abort();
        }
        slots_.emplace_back();
    }
    const EventId id = (nextSerial_++ << kSlotBits) | slot;
    slots_[slot].id = id;
    slots_[slot].fn = std::move(fn);
    heap_.push_back({when, id});
    std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
    return id;
}

EventClock::EventId EventClock::After(Micros delay, std::function<void()> fn) {
    return At(Now() + delay, std::move(fn));
}

void EventClock::Cancel(EventId id) {
    const auto slot = static_cast<std::uint32_t>(id & ((EventId{1} << kSlotBits) - 1));
    if (id == 0 || slot >= slots_.size() || slots_[slot].id != id)
        return;
    slots_[slot].id = 0;
    slots_[slot].fn = nullptr;
    freeSlots_.push_back(slot);
    DropCancelled();
}

// Keeps a live event at the top of the heap.
void EventClock::DropCancelled() {
    while (!heap_.empty()) {
        const EventId top = heap_.front().id;
        if (slots_[top & ((EventId{1} << kSlotBits) - 1)].id == top)
            return;
        std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
        heap_.pop_back();
    }
}

Micros EventClock::NextEvent() const {
    return heap_.empty() ? kForever : heap_.front().when;
}

void EventClock::RunDueEvents() {
    if (inEvents_)
        return;
    inEvents_ = true;
    while (!heap_.empty() && heap_.front().when <= Now()) {
        const EventId id = heap_.front().id;
        std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
        heap_.pop_back();
        const auto slot = static_cast<std::uint32_t>(id & ((EventId{1} << kSlotBits) - 1));
        std::function<void()> fn = std::move(slots_[slot].fn);
        slots_[slot].id = 0;
        slots_[slot].fn = nullptr;
        freeSlots_.push_back(slot);
        DropCancelled();
        fn();
    }
    inEvents_ = false;
}

void EventClock::Spend(Micros cost) {
    if (mode_ == ClockMode::Virtual)
        now_ += cost;
}

void EventClock::AdvanceTo(Micros target) {
    Micros now = Now();
    if (target <= now)
        return;
    Micros next = std::min(target, NextEvent());
    if (mode_ == ClockMode::Virtual) {
        if (next > virtualLimit_) {
            std::fprintf(stderr,
                         "machine: the program is still waiting after %llu s of machine time "
                         "with nothing left to happen; stopping it\n",
                         static_cast<unsigned long long>(virtualLimit_ / 1'000'000));
            std::abort();
        }
        // On a shared clock too: the machine hands over only before it touches shared files.
        now_ = std::max(now_, next);
        return;
    }
    // Real mode, paced: an event due before the host's time (machine time catching up after
    // a stall) or within the lead runs at once, machine time ahead of the host's by the lead
    // at most; once the lead is used up the machine sleeps until the host has caught up. A
    // program polling a line a character at a time then sleeps in stretches of the lead.
    const Micros host = HostNow();
    if (next <= host + lead_) {
        now_ = std::max(now_, next);
        return;
    }
    // Nothing due before then: machine time is the host's again (or still ahead of it), and
    // the machine sleeps until the next event (or until the host has caught up with it),
    // watching the host inputs.
    const Micros wake = now_ > host ? now_ : next;
    now_ = std::max(now_, host);
    ServiceHost(std::min(wake - host, hostPumps_.empty() ? kMaxSleep : kHostServiceInterval));
    now_ = std::max(now_, std::min(next, HostNow()));
}

void EventClock::Pace() {
    // A program that works without waiting: machine time follows the host's, kMaxLag behind,
    // but never past an event not yet run, so the events it falls behind on still come one
    // at a time.
    const Micros host = HostNow();
    if (now_ + kMaxLag < host)
        now_ = std::min(host - kMaxLag, std::max(now_, NextEvent()));
}

void EventClock::ServiceHost(Micros timeout) {
    if (inHostService_)
        return;  // a pump or an input that reaches a safe point
    inHostService_ = true;
    struct Pumps {
        std::vector<std::function<void()>>& pumps;
        bool& busy;
        ~Pumps() {
            for (auto& pump : pumps)
                pump();
            busy = false;
        }
    } pumpAfterSleep{hostPumps_, inHostService_};  // after the sleep, however it ends
    std::vector<pollfd> fds;
    for (HostInput* in : hostInputs_)
        fds.push_back({in->Fd(), POLLIN, 0});
    timespec ts{static_cast<time_t>(timeout / 1'000'000),
                static_cast<long>((timeout % 1'000'000) * 1000)};
    if (fds.empty()) {
        if (timeout > 0)
            nanosleep(&ts, nullptr);
    } else if (::ppoll(fds.data(), fds.size(), &ts, nullptr) > 0) {
        std::vector<HostInput*> ready;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                ready.push_back(hostInputs_[i]);
        for (HostInput* in : ready)
            if (std::find(hostInputs_.begin(), hostInputs_.end(), in) != hostInputs_.end())
                in->Readable();
    }
    hostServedAt_ = HostMicros();
}

void EventClock::ServiceHostWhenDue() {
    if (mode_ != ClockMode::Real && hostPumps_.empty() && hostInputs_.empty())
        return;
    if (untilHostCheck_ > 0) {
        --untilHostCheck_;
        return;
    }
    untilHostCheck_ = kSafePointsPerHostCheck;
    if (mode_ == ClockMode::Real)
        Pace();
    if ((!hostPumps_.empty() || !hostInputs_.empty()) &&
        HostMicros() - hostServedAt_ >= static_cast<std::int64_t>(kHostServiceInterval))
        ServiceHost(0);
}

void EventClock::AddHostInput(HostInput* input) {
    hostInputs_.push_back(input);
}

void EventClock::RemoveHostInput(HostInput* input) {
    std::erase(hostInputs_, input);
}

}  // namespace machine
