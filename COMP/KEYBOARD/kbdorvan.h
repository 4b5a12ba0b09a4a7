// The ORVAN ballot box's keypad: a 3x4 key matrix on the box's port 0x3E0. A row is selected
// by writing its bit (1, 2, 4) together with the lamp and relay bits, and its four columns
// read back active low in bits 0..3.
//
//            1     2     4     8    (columns)
//   row 0   '1'   '4'   '7'   'O'
//   row 1   '2'   '5'   '8'   '0'
//   row 2   '3'   '6'   '9'   'N'
//
// Several keys of one row at once read as 'x', which callers take as no usable key.
#pragma once

#include "keyboard.h"

class CKeyboardOrvan : public CKeyboard {
  public:
    static CKeyboard* Instance();

    // Waits until no key is down, then until one is, and returns it.
    int Getch(char ledState) override;
    // One scan of the rows, `delay` empty passes between selecting a row and reading it:
    // the key down, or 0.
    int Kbhit(char ledState, int delay) override;
    // The key of a row's column bits; writes the lamp state back without row bits.
    int TraitTc(char columns, char row, int ledState);
};
