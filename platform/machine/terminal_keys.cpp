#include "terminal_keys.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "pc_keyboard.h"
#include "power_switch.h"

namespace machine {

namespace {

// The escape sequences terminals send for the PC's keys without a character (xterm, the
// Linux console, rxvt), after the ESC: the key's make code and whether it is a grey key.
// Others (F11, F12, keys with modifiers) have no key here.
struct SequenceKey {
    std::string_view sequence;
    std::uint8_t make;
    bool grey;
};

constexpr SequenceKey kSequenceKeys[] = {
    {"OP", 0x3B, false},   {"OQ", 0x3C, false},   {"OR", 0x3D, false},   {"OS", 0x3E, false},
    {"[11~", 0x3B, false}, {"[12~", 0x3C, false}, {"[13~", 0x3D, false}, {"[14~", 0x3E, false},
    {"[[A", 0x3B, false},  {"[[B", 0x3C, false},  {"[[C", 0x3D, false},  {"[[D", 0x3E, false},
    {"[[E", 0x3F, false},  {"[15~", 0x3F, false}, {"[17~", 0x40, false}, {"[18~", 0x41, false},
    {"[19~", 0x42, false}, {"[20~", 0x43, false}, {"[21~", 0x44, false}, {"[A", 0x48, true},
    {"OA", 0x48, true},    {"[B", 0x50, true},    {"OB", 0x50, true},    {"[C", 0x4D, true},
    {"OC", 0x4D, true},    {"[D", 0x4B, true},    {"OD", 0x4B, true},    {"[H", 0x47, true},
    {"OH", 0x47, true},    {"[1~", 0x47, true},   {"[7~", 0x47, true},   {"[F", 0x4F, true},
    {"OF", 0x4F, true},    {"[4~", 0x4F, true},   {"[8~", 0x4F, true},   {"[2~", 0x52, true},
    {"[3~", 0x53, true},   {"[5~", 0x49, true},   {"[6~", 0x51, true},
};

}  // namespace

TerminalKeys::TerminalKeys(Machine& machine, int fd, KeyFilter filter)
    : machine_(machine), fd_(fd), filter_(std::move(filter)) {
    if (isatty(fd_) && tcgetattr(fd_, &saved_) == 0) {
        termios raw = saved_;
        raw.c_lflag &= ~(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        restore_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
        if (restore_)
            RestoreAtSwitchOff(fd_, &saved_, false);
    }
    machine_.AddHostInput(this);
}

TerminalKeys::~TerminalKeys() {
    machine_.RemoveHostInput(this);
    if (restore_) {
        ForgetAtSwitchOff(fd_);
        tcsetattr(fd_, TCSANOW, &saved_);
    }
}

void TerminalKeys::Readable() {
    char buf[64];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) {
        machine_.RemoveHostInput(this);  // end of input: nobody types any more
        return;
    }
    for (ssize_t i = 0; i < n; ++i) {
        char c = buf[i];
        if (c == 0x1B && i + 1 < n && (buf[i + 1] == '[' || buf[i + 1] == 'O')) {
            // An escape sequence, up to its final byte (the Linux console's function keys
            // "[[A".."[[E" have one more).
            const ssize_t from = i + 1;
            i += 2;
            if (buf[from] == '[' && i < n && buf[i] == '[')
                ++i;
            else
                while (i < n && !(buf[i] >= 0x40 && buf[i] <= 0x7E))
                    ++i;
            const std::string_view sequence(buf + from,
                                            static_cast<std::size_t>(std::min(i + 1, n) - from));
            for (const SequenceKey& key : kSequenceKeys) {
                if (key.sequence == sequence)
                    machine_.keyboard().PressCode(key.make, key.grey);
            }
            continue;
        }
        if (c == '\n')
            c = '\r';
        else if (c == 0x7F)
            c = 0x08;
        if (!filter_ || !filter_(c))
            machine_.keyboard().PressKey(c);
    }
}

}  // namespace machine
