/*
 * Runs the machine's core loop: programs come in through ports, waits and safe points, where
 * machine time moves on, due device events run and pending interrupts are then delivered. Devices
 * raise lines through SetIrq, and Deliver turns them into handler calls while the interrupt flag
 * is on. Port and tick reads also feed NotePoll, which turns a fruitless polling loop into a wait
 * for the next event or tick. Construction maps the core devices before the BIOS powers on.
 */
#include "machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bios.h"
#include "bios_data_area.h"
#include "drives.h"
#include "pc_devices.h"
#include "pc_keyboard.h"
#include "uart8250.h"

namespace machine {

namespace {

Machine* g_current = nullptr;
std::unique_ptr<Machine> g_fromEnvironment;

// Fixed machine time a port access costs in virtual mode.
constexpr Micros kPortCost = 1;
// Repeated reads that see nothing new before the program counts as idle.
constexpr int kIdlePolls = 64;
// Most different reads the poll-loop detector remembers at a time.
constexpr std::size_t kPollKeys = 1024;

// Puts both interrupt controllers on the bus through one device. The port number picks the
// controller and its bit 0 the register: 0x21 is register 1 of the master, 0xA1 register 1 of the
// slave.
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
      clock_(config_.clock, config_.virtualLimit),
      time_(clock_, {config_.year, config_.month, config_.day}, config_.hour, config_.minute,
            config_.second),
      master_(0x08, 0xB8),
      slave_(0x70, 0xFF),
      ports_(0x10000, nullptr),
      memory_(0x100000, 0) {
    clock_.SetLead(config_.realLead);
    // The station's time first, so that every device event is scheduled on it.
    if (!config_.clockKeeper.empty()) {
        std::string error;
        if (!clock_.Share(config_.clockKeeper, &error)) {
            std::fprintf(stderr, "machine: %s\n", error.c_str());
            std::_Exit(2);
        }
    }
    picPorts_ = std::make_unique<PicPorts>(*this);
    Map(0x20, 2, picPorts_.get());
    Map(0xA0, 2, picPorts_.get());
    keyboard_ = std::make_unique<PcKeyboard>(*this, config_.keyboard);
    Map(0x60, 1, keyboard_.get());
    Map(0x64, 1, keyboard_.get());
    board_ = std::make_unique<SystemBoard>(*this);
    Map(0x40, 4, board_.get());
    Map(0x61, 1, board_.get());
    static const std::uint16_t kComBase[4] = {uart8250::kCom1Base, uart8250::kCom2Base,
                                              uart8250::kCom3Base, uart8250::kCom4Base};
    static const int kComIrq[4] = {uart8250::kCom1Irq, uart8250::kCom2Irq, uart8250::kCom1Irq,
                                   uart8250::kCom2Irq};
    for (int i = 0; i < std::min(config_.comPorts, 4); ++i) {
        uarts_[i] = std::make_unique<Uart8250>(*this, kComBase[i], kComIrq[i]);
        Map(kComBase[i], uart8250::kRegisterCount, uarts_[i].get());
    }
    // The BIOS works through ports and memory, so it powers on only after the controllers,
    // keyboard, board and UARTs are mapped.
    bios_ = std::make_unique<Bios>(*this);
    bios_->PowerOn();
    devices_ = std::make_unique<PcDevices>(*this);
}

Machine::~Machine() {
    // The devices go while the bus and UARTs still exist. The UARTs then let go of their peers
    // before owned_ releases the objects kept alive for them.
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

// A machine set through SetCurrent stays its caller's; one built here is owned by
// g_fromEnvironment.
Machine& Machine::Get() {
    if (!g_current) {
        g_fromEnvironment = BuildMachineFromEnvironment();
        g_current = g_fromEnvironment.get();
    }
    return *g_current;
}

// ---------------------------------------------------------------- clock and events

bool Machine::WaitUntil(const std::function<bool()>& done, Micros deadline) {
    // Due events and interrupts run before the test, so done() sees their effects. It is asked
    // before the deadline is checked, so a condition met exactly at the deadline still returns
    // true.
    for (;;) {
        clock_.RunDue();
        Deliver();
        if (done && done())
            return true;
        Micros now = Now();
        if (now >= deadline)
            return false;
        Micros target = deadline;
        if (target == kForever && NextEvent() == kForever)
            target = NextTickAt();  // nothing scheduled: time still passes, tick by tick
        clock_.AdvanceTo(target);
        clock_.ServiceHostWhenDue();  // a virtual wait does not sleep
    }
}

void Machine::Delay(Micros duration) {
    Micros deadline = Now() + duration;
    WaitUntil(nullptr, deadline);
}

void Machine::SafePoint(Micros cost) {
    clock_.Spend(cost);
    clock_.RunDue();
    Deliver();
    clock_.ServiceHostWhenDue();
}

void Machine::NotePoll(std::uint64_t what, std::uint32_t value) {
    if (pollKeys_ >= kPollKeys) {
        // So many questions are no loop that waits.
        if (++pollGeneration_ == 0) {
            // The generation number has wrapped to 0, the mark of an unused slot. Wiping the table
            // and restarting at 1 keeps old slots from passing as current ones.
            std::fill(lastPoll_.begin(), lastPoll_.end(), PollSlot{});
            pollGeneration_ = 1;
        }
        pollKeys_ = 0;
    }
    if (lastPoll_.empty())
        lastPoll_.resize(2 * kPollKeys);
    // The table has 2048 slots, a power of two, so the mask keeps the hash in range. At most 1024
    // belong to the current generation, so the probe below ends at the key or at a free slot.
    const std::size_t mask = lastPoll_.size() - 1;
    std::size_t i = static_cast<std::size_t>((what * 0x9E3779B97F4A7C15ull) >> 40) & mask;
    while (lastPoll_[i].generation == pollGeneration_ && lastPoll_[i].key != what)
        i = (i + 1) & mask;
    PollSlot& slot = lastPoll_[i];
    // A new key or a changed answer ends the run of idle reads. The run spans all keys: two ports
    // read in turn, both already known and unchanged, reach 64 after 32 rounds.
    if (slot.generation != pollGeneration_ || slot.value != value) {
        if (slot.generation != pollGeneration_)
            ++pollKeys_;
        slot = {what, value, pollGeneration_};
        idlePolls_ = 0;
        return;
    }
    if (++idlePolls_ >= kIdlePolls) {
        idlePolls_ = 0;
        IdleWait();
    }
}

void Machine::IdleWait() {
    dos::Settle();  // the program waits: what it wrote reaches the disk
    // The next tick bounds the wait even with no event scheduled, so a loop that polls the tick
    // count sees it move.
    Micros target = std::min(NextEvent(), NextTickAt());
    clock_.AdvanceTo(target);
    clock_.RunDue();
    Deliver();
}

// ---------------------------------------------------------------- interrupts

void Machine::EnableInterrupts() {
    if_ = true;
    // A request that came in while the flag was off is delivered here, before the caller goes on.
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
        InterruptHandler handler = vectors_[vector] ? vectors_[vector] : Bios::UnclaimedInterrupt;
        // With the flag off, a safe point inside the handler starts no nested delivery unless the
        // handler enables interrupts itself.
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
    // The counter is wider than a port number, so a range running past 0xFFFF is cut off there
    // instead of wrapping to port 0.
    for (unsigned p = first; p < first + count && p < 0x10000; ++p)
        ports_[p] = device;
}

void Machine::Unmap(IoDevice* device) {
    std::replace(ports_.begin(), ports_.end(), device, static_cast<IoDevice*>(nullptr));
}

std::uint8_t Machine::In(std::uint16_t port) {
    // Due events run before the device is read, so the value already reflects them.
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
    // Addresses wrap at 1 MiB: 0x100010 becomes 0x00010.
    linear &= 0xFFFFF;
    for (const MemoryWindow& w : windows_)
        if (linear >= w.first && linear < w.end)
            return w.device->ReadMemory(linear - w.first);
    if (linear >= bda::kTicks && linear <= bda::kMidnight) {  // the live tick count
        SafePoint(kPortCost);
        std::uint32_t t = Ticks();
        std::uint8_t v = linear == bda::kMidnight
                             ? time_.MidnightPassed()
                             : static_cast<std::uint8_t>(t >> (8 * (linear - bda::kTicks)));
        // The offset keeps these keys above the port keys, which end at 0xFFFF.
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
    // The tick bytes are worked out at each read, so writes to them are dropped; SetTicks changes
    // the count.
    if (linear >= bda::kTicks && linear <= bda::kMidnight)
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

// Fills memory_ directly, because PokeByte refuses addresses inside a recorded ROM range. Bytes
// beyond 1 MiB are left out.
void Machine::LoadRom(std::uint32_t linear, const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size() && linear + i < memory_.size(); ++i)
        memory_[linear + i] = static_cast<std::uint8_t>(bytes[i]);
    rom_.emplace_back(linear, static_cast<std::uint32_t>(linear + bytes.size()));
}

void Machine::MapMemory(std::uint32_t linear, std::uint32_t size, MemoryDevice* device) {
    // A device has one window at a time, so mapping it again moves it. Where windows of different
    // devices overlap, the one mapped earlier answers.
    UnmapMemory(device);
    std::uint32_t end = std::min<std::uint32_t>(linear + size, 0x100000);
    windows_.push_back({linear, end, device});
}

void Machine::UnmapMemory(MemoryDevice* device) {
    std::erase_if(windows_, [device](const MemoryWindow& w) { return w.device == device; });
}

// ---------------------------------------------------------------- devices

Uart8250* Machine::Com(int index) {
    return index >= 0 && index < 4 ? uarts_[index].get() : nullptr;
}

}  // namespace machine
