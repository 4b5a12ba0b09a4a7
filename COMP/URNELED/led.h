// The ballot box's lamp and its serial LED board: base classes and the TESSARIO family.
// On a TESSARIO box the lamp exists only as its mirror on the screen and there is no LED
// board. Each family class is a singleton kept in its base's pointer.
#pragma once

struct scom;

class CLed {
  public:
    virtual ~CLed() = default;
    virtual int SetLED(char ledState);
    virtual int GetStateLed() { return 0; }
    // The lamp's mirror on the screen.
    virtual int DisplayScreen(char ledState);

    static CLed* Inst() { return m_pcInst; }
    static void DestroyInst();

  protected:
    static CLed* m_pcInst;
};

class CLedTessario : public CLed {
  public:
    static CLed* Instance();
};

class CSerialLed {
  public:
    virtual ~CSerialLed() = default;
    virtual int SetLed(int /*value*/) { return 0; }
    virtual void SetPointerCom(scom* /*port*/) {}
    virtual scom* GetPointerCom() { return nullptr; }

    static CSerialLed* Inst() { return m_pcInst; }
    static void DestroyInst();

  protected:
    static CSerialLed* m_pcInst;
};

class CSerialLedTessario : public CSerialLed {
  public:
    static CSerialLed* Instance();
};
