#include "machine.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "pc_devices.h"
#include "pc_keyboard.h"
#include "uart8250.h"

namespace machine {

namespace {

Machine* g_current = nullptr;
std::unique_ptr<Machine> g_fromEnvironment;

// Fixed machine time each kind of hardware access costs in virtual mode.
constexpr Micros kPortCost = 1;
constexpr Micros kBiosCost = 5;
// Repeated reads that see nothing new before the program counts as idle.
constexpr int kIdlePolls = 64;
// Longest single sleep of a waiting program in real mode.
constexpr Micros kMaxSleep = 50'000;
// Longest sleep while a host pump (a window) waits for its events.
constexpr Micros kPumpSleep = 16'000;

std::int64_t HostMicros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

// Ticks after the given microseconds: 1193182 / 65536 ticks a second.
std::int64_t TicksOfMicros(std::int64_t us) {
    return static_cast<std::int64_t>((static_cast<__int128>(us) * 1193182) /
                                     (std::int64_t{65536} * 1'000'000));
}
// First microsecond at which the tick count reaches `ticks`.
std::int64_t MicrosOfTicks(std::int64_t ticks) {
    __int128 num = static_cast<__int128>(ticks) * 65536 * 1'000'000;
    return static_cast<std::int64_t>((num + 1193182 - 1) / 1193182);
}

std::int64_t DaysFromCivil(int y, int m, int d) {
    using namespace std::chrono;
    return sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}}
        .time_since_epoch()
        .count();
}

bool ValidDate(int y, int m, int d) {
    using namespace std::chrono;
    if (y < 1980 || y > 2099)
        return false;
    return year_month_day{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}}
        .ok();
}

// The BIOS's handler for hardware interrupts nobody has claimed: end of interrupt.
void UnclaimedIrq() {
    Machine& m = Machine::Get();
    if (m.pic(1).isr())
        m.Out(0xA0, 0x20);
    m.Out(0x20, 0x20);
}

class PicPorts : public IoDevice {
  public:
    explicit PicPorts(Machine& m) : m_(m) {}
    std::uint8_t Read(std::uint16_t port) override { return m_.pic(port >= 0xA0).Read(port & 1); }
    void Write(std::uint16_t port, std::uint8_t value) override {
        m_.pic(port >= 0xA0).Write(port & 1, value);
    }

  private:
    Machine& m_;
};

}  // namespace

Machine::Machine(const MachineConfig& config)
    : config_(config),
      master_(0x08, 0xB8),
      slave_(0x70, 0xFF),
      ports_(0x10000, nullptr),
      memory_(0x100000, 0) {
    if (config_.clock == ClockMode::Real)
        hostStart_ = HostMicros();
    if (!ValidDate(config_.year, config_.month, config_.day)) {
        config_.year = 2000;
        config_.month = 1;
        config_.day = 3;
    }
    startDay_ = DaysFromCivil(config_.year, config_.month, config_.day);
    std::int64_t secs = config_.hour * 3600 + config_.minute * 60 + config_.second;
    tickOrigin_ = TicksOfMicros(secs * 1'000'000) % kTicksPerDay;

    for (int v = 0x08; v < 0x10; ++v)
        vectors_[v] = UnclaimedIrq;
    for (int v = 0x70; v < 0x78; ++v)
        vectors_[v] = UnclaimedIrq;
    vectors_[0x09] = PcKeyboard::BiosInterrupt;

    picPorts_ = std::make_unique<PicPorts>(*this);
    Map(0x20, 2, picPorts_.get());
    Map(0xA0, 2, picPorts_.get());
    keyboard_ = std::make_unique<PcKeyboard>(*this, config_.keyboard);
    Map(0x60, 1, keyboard_.get());
    Map(0x64, 1, keyboard_.get());
    board_ = std::make_unique<SystemBoard>(*this);
    Map(0x40, 4, board_.get());
    Map(0x61, 1, board_.get());
    static const std::uint16_t kComBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    static const int kComIrq[4] = {4, 3, 4, 3};
    for (int i = 0; i < std::min(config_.comPorts, 4); ++i) {
        uarts_[i] = std::make_unique<Uart8250>(*this, kComBase[i], kComIrq[i]);
        Map(kComBase[i], 8, uarts_[i].get());
    }
    InitBiosData();
    devices_ = std::make_unique<PcDevices>(*this);
}

