// The TESSARIO box's keyboard filter: the PC keyboard may type letters, digits and the few
// control keys the dialogs read, but can neither interrupt nor reboot the box.
#pragma once

#include "pc.h"

// The INT 9 handler found when the filter was installed.
extern dos::InterruptHandler Old_Keyboard_Handler;

// Installs the Ctrl-Break handler and the filter on INT 9.
void Control_Keyboard();
// Puts the INT 9 handler found at installation back.
void Control_Keyboard_Restore();
// INT 9: swallows Ctrl, Alt, keypad * / Print Screen, Caps, Num and Scroll Lock, SysRq and
// the Pause sequence; passes every other scan code on to the saved handler.
void Keyboard_Handler();
// Acknowledges the keyboard and ends the interrupt.
void Keyboard_Ack();
// Ctrl-Break: the program goes on.
int Control_Break();
