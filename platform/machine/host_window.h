// The screen's window as part of the machine a person uses: the window's mouse button or a
// touch is the light pen, its keys are the PC keyboard's (F11 works the alarm box's
// voting-enabled switch instead), its title shows the alarm box's lines, the speaker sounds
// in it, the machine keeps the window showing and listening while the program runs, and
// closing the window switches the PC off (power_switch.h).
#pragma once

#include "machine.h"

namespace machine {

// The window key that works the alarm box's switch: F11's make code.
inline constexpr int kAlarmSwitchScanCode = 0x57;

// Connects the machine to the window when SCREEN_WINDOW asks for one.
void ConnectWindow(Machine& machine);

}  // namespace machine