Machine::~Machine() {
    devices_.reset();
    for (auto& u : uarts_)
        if (u)
            u->Attach(nullptr);
    owned_.clear();
    if (g_current == this)
        g_current = nullptr;
}

Machine* Machine::Current() {
    return g_current;
}

Machine* Machine::SetCurrent(Machine* machine) {
    Machine* previous = g_current;
    g_current = machine;
    return previous;
}

std::unique_ptr<Machine> BuildMachineFromEnvironment();  // settings.cpp

Machine& Machine::Get() {
    if (!g_current) {
        g_fromEnvironment = BuildMachineFromEnvironment();
        g_current = g_fromEnvironment.get();
    }
    return *g_current;
}

void Machine::InitBiosData() {
    int fitted = 0;
    for (int i = 0; i < 4; ++i) {
        PokeWord(0x400 + 2 * i, uarts_[i] ? uarts_[i]->base() : 0);
        if (uarts_[i])
            ++fitted;
        memory_[0x47C + i] = 1;  // serial time-outs
    }
    PokeWord(0x408, 0x378);  // LPT1
    PokeWord(0x410, static_cast<std::uint16_t>(0x0021 | (fitted << 9) | (1 << 14)));
    PokeWord(0x41A, 0x1E);  // keyboard buffer head, tail
    PokeWord(0x41C, 0x1E);
    PokeWord(0x480, 0x1E);  // keyboard buffer start, end
    PokeWord(0x482, 0x3E);
}

// ---------------------------------------------------------------- clock and events

Micros Machine::Now() const {
    if (config_.clock == ClockMode::Real)
        return static_cast<Micros>(HostMicros() - hostStart_);
    return now_;
}

Machine::EventId Machine::At(Micros when, std::function<void()> fn) {
    EventId id = nextId_++;
    events_.emplace(std::make_pair(when, id), std::move(fn));
    eventTimes_[id] = when;
    return id;
}

Machine::EventId Machine::After(Micros delay, std::function<void()> fn) {
    return At(Now() + delay, std::move(fn));
}

void Machine::Cancel(EventId id) {
    auto it = eventTimes_.find(id);
    if (it == eventTimes_.end())
        return;
    events_.erase({it->second, id});
    eventTimes_.erase(it);
}

Micros Machine::NextEvent() const {
    return events_.empty() ? kForever : events_.begin()->first.first;
}

