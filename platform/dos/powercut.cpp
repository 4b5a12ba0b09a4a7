#include "powercut.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drives.h"
#include "harderr.h"
#include "journal.h"

namespace power {

namespace {
long g_count = 0;
long g_target = 0;
bool g_tear = false;
bool g_cutting = false;
bool g_settingRead = false;
bool g_fromSetting = false;
// The forgetting disk's outcome the setting asks for at its cut, if any.
bool g_forget = false;
dos::Loss g_loss = dos::Loss::Unsynced;
// A write point between Begin and Finish, and the end a switch-off asked for meanwhile; a
// signal handler reads and sets them, on whatever thread it runs.
std::atomic<bool> g_inWrite{false};
std::atomic<void (*)()> g_end{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free &&
              std::atomic<void (*)()>::is_always_lock_free);

// MACHINE_POWER_CUT=N[,torn|,LOSS], read at the first write point of the run. With a loss of
// the forgetting disk (its name, dos::LossName) the journal runs from that first write point
// and, at the cut, the files are left as that outcome leaves them.
void ReadSetting() {
    if (g_settingRead) {
        return;
    }
    g_settingRead = true;
    const char* text = std::getenv("MACHINE_POWER_CUT");
    if (text == nullptr || *text == 0) {
        return;
    }
    const std::string setting(text);
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    const std::string rest(end);
    bool forget = false;
    for (dos::Loss loss : dos::kLosses) {
        if (rest == std::string(",") + dos::LossName(loss)) {
            forget = true;
            g_loss = loss;
        }
    }
    if (end == text || n < 1 || (!rest.empty() && rest != ",torn" && !forget)) {
        std::fprintf(stderr,
                     "MACHINE_POWER_CUT must be a write point N, N,torn or N,LOSS (a loss of "
                     "the forgetting disk).\n");
        std::exit(2);
    }
    g_target = n;
    g_tear = rest == ",torn";
    g_forget = forget;
    g_fromSetting = true;
    if (forget) {
        dos::StartJournal();
    }
}

// The end of a run cut by the setting.
[[noreturn]] void CutProcess(long at) {
    const char* how = g_tear ? " (torn)" : "";
    std::string lost;
    if (g_forget) {
        dos::CloseAllFiles();
        const std::vector<dos::Loss> losses = dos::Losses();
        bool differs = false;
        for (dos::Loss loss : losses) {
            differs = differs || loss == g_loss;
        }
        lost = std::string(" (") + dos::LossName(g_loss) + (differs ? ")" : ", as in order)");
        how = lost.c_str();
        dos::Forget(g_loss);
    }
    std::fprintf(stderr, "power cut at write point %ld%s\n", at, how);
    std::fflush(stderr);
    dos::End(kExitPowerCut);
}

}  // namespace

void ReadTheSetting() {
    ReadSetting();
}

void Arm(long n, bool tear) {
    g_settingRead = true;
    g_fromSetting = false;
    g_count = 0;
    g_target = n;
    g_tear = tear;
    g_cutting = false;
}

void Disarm() {
    Arm(0);
}

long Count() {
    return g_count;
}

std::size_t Begin(std::size_t size) {
    g_inWrite.store(true);
    if (g_end.load() != nullptr) {  // switched off just now: no new write
        g_inWrite.store(false);
        PowerOff();
        g_end.load()();
    }
    ReadSetting();
    ++g_count;
    g_cutting = g_target > 0 && g_count == g_target;
    return g_cutting && g_tear ? size / 2 : size;
}

void Finish() {
    g_inWrite.store(false);
    if (void (*end)() = g_end.load()) {
        PowerOff();
        end();
    }
    if (g_cutting) {
        // What was written before the cut is on the medium, the runs still being put
        // together included.
        dos::Settle();
        g_cutting = false;
        const long at = g_count;
        g_target = 0;
        if (g_fromSetting) {
            CutProcess(at);
        }
        throw Cut{at};
    }
}

void EndBetweenWrites(void (*end)()) noexcept {
    g_end.store(end);
    if (!g_inWrite.load()) {
        PowerOff();
        end();
    }
}

namespace {

struct Hook {
    std::atomic<void (*)(void*)> fn{nullptr};
    std::atomic<void*> context{nullptr};
};
Hook g_hooks[8];

}  // namespace

void AtPowerOff(void (*hook)(void*), void* context) noexcept {
    // A program that ends by exit() (the box without power) goes the same way.
    static const bool atExit = std::atexit([] { PowerOff(); }) == 0;
    (void)atExit;
    for (Hook& h : g_hooks) {
        if (h.fn.load() == nullptr) {
            h.context.store(context);
            h.fn.store(hook);
            return;
        }
    }
}

void ForgetAtPowerOff(void* context) noexcept {
    for (Hook& h : g_hooks) {
        if (h.context.load() == context) {
            h.fn.store(nullptr);
            h.context.store(nullptr);
        }
    }
}

void PowerOff() noexcept {
    for (Hook& h : g_hooks) {
        void (*fn)(void*) = h.fn.load();
        if (fn != nullptr) {
            fn(h.context.load());
        }
    }
}

}  // namespace power
