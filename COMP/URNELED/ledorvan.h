// The ORVAN ballot box's lamp, on the box's port 0x3E0, and its serial LED board, on the
// validator reader's serial line.
#pragma once

#include "led.h"

class CLedOrvan : public CLed {
  public:
    static CLed* Instance();

    // Writes the lamp state byte (lamp code and relay bit) to the port, then mirrors it.
    int SetLED(char ledState) override;
};

class CSerialLedOrvan : public CSerialLed {
  public:
    static CSerialLed* Instance();

    // Sends the value as "%d\r" and waits, about a second at most, for the line to drain.
    // 0; -210 without a port record; -180 when nothing was queued or the line did not drain.
    int SetLed(int value) override;
    void SetPointerCom(scom* port) override { m_pCom = port; }
    scom* GetPointerCom() override { return m_pCom; }

  private:
    scom* m_pCom = nullptr;
};
