/*
 * Treats each byte written into the window as a chip command or as the data of a program pulse,
 * and keeps the cells in step with an optional backing file. WriteMemory keeps the command state
 * in mode_ and hands pulses to Program and ErasePulse, which change cells_ between power::Begin
 * and power::Finish and mark the change through Store. The marked cells form one range, which
 * Flush writes later; the power-off hook runs WriteOut alone, without the sync. Without a backing
 * file fd_ stays -1 and nothing is marked or written.
 */
#include "flash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "drives.h"
#include "powercut.h"

namespace machine {

namespace {

constexpr std::uint8_t kIntel = 0x89;
constexpr std::uint8_t kId28F010 = 0xB4;
constexpr std::uint8_t kId28F020 = 0xBD;

// Clears only half of the bits (the low ones first) that `value` would clear in `old`.
std::uint8_t TornProgram(std::uint8_t old, std::uint8_t value) {
    // With old 0xFF and value 0xF0 the bits to clear are 0x0F; half of four is two, so 0x03 is
    // cleared and 0xFC is left. A pulse that would clear a single bit clears none, since 1 / 2 is
    // 0.
    unsigned clear = static_cast<std::uint8_t>(old & ~value);
    unsigned done = 0;
    for (int n = std::popcount(clear) / 2; n > 0; --n) {
        // Unsigned ~clear + 1 is the negative of clear, so the AND keeps just its lowest set bit:
        // 0x0C gives 0x04.
        unsigned low = clear & (~clear + 1);
        done |= low;
        clear &= ~low;
    }
    return static_cast<std::uint8_t>(old & ~done);
}

bool WriteAt(int fd, const std::uint8_t* data, std::size_t n, off_t at) {
    // pwrite may take fewer bytes than asked, so the rest is tried again from where it stopped.
    while (n > 0) {
        ssize_t w = ::pwrite(fd, data, n, at);
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<std::size_t>(w);
        at += w;
    }
    return true;
}

}  // namespace

FlashEprom::FlashEprom(Chip chip, const std::string& backingFile)
    : chip_(chip), cells_(chip == Chip::F28F010 ? 0x20000 : 0x40000, 0xFF) {
    sync_ = dos::SyncSetting();
    if (backingFile.empty())
        return;
    fd_ = ::open(backingFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw std::runtime_error("cannot open the flash backing file " + backingFile);
    struct stat st;
    ::fstat(fd_, &st);
    std::size_t have = static_cast<std::size_t>(st.st_size);
    if (have > cells_.size())
        have = cells_.size();
    std::size_t got = 0;
    while (got < have) {
        ssize_t r = ::pread(fd_, cells_.data() + got, have - got, static_cast<off_t>(got));
        if (r <= 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    // A new or short file is completed with erased bytes.
    if (static_cast<std::size_t>(st.st_size) != cells_.size()) {
        // The bytes that fit the chip are already in cells_, so the file can be emptied and
        // written anew; this also drops the tail of a file longer than the chip.
        if (::ftruncate(fd_, 0) != 0)
            throw std::runtime_error("cannot write the flash backing file " + backingFile);
        StoreAll();
        Flush();
    }
    power::AtPowerOff(WriteOut, this);
}

FlashEprom::~FlashEprom() {
    // Both registrations hold a pointer to this chip and must go before it does. Cells still
    // marked are not lost by this, because dirty_ stays set and Flush below writes them.
    power::ForgetAtPowerOff(this);
    dos::ForgetPutOffSync(this);
    if (fd_ >= 0) {
        Flush();
        ::close(fd_);
    }
}

void FlashEprom::PowerOn() {
    mode_ = Mode::ReadArray;
    pulseAddress_ = -1;
    pulseRun_ = 0;
    eraseRun_ = 0;
}

void FlashEprom::SetCells(const std::vector<std::uint8_t>& bytes) {
    std::fill(cells_.begin(), cells_.end(), 0xFF);
    std::copy_n(bytes.begin(), std::min(bytes.size(), cells_.size()), cells_.begin());
    StoreAll();
    Flush();
}

std::uint8_t FlashEprom::ReadMemory(std::uint32_t offset) {
    if (offset >= cells_.size())
        return 0xFF;
    if (mode_ == Mode::ReadId) {
        if (offset == 0)
            return kIntel;
        if (offset == 1)
            return chip_ == Chip::F28F010 ? kId28F010 : kId28F020;
    }
    return cells_[offset];
}

void FlashEprom::WriteMemory(std::uint32_t offset, std::uint8_t value) {
    if (offset >= cells_.size())
        return;
    // Tested before the commands, because a data byte such as 0x20 or 0x90 must be programmed and
    // not obeyed. The mode falls back first, so every pulse needs its own 0x40.
    if (mode_ == Mode::ProgramSetup) {
        mode_ = Mode::ReadArray;
        Program(offset, value);
        return;
    }
    switch (value) {
        case 0x00:
        case 0xFF:
            mode_ = Mode::ReadArray;
            break;
        case 0x90:
            mode_ = Mode::ReadId;
            break;
        case 0x40:
            mode_ = Mode::ProgramSetup;
            break;
        case 0xC0:
            mode_ = Mode::ProgramVerify;
            break;
        case 0xA0:
            mode_ = Mode::EraseVerify;
            break;
        case 0x20:
            // Only two 0x20 writes with no other command between them give a pulse: 0x20 0xFF 0x20
            // gives none and leaves the second one waiting for its partner.
            if (mode_ == Mode::EraseSetup) {
                mode_ = Mode::ReadArray;
                ErasePulse();
            } else {
                mode_ = Mode::EraseSetup;
            }
            break;
        default:
            mode_ = Mode::ReadArray;
            break;
    }
}

void FlashEprom::Program(std::uint32_t offset, std::uint8_t value) {
    ++programPulsesGiven_;
    // Only pulses in a row at one address add up. With programPulses at 3, pulses at A, A, B, A
    // leave the count at 1, and A needs two more.
    if (pulseAddress_ == static_cast<long>(offset)) {
        ++pulseRun_;
    } else {
        pulseAddress_ = offset;
        pulseRun_ = 1;
    }
    const bool whole = power::Begin(1) == 1;
    const int needed = static_cast<long>(offset) == faults_.slowAddress ? faults_.slowPulses
                                                                        : faults_.programPulses;
    if (static_cast<long>(offset) != faults_.stuckAddress && pulseRun_ >= needed) {
        std::uint8_t old = cells_[offset];
        cells_[offset] = whole ? static_cast<std::uint8_t>(old & value) : TornProgram(old, value);
        pulseRun_ = 0;
        pulseAddress_ = -1;
        Store(offset);
    }
    power::Finish();
}

void FlashEprom::ErasePulse() {
    ++erasePulsesGiven_;
    ++eraseRun_;
    // The number of bytes this pulse erases, counted from the start of the chip: the whole size,
    // or less when the power is cut here.
    const std::size_t reach = power::Begin(cells_.size());
    if (!faults_.eraseFails && eraseRun_ >= faults_.erasePulses) {
        std::fill_n(cells_.begin(), reach, 0xFF);
        eraseRun_ = 0;
        StoreAll();
    }
    power::Finish();
}

// The cells changed since the file was last written, written back (and synced, unless
// DOS_SYNC=0) when the machine settles: the program idle, a hand-over, a file made durable,
// the power cut, the end of the program. A record programmed a byte at a time, each byte
// with its own pulses, so costs one write and one sync.
void FlashEprom::Store(std::uint32_t offset) {
    if (fd_ < 0)
        return;
    // Within the pulse's write point: a switch-off waits for it, and finds the range whole.
    dirtyFrom_.store(std::min(dirtyFrom_.load(), offset));
    // dirtyTo_ is one past the last changed cell. Changes at 5 and 9 give the range 5 to 10; the
    // cells between are written again with the values they hold.
    dirtyTo_.store(std::max(dirtyTo_.load(), offset + 1));
    if (!dirty_) {
        dirty_ = true;
        dos::PutOffSync(this, [this] { Flush(); });
    }
}

void FlashEprom::StoreAll() {
    // Marking the first and the last cell stretches the range over the whole chip.
    Store(0);
    Store(static_cast<std::uint32_t>(cells_.size() - 1));
}

void FlashEprom::Flush() {
    if (fd_ < 0 || !dirty_)
        return;
    dos::ForgetPutOffSync(this);
    WriteOut(this);
    if (sync_)
        ::fsync(fd_);
    dirty_ = false;
    // The upper end goes first, so the range is already empty between the two stores and a
    // power-off hook running there writes nothing.
    dirtyTo_.store(0);
    dirtyFrom_.store(~std::uint32_t{0});
}

void FlashEprom::WriteOut(void* flash) {
    auto* f = static_cast<FlashEprom*>(flash);
    const std::uint32_t from = f->dirtyFrom_.load();
    const std::uint32_t to = f->dirtyTo_.load();
    if (f->fd_ >= 0 && from < to)
        WriteAt(f->fd_, f->cells_.data() + from, to - from, from);
}

void FitFlash(Machine& machine, FlashEprom& flash, unsigned segment) {
    machine.MapMemory(segment << 4, FlashEprom::kWindowSize, &flash);
}

void LoadBiosVersion(Machine& machine, const BiosVersion& version) {
    // The segment counts in units of 16 bytes: 0xFE9D:0x0022 becomes 0xFE9D0 + 0x22 = 0xFE9F2.
    machine.LoadRom((version.segment << 4) + version.offset, version.text);
}

}  // namespace machine
