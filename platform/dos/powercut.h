// Power failure at a chosen write, for crash tests.
//
// Every medium of the station (files through the DOS layer, the flash EPROM) counts its write
// points here: each data write, create, rename and delete, each programmed byte and each
// erase. A test arms a cut at the n-th point; that write completes (or, when tearing, only its
// first half reaches the medium) and then `power::Cut` is thrown, unwinding to the test, which
// restarts the code on the same files, as after switching the PC on again.
//
// For a whole program run the setting MACHINE_POWER_CUT=N[,torn] arms the cut from the start:
// at the n-th write point the process ends at once, with a line on standard error and exit
// code kExitPowerCut, the media left as the cut left them.
#pragma once

#include <cstddef>

namespace power {

inline constexpr int kExitPowerCut = 5;

struct Cut {
    long at;  // the write point at which the power went
};

// Cut the power at write point n (1 = the next one); n <= 0 disarms. Replaces the setting.
void Arm(long n, bool tear = false);
// Reads MACHINE_POWER_CUT once: the media call it before they note a change, so that a
// forgetting disk's journal asked for there runs from the run's first change.
void ReadTheSetting();
void Disarm();
// Write points counted since the last Arm or Disarm (or since the start).
long Count();

// For the media: counts one write point of `size` bytes and returns how many of them reach
// the medium before the power goes (size, or less when the write is torn). Call Finish after
// writing them.
std::size_t Begin(std::size_t size);
// Throws Cut (or ends the process, armed by the setting) when the power went at the write
// just made.
void Finish();

// The PC switched off (a signal, the window closed): calls `end`, which ends the process, at
// once, or, while a write point is between Begin and Finish, as soon as that write is done,
// so the media are left as between two writes. Async-signal-safe, from any thread.
void EndBetweenWrites(void (*end)()) noexcept;

// What a medium must do when the power goes between two writes, before the end: write out
// what it holds in memory of writes already made (a run of file writes, flash cells), so the
// medium is left as if each write had gone straight to it; and the station's clock told that
// the program ends. Called by EndBetweenWrites, at a cut and at dos::End, so each hook must be
// safe in a signal handler (no allocation, no locks: plain memory and system calls). At most
// eight; Forget takes one out.
void AtPowerOff(void (*hook)(void*), void* context) noexcept;
void ForgetAtPowerOff(void* context) noexcept;
// Runs the hooks now.
void PowerOff() noexcept;

}  // namespace power
