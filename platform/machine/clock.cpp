#include "clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "clock_keeper.h"

namespace machine {

namespace {

// Longest single sleep of a waiting program in real mode.
constexpr Micros kMaxSleep = 50'000;
// Safe points between two readings of the host clock by ServiceHostWhenDue: a program
// spinning through safe points passes many thousands of them in 16 ms.
constexpr unsigned kSafePointsPerHostCheck = 64;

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
    EventId id = nextId_++;
    events_.emplace(std::make_pair(when, id), std::move(fn));
    eventTimes_[id] = when;
    return id;
}

EventClock::EventId EventClock::After(Micros delay, std::function<void()> fn) {
    return At(Now() + delay, std::move(fn));
}

void EventClock::Cancel(EventId id) {
    auto it = eventTimes_.find(id);
    if (it == eventTimes_.end())
        return;
    events_.erase({it->second, id});
    eventTimes_.erase(it);
}

Micros EventClock::NextEvent() const {
    return events_.empty() ? kForever : events_.begin()->first.first;
}

void EventClock::RunDue() {
    if (inEvents_)
        return;
    inEvents_ = true;
    while (!events_.empty() && events_.begin()->first.first <= Now()) {
        auto node = events_.extract(events_.begin());
        eventTimes_.erase(node.key().second);
        node.mapped()();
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
    ServiceHost(std::min(next - now, hostPumps_.empty() ? kMaxSleep : kHostServiceInterval));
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
    if (hostPumps_.empty() && hostInputs_.empty())
        return;
    if (untilHostCheck_ > 0) {
        --untilHostCheck_;
        return;
    }
    untilHostCheck_ = kSafePointsPerHostCheck;
    if (HostMicros() - hostServedAt_ >= static_cast<std::int64_t>(kHostServiceInterval))
        ServiceHost(0);
}

void EventClock::AddHostInput(HostInput* input) {
    hostInputs_.push_back(input);
}

void EventClock::RemoveHostInput(HostInput* input) {
    std::erase(hostInputs_, input);
}

}  // namespace machine
