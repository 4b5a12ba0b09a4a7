// The voting terminal: the PC types the voting machine runs on, its alarm box and the alarm
// states, and the light-pen driver's readiness.
//
//   PC types 1, 2  ORVAN voting terminal: the alarm box on port 0x308 (0xF4 written once at
//                  start), the ORVAN reader, the pen always ready
//   PC types 5, 6  TESSARIO voting machine: the alarm box on a printer port (required), the
//                  TESSARIO reader, the pen driver asked before every reading
#pragma once

#include <cstdint>

#include "typepc.h"

// The PC-type byte of the accepted terminal, kept for the whole run.
extern unsigned char TYPE_PC;

// Alarm states of Set_Alarm.
inline constexpr int kAlarmOff = 252;    // both outputs off
inline constexpr int kAlarmLine1 = 253;  // output 1
inline constexpr int kAlarmLine2 = 254;  // output 2
inline constexpr int kAlarmBoth = 255;   // both outputs
// The beep: 2000 Hz for 3000 ms.
inline constexpr unsigned kBeepHz = 2000;
inline constexpr unsigned kBeepMs = 3000;

// True on the ORVAN voting terminal's PC types.
bool Orvan_Terminal();

// Creates the alarm box of the type; a refused type ends the program with "Voting Terminal ?".
// On types 1 and 2 writes 0xF4 to port 0x308. Returns 0.
int Check_Terminal(e_PcType type);
// False only on types 5 and 6 when the probe found no printer port with status bit 3 at 0.
bool Check_AlarmBox();
// Sets the alarm state (low byte 252 to 255; any other state leaves the outputs), then with
// `beep` sounds the speaker 2000 Hz for 3000 ms.
void Set_Alarm(int state, int beep);
// The light-pen driver answers ready (always on types other than 5 and 6).
bool Check_LightPen();
