#include "clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "clock_keeper.h"

namespace machine {

namespace {

// Longest single sleep of a waiting program in real mode.
constexpr Micros kMaxSleep = 50'000;
// Longest sleep while a host pump (a window) waits for its events.
constexpr Micros kPumpSleep = 16'000;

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

EventClock::~EventClock() = default;

bool EventClock::Share(const std::string& keeperPath, std::string* error) {
    if (mode_ != ClockMode::Virtual) {
        *error = "only a virtual clock can be shared";
        return false;
    }
    link_ = KeeperLink::Join(keeperPath, error);
    if (!link_)
        return false;
    now_ = std::max(now_, link_->now());
    horizon_ = link_->horizon();
    return true;
}

Micros EventClock::Now() const {
    if (mode_ == ClockMode::Real)
        return static_cast<Micros>(HostMicros() - hostStart_);
    return now_;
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

void EventClock::RunDue() {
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
        if (link_ && next > horizon_) {
            // Another machine (or the runner) may act first: the keeper decides.
            link_->WaitFor(next);
            horizon_ = link_->horizon();
            now_ = std::max(now_, link_->now());
            return;
        }
        now_ = std::max(now_, next);
        return;
    }
    // Real mode: sleep until the next event, watching the host inputs.
    Micros sleep = std::min(next - now, hostPumps_.empty() ? kMaxSleep : kPumpSleep);
    struct Pumps {
        std::vector<std::function<void()>>& pumps;
        ~Pumps() {
            for (auto& pump : pumps)
                pump();
        }
    } pumpAfterSleep{hostPumps_};  // after the sleep, however it ends
    std::vector<pollfd> fds;
    for (HostInput* in : hostInputs_)
        fds.push_back({in->Fd(), POLLIN, 0});
    timespec ts{static_cast<time_t>(sleep / 1'000'000),
                static_cast<long>((sleep % 1'000'000) * 1000)};
    if (fds.empty()) {
        nanosleep(&ts, nullptr);
        return;
    }
    if (::ppoll(fds.data(), fds.size(), &ts, nullptr) > 0) {
        std::vector<HostInput*> ready;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                ready.push_back(hostInputs_[i]);
        for (HostInput* in : ready)
            if (std::find(hostInputs_.begin(), hostInputs_.end(), in) != hostInputs_.end())
                in->Readable();
    }
}

void EventClock::AddHostInput(HostInput* input) {
    hostInputs_.push_back(input);
}

void EventClock::RemoveHostInput(HostInput* input) {
    std::erase(hostInputs_, input);
}

}  // namespace machine
