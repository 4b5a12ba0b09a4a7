// The ORVAN ballot box's two-line, 20-column display on the printer port: the byte on the
// data port (0x378), then a pulse on bit 0 of the control port (0x37A), with bit 1 set for a
// controller command and clear for a character. Every line written is mirrored on the PC
// screen first and blanked up to its 20th column.
#pragma once

#include "lcd.h"

class CLcdOrvanUrne : public CLcd {
  public:
    static CLcd* Instance();
    ~CLcdOrvanUrne() override = default;

    // Eight-bit interface, two lines; address 0; cursor shift; display, cursor and blink
    // on; clear; entry mode increment. 0.
    int Initialise() override;
    // The column after the blanking (21 or more).
    int Display(int line, int column, const char* text) override;
    // One transfer: control 3 for a command, 1 for a character.
    void DisplayChar(unsigned char control, unsigned char data);
    int DelayLcd();
};
