// The light pen and its resident driver: the mouse-compatible INT 33h services, the BIOS
// light-pen call (INT 10h function 04h) and the driver's readiness query.
//
// Whoever holds the pen (the window's mouse or a touch, a script, a test) presses it onto
// the screen at a pixel, moves it while it touches and lifts it. The services answer as the
// driver does:
//
//   INT 33h 0   reset: AX = 0xFFFF (driver there), BX = 2 buttons; the cursor is hidden
//   INT 33h 1   show the cursor; 2 hide it. The driver counts: shown only when every hide
//               has been undone by a show
//   INT 33h 3   BX = buttons (bit 0: the pen's switch), CX = x, DX = y
//   INT 33h 4   puts the cursor at CX, DX (a place outside the screen shows nothing)
//   INT 33h 5   press data of button BX: AX = buttons, BX = presses since the last call for
//               it (then 0 again), CX, DX = where the last press was
//   INT 10h 04h AH = 1 (triggered) while the pen touches, and once after a touch no call
//               has reported yet; then BX = pixel column, CX = raster line, DH, DL =
//               character row and column of the current mode. AH = 0 otherwise
//   INT 10h 04h with BX = 0x4654, CX = 0x4744, DX = 0x504E: the readiness query; a ready
//               driver answers BX = 0 and leaves the other registers alone
//
// A touch too short for any call to see the switch closed still shows: function 3 reports
// the button pressed once, and function 04h reports it triggered once. The cursor follows
// the pen. Fault: a lost pen (SetLost) no longer answers the readiness query (BX stays as
// it was) and reports no touch until it is back.
#pragma once

#include "machine.h"
#include "registers.h"

namespace machine {

class LightPen {
  public:
    explicit LightPen(Machine& machine) : machine_(machine) {}
    LightPen(const LightPen&) = delete;
    LightPen& operator=(const LightPen&) = delete;

    // The hand on the pen, at screen pixels.
    void Press(int x, int y);
    void Move(int x, int y);  // while it touches; ignored in the air
    void Release();
    // Pressed at (x, y) now and lifted after `hold`.
    void Touch(int x, int y, Micros hold = 100'000);

    bool down() const { return down_; }
    int x() const { return x_; }
    int y() const { return y_; }

    // The driver stops answering (pen unplugged or its driver gone), or answers again.
    void SetLost(bool lost);
    bool lost() const { return lost_; }

    // The cursor as the program left it.
    bool cursorShown() const { return cursorLevel_ == 0; }
    int cursorX() const { return cursorX_; }
    int cursorY() const { return cursorY_; }

    // INT 33h and INT 10h function 04h: the registers at the call, changed into the answer.
    void MouseService(Registers& r);
    void PenPosition(Registers& r);

  private:
    void ShowCursor();

    Machine& machine_;
    bool down_ = false;
    int x_ = 0;
    int y_ = 0;
    bool lost_ = false;
    unsigned presses_ = 0;  // since the last function 5 call
    int pressX_ = 0;        // where the last press was
    int pressY_ = 0;
    bool unseenByStatus_ = false;  // a press function 3 has not reported
    bool unseenByBios_ = false;    // a press INT 10h 04h has not reported
    int cursorLevel_ = -1;
    int cursorX_ = 0;
    int cursorY_ = 0;
};

}  // namespace machine
