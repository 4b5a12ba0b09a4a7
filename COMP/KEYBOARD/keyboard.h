// The ballot box's keypad: base class and the TESSARIO family, where the PC keyboard is the
// keypad. Every poll also hands the application's lamp state on to the lamp.
#pragma once

#include <cstdint>

class CKeyboard {
  public:
    virtual ~CKeyboard() = default;
    virtual int Getch(char ledState) = 0;
    virtual int Kbhit(char ledState, int delay) = 0;

    static CKeyboard* Inst() { return m_pcInst; }
    static void DestroyInst();

  protected:
    static CKeyboard* m_pcInst;
};

class CKeyboardTessario : public CKeyboard {
  public:
    static CKeyboard* Instance();

    // The upper-cased key waiting, or 0.
    int Kbhit(char ledState, int delay) override;
    // Waits for a key and returns it once, however long it is held.
    int Getch(char ledState) override;

  private:
    void ForwardLed(char ledState);
    static void Pause(int delay);

    static unsigned char m_ucLastLed;
    std::uint8_t m_ucHeldScan = 0;  // make code of the key last returned
};
