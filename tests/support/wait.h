// The one way a test waits for the machine, so that no test waits without a bound: done() is
// tried every `stepMicros` of machine time until it holds or `limitMs` of machine time have
// passed. With a step of 0 the test polls back to back, as a program's polling loop does
// (done() must then read the hardware, which moves the machine's time on); a cap on the tries
// bounds that too. Tests that use it link the machine (platform_machine).
#pragma once

#include "machine.h"

namespace testsupport {

// True once done() holds, false when it still does not after limitMs of machine time.
template <typename Done>
bool WaitFor(Done&& done, unsigned limitMs = 1000, machine::Micros stepMicros = 1000) {
    constexpr unsigned long kMaxTries = 10'000'000;
    machine::Machine& m = machine::Machine::Get();
    const machine::Micros end = m.Now() + machine::Micros{limitMs} * 1000;
    for (unsigned long tries = 0; tries < kMaxTries; ++tries) {
        if (done())
            return true;
        if (m.Now() >= end)
            return false;
        if (stepMicros)
            m.Delay(stepMicros);
    }
    return false;
}

}  // namespace testsupport
