/*
 * Emulates a one-port key matrix with power sensing for the machine. Writes set a latch that
 * selects key rows and drives the relay; reads combine it with the held keys, mains and battery.
 * Simulated key presses are timed by machine events, while changes of supply or latch call the
 * observer first and then the power-loss callback if power went away.
 */
#include "orvan_box.h"

#include <cctype>

namespace machine {

namespace {
constexpr char kKeys[3][4] = {{'1', '4', '7', 'O'}, {'2', '5', '8', '0'}, {'3', '6', '9', 'N'}};
}

OrvanBoxPort::OrvanBoxPort(Machine& machine, std::uint16_t port) : machine_(machine), port_(port) {
    machine_.Map(port_, 1, this);
}

OrvanBoxPort::~OrvanBoxPort() {
    machine_.Unmap(this);
}

int OrvanBoxPort::KeyIndex(char key) {
    char k = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            if (kKeys[row][col] == k)
                return row * 4 + col;
    // The index is row * 4 + col and numbers the bit in down_: 'n' is raised to 'N' and gives 11.
    return -1;
}

bool OrvanBoxPort::IsKey(char key) {
    return KeyIndex(key) >= 0;
}

bool OrvanBoxPort::KeyDown(char key) {
    int i = KeyIndex(key);
    if (i < 0)
        return false;
    down_ |= 1u << i;
    return true;
}

bool OrvanBoxPort::KeyUp(char key) {
    int i = KeyIndex(key);
    if (i < 0)
        return false;
    down_ &= ~(1u << i);
    return true;
}

bool OrvanBoxPort::Held(char key) const {
    int i = KeyIndex(key);
    return i >= 0 && (down_ >> i) & 1;
}

bool OrvanBoxPort::PressKey(char key, Micros hold) {
    if (!KeyDown(key))
        return false;
    // The event may outlive this object, so the token is tested before `this` is used.
    std::weak_ptr<int> alive = alive_;
    machine_.After(hold, [this, alive, key] {
        if (!alive.expired())
            KeyUp(key);
    });
    return true;
}

void OrvanBoxPort::Type(std::string_view keys, Micros gap, Micros hold) {
    Micros at = 0;
    std::weak_ptr<int> alive = alive_;
    for (char key : keys) {
        // Presses start at 0, gap, 2 * gap and so on; a character without a key just uses up its
        // gap. A repeated key needs hold shorter than gap to be seen released in between.
        machine_.After(at, [this, alive, key, hold] {
            if (!alive.expired())
                PressKey(key, hold);
        });
        at += gap;
    }
}

bool OrvanBoxPort::Powered() const {
    return mains_ || (battery_ && (latch_ & kRelay));
}

// `before` must be taken ahead of the change, so that only a step from powered to unpowered is
// reported.
void OrvanBoxPort::PowerCheck(bool before) {
    if (before && !Powered() && powerLost_)
        powerLost_();
}

void OrvanBoxPort::Changed() {
    if (observer_)
        observer_();
}

void OrvanBoxPort::SetMains(bool on) {
    if (on == mains_)
        return;
    bool before = Powered();
    mains_ = on;
    Changed();
    PowerCheck(before);
}

void OrvanBoxPort::SetBatteryFitted(bool fitted) {
    if (fitted == battery_)
        return;
    bool before = Powered();
    battery_ = fitted;
    Changed();
    PowerCheck(before);
}

std::uint8_t OrvanBoxPort::Read(std::uint16_t) {
    std::uint8_t columns = 0;
    // Selected rows are merged, and a held key reads as 0: with latch 0x02 and '5' down, the low
    // four bits are 0x0D.
    for (int row = 0; row < 3; ++row)
        if (latch_ & (1 << row))
            columns |= (down_ >> (row * 4)) & 0x0F;
    std::uint8_t v = static_cast<std::uint8_t>(~columns & 0x0F);
    if (battery_)
        v |= kBatteryFitted;
    if (!mains_)
        v |= kPowerFailed;
    return v;
}

void OrvanBoxPort::Write(std::uint16_t, std::uint8_t value) {
    if (record_)
        writes_.push_back(value);
    bool before = Powered();
    std::uint8_t old = latch_;
    latch_ = value;
    // Switching rows in bits 0 to 2 does not notify the observer.
    if ((old ^ value) & 0x38)
        Changed();
    PowerCheck(before);
}

}  // namespace machine