void Machine::RunDue() {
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

void Machine::AdvanceTo(Micros target) {
    Micros now = Now();
    if (target <= now)
        return;
    Micros next = std::min(target, NextEvent());
    if (config_.clock == ClockMode::Virtual) {
        if (next > config_.virtualLimit) {
            std::fprintf(stderr,
                         "machine: the program is still waiting after %llu s of machine time "
                         "with nothing left to happen; stopping it\n",
                         static_cast<unsigned long long>(config_.virtualLimit / 1'000'000));
            std::abort();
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
    int ms = static_cast<int>((sleep + 999) / 1000);
    if (fds.empty()) {
        timespec ts{static_cast<time_t>(sleep / 1'000'000),
                    static_cast<long>((sleep % 1'000'000) * 1000)};
        nanosleep(&ts, nullptr);
        return;
    }
    if (::poll(fds.data(), fds.size(), ms) > 0) {
        std::vector<HostInput*> ready;
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                ready.push_back(hostInputs_[i]);
        for (HostInput* in : ready)
            if (std::find(hostInputs_.begin(), hostInputs_.end(), in) != hostInputs_.end())
                in->Readable();
    }
}

bool Machine::WaitUntil(const std::function<bool()>& done, Micros deadline) {
    for (;;) {
        RunDue();
        Deliver();
        if (done && done())
            return true;
        Micros now = Now();
        if (now >= deadline)
            return false;
        Micros target = deadline;
        if (target == kForever && NextEvent() == kForever)
            target = NextTickAt();  // nothing scheduled: time still passes, tick by tick
        AdvanceTo(target);
    }
}

void Machine::Delay(Micros duration) {
    Micros deadline = Now() + duration;
    WaitUntil(nullptr, deadline);
}

void Machine::SafePoint(Micros cost) {
    if (config_.clock == ClockMode::Virtual)
        now_ += cost;
    RunDue();
    Deliver();
}

void Machine::NotePoll(std::uint32_t what, std::uint32_t value) {
    auto [it, inserted] = lastPoll_.try_emplace(what, value);
    if (inserted || it->second != value) {
        it->second = value;
        idlePolls_ = 0;
        return;
    }
    if (++idlePolls_ >= kIdlePolls) {
        idlePolls_ = 0;
        IdleWait();
    }
}

void Machine::IdleWait() {
    Micros target = std::min(NextEvent(), NextTickAt());
    AdvanceTo(target);
    RunDue();
    Deliver();
}

// ---------------------------------------------------------------- interrupts

void Machine::EnableInterrupts() {
    if_ = true;
    SafePoint(0);
}

void Machine::SetIrq(int irq, bool level) {
    if (irq < 8) {
        master_.SetLine(irq, level);
    } else {
        slave_.SetLine(irq - 8, level);
        UpdateCascade();
    }
}

void Machine::UpdateCascade() {
    master_.SetLine(2, slave_.Pending() >= 0);
}

int Machine::AcknowledgeInterrupt() {
    int line = master_.Pending();
    if (line < 0)
        return -1;
    master_.Acknowledge();
    if (line != 2)
        return master_.vectorBase() + line;
    int sline = slave_.Acknowledge();
    UpdateCascade();
    return slave_.vectorBase() + (sline < 0 ? 7 : sline);
}

void Machine::Deliver() {
    while (if_) {
        int vector = AcknowledgeInterrupt();
        if (vector < 0)
            return;
        ++delivered_;
        InterruptHandler handler = vectors_[vector] ? vectors_[vector] : UnclaimedIrq;
        if_ = false;
        ++deliverDepth_;
        Machine* previous = SetCurrent(this);  // the handler works on this machine
        handler();
        SetCurrent(previous);
        --deliverDepth_;
        if_ = true;  // the return from interrupt restores the flags of the interrupted code
    }
}

// ---------------------------------------------------------------- ports and memory

void Machine::Map(std::uint16_t first, unsigned count, IoDevice* device) {
    for (unsigned p = first; p < first + count && p < 0x10000; ++p)
        ports_[p] = device;
}

void Machine::Unmap(IoDevice* device) {
    std::replace(ports_.begin(), ports_.end(), device, static_cast<IoDevice*>(nullptr));
}

std::uint8_t Machine::In(std::uint16_t port) {
    SafePoint(kPortCost);
    IoDevice* d = ports_[port];
    std::uint8_t v = d ? d->Read(port) : 0xFF;
    NotePoll(port, v);
    return v;
}

void Machine::Out(std::uint16_t port, std::uint8_t value) {
    SafePoint(kPortCost);
    if (IoDevice* d = ports_[port])
        d->Write(port, value);
    if (port == 0x20 || port == 0xA0 || port == 0x21 || port == 0xA1)
        UpdateCascade();
    SafePoint(0);
}

std::uint8_t Machine::PeekByte(std::uint32_t linear) {
    linear &= 0xFFFFF;
    for (const MemoryWindow& w : windows_)
        if (linear >= w.first && linear < w.end)
            return w.device->ReadMemory(linear - w.first);
    if (linear >= 0x46C && linear <= 0x470) {
        SafePoint(kPortCost);
        std::uint32_t t = Ticks();
        std::uint8_t v = linear == 0x470 ? (AbsoluteTicks() / kTicksPerDay > flagDay_)
                                         : static_cast<std::uint8_t>(t >> (8 * (linear - 0x46C)));
        NotePoll(0x10000 + linear, v);
        return v;
    }
    return memory_[linear];
}

void Machine::PokeByte(std::uint32_t linear, std::uint8_t value) {
    linear &= 0xFFFFF;
    for (const MemoryWindow& w : windows_) {
        if (linear >= w.first && linear < w.end) {
            w.device->WriteMemory(linear - w.first, value);
            return;
        }
    }
    if (linear >= 0x46C && linear <= 0x470)
        return;
    for (auto& r : rom_)
        if (linear >= r.first && linear < r.second)
            return;
    memory_[linear] = value;
}

std::uint16_t Machine::PeekWord(std::uint32_t linear) {
    return static_cast<std::uint16_t>(PeekByte(linear) | (PeekByte(linear + 1) << 8));
}

void Machine::PokeWord(std::uint32_t linear, std::uint16_t value) {
    PokeByte(linear, value & 0xFF);
    PokeByte(linear + 1, value >> 8);
}

void Machine::LoadRom(std::uint32_t linear, const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size() && linear + i < memory_.size(); ++i)
        memory_[linear + i] = static_cast<std::uint8_t>(bytes[i]);
    rom_.emplace_back(linear, static_cast<std::uint32_t>(linear + bytes.size()));
}

void Machine::MapMemory(std::uint32_t linear, std::uint32_t size, MemoryDevice* device) {
    UnmapMemory(device);
    std::uint32_t end = std::min<std::uint32_t>(linear + size, 0x100000);
    windows_.push_back({linear, end, device});
}

void Machine::UnmapMemory(MemoryDevice* device) {
    std::erase_if(windows_, [device](const MemoryWindow& w) { return w.device == device; });
}

// ---------------------------------------------------------------- time of day

std::int64_t Machine::AbsoluteTicks() const {
    return tickOrigin_ + TicksOfMicros(static_cast<std::int64_t>(Now()));
}

std::uint32_t Machine::Ticks() const {
    return static_cast<std::uint32_t>(AbsoluteTicks() % kTicksPerDay);
}

void Machine::SetTicks(std::uint32_t ticks) {
    std::int64_t abs = AbsoluteTicks();
    std::int64_t day = abs / kTicksPerDay;
    tickOrigin_ += day * kTicksPerDay + (ticks % kTicksPerDay) - abs;
}

bool Machine::TakeMidnightFlag() {
    std::int64_t day = AbsoluteTicks() / kTicksPerDay;
    bool passed = day > flagDay_;
    flagDay_ = day;
    return passed;
}

Micros Machine::NextTickAt() const {
    std::int64_t next = AbsoluteTicks() + 1 - tickOrigin_;
    return static_cast<Micros>(MicrosOfTicks(next));
}

DosDate Machine::Today() const {
    using namespace std::chrono;
    std::int64_t day = startDay_ + AbsoluteTicks() / kTicksPerDay;
    year_month_day ymd{sys_days{days{day}}};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

int Machine::SetToday(const DosDate& date) {
    if (!ValidDate(date.year, date.month, date.day))
        return -1;
    startDay_ = DaysFromCivil(date.year, date.month, date.day) - AbsoluteTicks() / kTicksPerDay;
    return 0;
}

std::uint32_t Machine::TimeOfDayHundredths() const {
    std::int64_t t = Ticks();
    return static_cast<std::uint32_t>(t * 65536 * 100 / 1193182);
}

int Machine::SetTimeOfDay(int hour, int minute, int second, int hundredths) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        hundredths < 0 || hundredths > 99)
        return -1;
    std::int64_t us = ((hour * 3600 + minute * 60 + second) * 100 + hundredths) * 10'000LL;
    // The first tick at or after that time, so the time read back is never earlier.
    std::int64_t ticks = (us * 1193182 + 65536LL * 1'000'000 - 1) / (65536LL * 1'000'000);
    SetTicks(static_cast<std::uint32_t>(ticks));
    return 0;
}

std::int64_t Machine::CalendarSeconds() const {
    std::int64_t day = startDay_ + AbsoluteTicks() / kTicksPerDay;
    return day * 86400 + TimeOfDayHundredths() / 100;
}

// ---------------------------------------------------------------- devices

Uart8250* Machine::Com(int index) {
    return index >= 0 && index < 4 ? uarts_[index].get() : nullptr;
}

void Machine::AddHostInput(HostInput* input) {
    hostInputs_.push_back(input);
}

void Machine::RemoveHostInput(HostInput* input) {
    hostInputs_.erase(std::remove(hostInputs_.begin(), hostInputs_.end(), input),
                      hostInputs_.end());
}

// ---------------------------------------------------------------- BIOS services

std::uint16_t Machine::ComBase(int port) {
    if (port < 0 || port > 3)
        return 0;
    return PeekWord(0x400 + 2 * port);
}

// Waits as the BIOS serial routines do: for the port's time-out. 0 when done() came true.
int Machine::SerialWaitUntil(const std::function<bool()>& done, int port) {
    // Interrupts come in during the wait only when the caller had them enabled.
    Micros limit = config_.comTimeout * memory_[0x47C + port];
    return WaitUntil(done, Now() + limit) ? 0 : -1;
}

int Machine::BiosSerial(int function, std::uint8_t al, int port) {
    SafePoint(kBiosCost);
    std::uint16_t base = ComBase(port);
    if (base == 0)
        return 0x8000 | al;  // no such port: time-out
    auto lsr = [&] { return In(base + 5); };
    auto msr = [&] { return In(base + 6); };
    switch (function & 0xFF) {
        case 0: {  // initialise: speed, parity, stop bits, word length
            static const std::uint16_t kDivisor[8] = {1047, 768, 384, 192, 96, 48, 24, 12};
            std::uint16_t div = kDivisor[al >> 5];
            Out(base + 3, 0x80);
            Out(base + 0, div & 0xFF);
            Out(base + 1, div >> 8);
            Out(base + 3, al & 0x1F);
            Out(base + 1, 0);
            std::uint8_t l = lsr();
            return (l << 8) | msr();
        }
        case 1: {  // send a character
            Out(base + 4, 0x03);
            std::uint8_t status = 0;
            bool ok = SerialWaitUntil([&] { return (msr() & 0x30) == 0x30; }, port) == 0 &&
                      SerialWaitUntil([&] { return ((status = lsr()) & 0x20) != 0; }, port) == 0;
            if (!ok)
                return ((lsr() | 0x80) << 8) | al;
            Out(base, al);
            return (lsr() << 8) | al;
        }
        case 2: {  // receive a character
            Out(base + 4, 0x01);
            std::uint8_t errors = 0;
            bool ok = SerialWaitUntil([&] { return (msr() & 0x20) != 0; }, port) == 0 &&
                      SerialWaitUntil(
                          [&] {
                              std::uint8_t l = lsr();
                              errors |= l & 0x1E;
                              return (l & 0x01) != 0;
                          },
                          port) == 0;
            if (!ok)
                return (0x80 | errors) << 8;
            std::uint8_t c = In(base);
            return (errors << 8) | c;
        }
        case 3: {  // status
            std::uint8_t l = lsr();
            int status = (l << 8) | msr();
            NotePoll(0x20000 + port, status);
            return status;
        }
        default:
            return 0;
    }
}

int Machine::BiosKeyboard(int function) {
    SafePoint(kBiosCost);
    auto head = [&] { return PeekWord(0x41A); };
    auto tail = [&] { return PeekWord(0x41C); };
    switch (function & 0xFF) {
        case 0: {  // wait for a key and take it
            WaitUntil([&] { return head() != tail(); }, kForever);
            std::uint16_t h = head();
            std::uint16_t key = PeekWord(0x400 + h);
            h = static_cast<std::uint16_t>(h + 2 >= PeekWord(0x482) ? PeekWord(0x480) : h + 2);
            PokeWord(0x41A, h);
            return key;
        }
        case 1: {  // is a key waiting?
            int key = head() == tail() ? -1 : PeekWord(0x400 + head());
            NotePoll(0x30000, static_cast<std::uint32_t>(key));
            return key;
        }
        case 2:
            return memory_[0x417];
        default:
            return 0;
    }
}

}  // namespace machine
