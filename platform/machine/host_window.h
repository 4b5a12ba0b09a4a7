// The screen's window as part of the machine a person uses: the window's mouse button or a
// touch is the light pen, its keys are the PC keyboard's (F11 works the alarm box's
// voting-enabled switch instead), its title shows the alarm box's lines, the speaker sounds
// in it, and the machine's waits keep the window showing and listening.
#pragma once

#include "machine.h"

namespace machine {

// The window key that works the alarm box's switch: F11's make code.
inline constexpr int kAlarmSwitchScanCode = 0x57;

// Connects the machine to the window when SCREEN_WINDOW asks for one.
void ConnectWindow(Machine& machine);

}  // namespace machine
