// Power failure at a chosen write, for crash tests.
//
// Every medium of the station (files through the DOS layer, the flash EPROM) counts its write
// points here: each data write, create, rename and delete, each programmed byte and each
// erase. A test arms a cut at the n-th point; that write completes (or, when tearing, only its
// first half reaches the medium) and then `power::Cut` is thrown, unwinding to the test, which
// restarts the code on the same files, as after switching the PC on again.
#pragma once

#include <cstddef>

namespace power {

struct Cut {
    long at;  // the write point at which the power went
};

// Cut the power at write point n (1 = the next one); n <= 0 disarms.
void Arm(long n, bool tear = false);
void Disarm();
// Write points counted since the last Arm or Disarm.
long Count();

// For the media: counts one write point of `size` bytes and returns how many of them reach
// the medium before the power goes (size, or less when the write is torn). Call Finish after
// writing them.
std::size_t Begin(std::size_t size);
// Throws Cut when the power went at the write just made.
void Finish();

}  // namespace power
