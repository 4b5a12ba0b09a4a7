/*
 * Feeds a terminal's characters to the machine's PC keyboard. The constructor turns off line
 * buffering and echo and registers with the machine as a host input, Readable presses a key for
 * each character the filter leaves, and the destructor undoes both.
 */
#include "terminal_keys.h"

#include <unistd.h>

#include "pc_keyboard.h"

namespace machine {

TerminalKeys::TerminalKeys(Machine& machine, int fd, KeyFilter filter)
    : machine_(machine), fd_(fd), filter_(std::move(filter)) {
    if (isatty(fd_) && tcgetattr(fd_, &saved_) == 0) {
        termios raw = saved_;
        raw.c_lflag &= ~(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        restore_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
    }
    machine_.AddHostInput(this);
}

TerminalKeys::~TerminalKeys() {
    machine_.RemoveHostInput(this);
    if (restore_)
        tcsetattr(fd_, TCSANOW, &saved_);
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
        // The sequence 1B 5B 41 is dropped whole: i moves to the final byte 41 and the loop steps
        // past it. A lone 1B is pressed as Escape.
        if (c == 0x1B && i + 1 < n && (buf[i + 1] == '[' || buf[i + 1] == 'O')) {
            i += 2;  // an escape sequence: up to its final byte
            while (i < n && !(buf[i] >= 0x40 && buf[i] <= 0x7E))
                ++i;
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
