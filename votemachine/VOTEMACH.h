// The voting machine program: start-up, the state loop, the card-cycle states and the message
// state that turns every outcome into a screen, an alarm, an eject and a pause.
//
//   votemachine [-NOCARD] [-LPCURSOR]
//
// -NOCARD (demonstration): cards are read and checked, voted cards are accepted, nothing is
// written to a card, the diskette check is skipped and "Demo" shows on the waiting screen.
// -LPCURSOR shows the pen cursor. Both are compared without regard to case.
#pragma once

// The program: never returns of itself; returns the exit code of a fatal stop (1, or 255 when
// c:\PcType.dat cannot be read).
int VoteMachine(int argc, char* argv[]);

// Hardware-description file, terminal check, card reader and its first set-up.
void Init_Terminal();
// Ejects the card and waits until it is taken; 1.
int Ejecte_Carte();
