/*
 * Holds the pen's state between the hand that moves it and the two register services that report
 * it. Press, Move and Release change contact and position; MouseService and PenPosition read them,
 * each with its own latch for an unreported touch, so an answer from one does not use up the
 * other's. Cursor changes reach the graphics host through ShowCursor.
 */
#include "light_pen.h"

#include <algorithm>

#include "graphics_host.h"

namespace machine {

namespace {

// The readiness query's signature in BX, CX and DX.
constexpr std::uint16_t kQueryBx = 0x4654;
constexpr std::uint16_t kQueryCx = 0x4744;
constexpr std::uint16_t kQueryDx = 0x504E;

// The pen sees only the screen.
int ClampX(int x) {
    return std::clamp(x, 0, graphics::kWidth - 1);
}
int ClampY(int y) {
    return std::clamp(y, 0, graphics::kHeight - 1);
}

}  // namespace

void LightPen::Press(int x, int y) {
    if (lost_) {
        return;
    }
    x = ClampX(x);
    y = ClampY(y);
    // Only the change from lifted to touching counts as a press. A Press while already down just
    // moves the pen, leaving the press count and place alone.
    if (!down_) {
        ++presses_;
        pressX_ = x;
        pressY_ = y;
        unseenByStatus_ = true;
        unseenByBios_ = true;
    }
    down_ = true;
    x_ = x;
    y_ = y;
    cursorX_ = x;
    cursorY_ = y;
    ShowCursor();
}

void LightPen::Move(int x, int y) {
    if (!down_) {
        return;
    }
    x = ClampX(x);
    y = ClampY(y);
    x_ = x;
    y_ = y;
    cursorX_ = x;
    cursorY_ = y;
    ShowCursor();
}

void LightPen::Release() {
    down_ = false;
}

void LightPen::Touch(int x, int y, Micros hold) {
    Press(x, y);
    machine_.After(hold, [this] { Release(); });
}

void LightPen::SetLost(bool lost) {
    lost_ = lost;
    if (lost) {
        // Clearing the latches too keeps a touch made before the loss from being reported once the
        // pen is back.
        down_ = false;
        presses_ = 0;
        unseenByStatus_ = false;
        unseenByBios_ = false;
    }
}

void LightPen::ShowCursor() {
    graphics::SetPenCursor(cursorShown(), cursorX_, cursorY_);
}

void LightPen::MouseService(Registers& r) {
    switch (r.ax) {
        case 0:  // reset
            r.ax = 0xFFFF;
            r.bx = 2;
            cursorLevel_ = -1;
            cursorX_ = graphics::kWidth / 2;
            cursorY_ = graphics::kHeight / 2;
            presses_ = 0;
            break;
        case 1:
            // The level stops at 0, so surplus shows are not saved up. After a reset (-1), two
            // hides give -3 and three shows are needed.
            if (cursorLevel_ < 0) {
                ++cursorLevel_;
            }
            break;
        case 2:
            --cursorLevel_;
            break;
        case 3: {
            // Press and Release between two calls leave down_ false but the latch set: this call
            // gives BX = 1 and the next BX = 0.
            const bool pressed = !lost_ && (down_ || unseenByStatus_);
            unseenByStatus_ = false;
            r.bx = pressed ? 1 : 0;
            r.cx = static_cast<std::uint16_t>(x_);
            r.dx = static_cast<std::uint16_t>(y_);
            break;
        }
        case 4:
            cursorX_ = static_cast<std::int16_t>(r.cx);
            cursorY_ = static_cast<std::int16_t>(r.dx);
            break;
        case 5: {
            // Presses are counted for button 0 alone; asking about another button answers zeros
            // and leaves the count standing.
            const bool button0 = r.bx == 0;
            r.ax = down_ ? 1 : 0;
            r.bx = button0 ? static_cast<std::uint16_t>(presses_) : 0;
            r.cx = static_cast<std::uint16_t>(button0 ? pressX_ : 0);
            r.dx = static_cast<std::uint16_t>(button0 ? pressY_ : 0);
            if (button0) {
                presses_ = 0;
            }
            break;
        }
        default:
            break;
    }
    ShowCursor();
}

void LightPen::PenPosition(Registers& r) {
    if (r.bx == kQueryBx && r.cx == kQueryCx && r.dx == kQueryDx) {
        if (!lost_) {
            r.bx = 0;
        }
        // Leaving before the latch is read means a readiness query does not use up an unreported
        // touch.
        return;
    }
    const bool triggered = !lost_ && (down_ || unseenByBios_);
    unseenByBios_ = false;
    if (!triggered) {
        r.SetAh(0);
        return;
    }
    // Character cells of the current mode: 8x16 in graphics, the text screen's otherwise.
    const bool text = !graphics::GraphicsMode();
    // In graphics mode y = 100 falls in row 100 / 16 = 6.
    const int cellHeight = text ? graphics::kTextCellHeight : 16;
    r.SetAh(1);
    r.bx = static_cast<std::uint16_t>(x_);
    r.cx = static_cast<std::uint16_t>(y_);
    r.SetDh(static_cast<std::uint8_t>(y_ / cellHeight));
    r.SetDl(static_cast<std::uint8_t>(x_ / graphics::kTextCellWidth));
}

}  // namespace machine
