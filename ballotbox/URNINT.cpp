/*
 * Filters the keyboard by taking over INT 9: a scan code is either acknowledged here and dropped
 * or left to the handler that Control_Keyboard saved, which is why that must run before
 * Control_Keyboard_Restore.
 */
#include "URNINT.h"

dos::InterruptHandler Old_Keyboard_Handler = nullptr;

namespace {

// Only press codes match: releasing Ctrl sends 0x9D, which passes on.
bool Swallowed(unsigned char code) {
    switch (code) {
        case 0x1D:  // Ctrl
        case 0x37:  // keypad * / Print Screen
        case 0x38:  // Alt
        case 0x3A:  // Caps Lock
        case 0x45:  // Num Lock
        case 0x46:  // Scroll Lock / Break
        case 0x54:  // SysRq
            return true;
        default:
            return false;
    }
}

}  // namespace

void Control_Keyboard() {
    dos::ctrlbrk(Control_Break);
    Old_Keyboard_Handler = dos::getvect(9);
    dos::setvect(9, Keyboard_Handler);
}

void Control_Keyboard_Restore() {
    dos::setvect(9, Old_Keyboard_Handler);
}

// Pulses bit 7 of port 0x61, then sends end-of-interrupt to the controller; without that, a
// swallowed key would block later keyboard interrupts.
void Keyboard_Ack() {
    const unsigned char v = dos::inportb(0x61);
    dos::outportb(0x61, v | 0x80);
    dos::outportb(0x61, v);
    dos::outportb(0x20, 0x20);
}

void Keyboard_Handler() {
    const unsigned char code = dos::inportb(0x60);
    if (Swallowed(code)) {
        Keyboard_Ack();
        return;
    }
    if (code == 0xE1) {
        // The rest of the Pause sequence.
        for (int i = 0; i < 5; ++i) {
            dos::delay(20);
            dos::inportb(0x60);
        }
        Keyboard_Ack();
        return;
    }
    if (Old_Keyboard_Handler != nullptr) {
        Old_Keyboard_Handler();
    }
}

int Control_Break() {
    return 1;
}
