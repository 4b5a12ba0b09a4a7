// The screen's window as part of the machine a person uses: the window's mouse button or a
// touch is the light pen, and the machine's waits keep the window showing and listening.
#pragma once

#include "machine.h"

namespace machine {

// Connects the machine to the window when SCREEN_WINDOW asks for one.
void ConnectWindow(Machine& machine);

}  // namespace machine
