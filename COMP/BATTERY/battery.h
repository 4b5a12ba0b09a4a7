// The ballot box's battery relay. A TESSARIO box has none: its state always reads 0x1F.
#pragma once

#include <cstdint>

enum e_State : std::int16_t {
    BATTERY_OFF = 0x00,
    BATTERY_ON = 0x20,
};

class CBattery {
  public:
    virtual ~CBattery() = default;
    virtual int SetBattery(e_State /*state*/) { return 0; }
    virtual char GetStateBattery() { return 0x1F; }

    static CBattery* Inst() { return m_pcInst; }
    static void DestroyInst();

  protected:
    static CBattery* m_pcInst;
};

class CBatteryTessario : public CBattery {
  public:
    static CBattery* Instance();
};
