/*
 * Keeps one process-wide counter by which readers of shared files tell whether what they kept
 * still holds. Once sharing is on, the counter moves only through Changed and OthersMayHaveActed,
 * while Look and Change go to the current machine's TouchShared. Before that, Watch puts folders
 * on a single inotify instance, and Epoch drains its events before it answers.
 */
#include "shared_files.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <set>

#include "machine.h"

namespace machine {

namespace {

std::uint64_t g_epoch = 1;
bool g_shared = false;

// Without a shared clock: one inotify instance for the folders read.
struct Watches {
    int fd = -1;
    bool failed = false;
    std::set<std::string> dirs;
    std::map<int, std::string> byWatch;
};

Watches& TheWatches() {
    static auto* watches = new Watches;  // never destroyed: readers go at the end of the program
    return *watches;
}

// Takes what the kernel noted; true when something changed.
bool Drain(Watches& w) {
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // The descriptor is non-blocking, so an empty queue ends the loop here instead of hanging
        // Epoch.
        const ssize_t n = ::read(w.fd, buffer, sizeof buffer);
        if (n <= 0)
            return changed;
        changed = true;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->mask & IN_IGNORED) {  // the folder went: watched again when next read
                auto it = w.byWatch.find(e->wd);
                if (it != w.byWatch.end()) {
                    // The path must leave dirs too, or Watch would take the folder as still
                    // watched and add no new watch.
                    w.dirs.erase(it->second);
                    w.byWatch.erase(it);
                }
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

}  // namespace

void SharedFiles::Look() {
    if (Machine* m = Machine::Current(); m != nullptr && m->sharedClock())
        m->TouchShared(false);
}

void SharedFiles::Change() {
    if (Machine* m = Machine::Current(); m != nullptr && m->sharedClock())
        m->TouchShared(true);
}

void SharedFiles::Changed() {
    ++g_epoch;
}

std::uint64_t SharedFiles::Epoch() {
    if (g_shared)
        return g_epoch;
    Watches& w = TheWatches();
    // With no inotify instance every call moves the epoch, so nothing read counts as still valid.
    // The order of the tests keeps Drain off descriptor -1. Several waiting events move the epoch
    // by one step only.
    if (w.fd < 0 || Drain(w))
        ++g_epoch;
    return g_epoch;
}

bool SharedFiles::Watch(const std::string& dir) {
    if (g_shared)
        return true;
    Watches& w = TheWatches();
    if (w.fd < 0 && !w.failed) {
        w.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // A failed start is remembered, and later calls return false without trying again.
        w.failed = w.fd < 0;
    }
    if (w.fd < 0)
        return false;
    if (w.dirs.count(dir) != 0)
        return true;
    const int wd =
        ::inotify_add_watch(w.fd, dir.c_str(),
                            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF);
    if (wd < 0)
        return false;
    w.dirs.insert(dir);
    w.byWatch[wd] = dir;
    return true;
}

void SharedFiles::Share() {
    g_shared = true;
}

void SharedFiles::OthersMayHaveActed() {
    ++g_epoch;
}

}  // namespace machine
