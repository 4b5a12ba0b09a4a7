// The PC's power switch for a program run from the settings.
//
// Ctrl-C (SIGINT), SIGTERM and SIGHUP, and a person closing the window, switch the PC off:
// the program ends at once with exit code 0, as when its power switch is turned. A write of
// the station's media in progress is finished first (power::EndBetweenWrites), so the files
// are left as between two writes; what was written stays, and nothing the program holds is
// saved on the way (a signal does not even flush standard output). The host's terminal gets
// back the modes and colours the machine changed.
#pragma once

#include <termios.h>

namespace machine {

// Installs the signal handlers (once). A signal the program was started with ignored (a
// background job of a script, nohup) stays ignored.
void InstallPowerSwitch();

// Switches the PC off now: ends the process with exit code 0. Standard output and error are
// flushed first; the caller says why on standard error. Returns only when called from inside
// a write (a pump reached while writing), which then ends the process once it is done.
void SwitchOff();

// A terminal the machine changed, put back when the PC is switched off: the modes it had
// (modes not null) and, with colours, plain colours and a shown cursor. Forget takes it out.
void RestoreAtSwitchOff(int fd, const termios* modes, bool colours);
void ForgetAtSwitchOff(int fd);

}  // namespace machine
