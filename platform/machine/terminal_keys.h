// The terminal a person types on, as the PC keyboard: each character typed becomes a key
// press. Enter is the Enter key, Backspace and Escape are theirs; the escape sequences of
// F1 to F10 and the cursor keys are those keys, other sequences are dropped. Ctrl-C still
// stops the program, as switching the PC off would.
#pragma once

#include <termios.h>

#include <functional>

#include "machine.h"

namespace machine {

class TerminalKeys : public HostInput {
  public:
    // A key the filter takes (returns true for) does not reach the PC keyboard.
    using KeyFilter = std::function<bool(char)>;
    explicit TerminalKeys(Machine& machine, int fd = 0, KeyFilter filter = nullptr);
    ~TerminalKeys() override;

    int Fd() const override { return fd_; }
    void Readable() override;

  private:
    Machine& machine_;
    int fd_;
    KeyFilter filter_;
    bool restore_ = false;
    termios saved_{};
};

}  // namespace machine
