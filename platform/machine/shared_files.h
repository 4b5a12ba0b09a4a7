// The files the processes of a station see of each other: the readers' card folders, the
// diskettes, the signal files of a station run.
//
// A process says when it looks at them and when it changes them. On the station's shared
// clock (clock_keeper.h) a machine may do either only while no other process can act before
// its time: past its horizon it first hands the clock over. Between hand-overs nobody else
// changes them, so what a process read of them holds until the next hand-over or its own next
// change: Epoch() tells when to read again. Without a shared clock another process (a person at
// a shell, a test) may change them at any time; the folders read are then watched (inotify)
// and Epoch() moves when something in them changed.
#pragma once

#include <cstdint>
#include <string>

namespace machine {

class SharedFiles {
  public:
    // Before the process reads such files, and before it changes them.
    static void Look();
    static void Change();
    // After it changed them: what it read of them before is read again.
    static void Changed();

    // Moves whenever what was read of them may no longer hold.
    static std::uint64_t Epoch();
    // A folder whose changes Epoch() must see without a shared clock; false when they cannot
    // be seen, and what is read of it must not be kept.
    static bool Watch(const std::string& dir);

    // The clock's side: this process takes part in a shared clock from now on (a machine, or
    // the keeper's own process), and another process may have changed the files (a hand-over).
    static void Share();
    static void OthersMayHaveActed();
};

}  // namespace machine
