/*
 * Answers the questions that depend on the terminal type and drives the alarm outputs and the
 * beep. Check_Terminal works from its argument and does not set TYPE_PC, so the caller must store
 * the type before the other checks can tell the terminals apart.
 */
#include "TERMINAL.h"

#include "ALARMBOX.h"
#include "ETATMACH.h"
#include "pc.h"

unsigned char TYPE_PC = 0;

namespace {
constexpr unsigned kTerminalRegister = 0x308;
constexpr unsigned char kTerminalStart = 0xF4;  // both outputs off
}  // namespace

bool Orvan_Terminal() {
    return TYPE_PC == PC_ORVAN_VOTE_1 || TYPE_PC == PC_ORVAN_VOTE_2;
}

int Check_Terminal(e_PcType type) {
    // The alarm box comes first, so a refused type stops the program before the port is written.
    if (InitAlarmBox(type) < 0)
        Erreur_Fatale("Voting Terminal ?");
    if (type == PC_ORVAN_VOTE_1 || type == PC_ORVAN_VOTE_2)
        dos::outportb(kTerminalRegister, kTerminalStart);
    return 0;
}

bool Check_AlarmBox() {
    if (TYPE_PC != PC_TESSARIO_VOTE && TYPE_PC != PC_TESSARIO_VOTE_2)
        return true;
    return AlarmBoxPresent() == 2;
}

void Set_Alarm(int state, int beep) {
    // Only the low byte counts: -1 selects 255, both outputs.
    switch (state & 0xFF) {
        case kAlarmOff:
            Alarm_Off();
            break;
        case kAlarmLine1:
            Alarm_Line1();
            break;
        case kAlarmLine2:
            Alarm_Line2();
            break;
        case kAlarmBoth:
            Alarm_Both();
            break;
        default:
            break;
    }
    // The outputs are already set here and the beep does not change them.
    if (beep) {
        dos::sound(kBeepHz);
        dos::delay(kBeepMs);
        dos::nosound();
    }
}

bool Check_LightPen() {
    if (TYPE_PC != PC_TESSARIO_VOTE && TYPE_PC != PC_TESSARIO_VOTE_2)
        return true;
    // The PXL-BIOS driver's readiness query: BX 0 in the answer means ready.
    dos::REGS in{}, out{};
    in.x.ax = 0x0400;
    in.x.bx = 0x4654;
    in.x.cx = 0x4744;
    in.x.dx = 0x504E;
    dos::int86(0x10, &in, &out);
    return out.x.bx == 0;
}
