#include "power_switch.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "powercut.h"

namespace machine {

namespace {

// The terminals to put back, in slots a signal handler reads without locks: a slot is used
// once `fd` is set (after the rest), free while it is -1.
struct Terminal {
    std::atomic<int> fd{-1};
    termios modes{};
    bool hasModes = false;
    bool colours = false;
};
constexpr int kTerminals = 4;
Terminal g_terminals[kTerminals];

void PutBack(const Terminal& t, int fd) {
    if (t.colours) {
        static const char kPlain[] = "\x1b[0m\x1b[?25h\r\n";
        [[maybe_unused]] const ssize_t n = ::write(fd, kPlain, sizeof kPlain - 1);
    }
    if (t.hasModes) {
        ::tcsetattr(fd, TCSANOW, &t.modes);
    }
}

// The end of the run: the terminals put back, exit code 0. Async-signal-safe.
[[noreturn]] void Off() {
    for (const Terminal& t : g_terminals) {
        const int fd = t.fd.load();
        if (fd >= 0) {
            PutBack(t, fd);
        }
    }
    ::_exit(0);
}

void Say(const char* text) {
    [[maybe_unused]] const ssize_t n = ::write(2, text, std::strlen(text));
}

void OnSignal(int signo) {
    const int saved = errno;
    Say(signo == SIGINT    ? "machine: SIGINT: the PC is switched off\n"
        : signo == SIGTERM ? "machine: SIGTERM: the PC is switched off\n"
                           : "machine: SIGHUP: the PC is switched off\n");
    power::EndBetweenWrites(Off);
    errno = saved;  // in a write: the program goes on until it is done
}

}  // namespace

void InstallPowerSwitch() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the program was started with ignored (a background job, nohup) stays so.
        struct sigaction old {};
        if (::sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signo, &sa, nullptr);
    }
}

void SwitchOff() {
    std::fflush(stdout);
    std::fflush(stderr);
    power::EndBetweenWrites(Off);
}

void RestoreAtSwitchOff(int fd, const termios* modes, bool colours) {
    Terminal* slot = nullptr;
    for (Terminal& t : g_terminals) {
        if (t.fd.load() == fd) {
            t.fd.store(-1);  // out while it changes
            slot = &t;
        }
    }
    if (slot == nullptr) {
        for (Terminal& t : g_terminals) {
            if (t.fd.load() < 0) {
                slot = &t;
                slot->hasModes = false;
                slot->colours = false;
                break;
            }
        }
    }
    if (slot == nullptr) {
        return;
    }
    if (modes != nullptr) {
        slot->modes = *modes;
        slot->hasModes = true;
    }
    slot->colours = slot->colours || colours;
    slot->fd.store(fd);
}

void ForgetAtSwitchOff(int fd) {
    for (Terminal& t : g_terminals) {
        if (t.fd.load() == fd) {
            t.fd.store(-1);
        }
    }
}

}  // namespace machine
