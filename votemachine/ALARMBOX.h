// The alarm box of a voting machine: two output lines that ring and light it, and one input
// line, "voting enabled", that the polling station's staff switch.
//
//   ORVAN voting terminal: the terminal's I/O register at 0x308; outputs bits 0 and 1 active
//     high, the input bit 4 active when 1.
//   TESSARIO voting machine: a PC printer port; outputs data bits 0 and 1 active low, the
//     input status bit 3 active when 0. The box is found by probing the printer status ports
//     0x3BD, 0x379 and 0x279 for bit 3 at 0; the last one found is driven.
//
// Every output operation reads the port, keeps bits 2-7 as read and writes bits 1-0.
#pragma once

#include <cstdint>

#include "typepc.h"

class CAlarmBox {
  public:
    CAlarmBox() = default;
    // Virtual, so that the box is destroyed as the kind of box it is.
    virtual ~CAlarmBox() = default;
    CAlarmBox(const CAlarmBox&) = delete;
    CAlarmBox& operator=(const CAlarmBox&) = delete;

    virtual void SetOutput1() = 0;     // alarm state 253
    virtual void SetOutput2() = 0;     // 254
    virtual void SetOutputBoth() = 0;  // 255
    virtual void ClearOutputs() = 0;   // 252
    virtual bool IsInputActive() = 0;

    // The box; null until a family's Instance creates it.
    static CAlarmBox* Inst() { return m_pInst; }
    static void DestroyInst();

    // 2 when the box has a port, else 0.
    int GetPresent() const { return present; }
    std::uint16_t GetPort() const { return port; }
    // 0 at once when the input is not active, 255 once it has stayed active for `seconds`
    // seconds of the time of day; with 0 seconds a single sample.
    int WaitInput(int seconds);

  protected:
    static CAlarmBox* m_pInst;
    std::int16_t present = 0;
    std::uint16_t port = 0;
};

class CAlarmBoxOrvan : public CAlarmBox {
  public:
    static constexpr std::uint16_t kPort = 0x308;
    static constexpr std::uint8_t kInput = 0x10;

    // Creates the box when none exists; otherwise returns the existing one.
    static CAlarmBox* Instance();

    void SetOutput1() override { Write(0x01); }
    void SetOutput2() override { Write(0x02); }
    void SetOutputBoth() override { Write(0x03); }
    void ClearOutputs() override { Write(0x00); }
    bool IsInputActive() override;

  private:
    CAlarmBoxOrvan();
    void Write(std::uint8_t outputs);
};

class CAlarmBoxTessario : public CAlarmBox {
  public:
    static constexpr std::uint8_t kInput = 0x08;

    // Creates the box (probing the printer ports) when none exists; otherwise returns the
    // existing one.
    static CAlarmBox* Instance();

    void SetOutput1() override { Write(0x02); }
    void SetOutput2() override { Write(0x01); }
    void SetOutputBoth() override { Write(0x00); }
    void ClearOutputs() override { Write(0x03); }
    bool IsInputActive() override;

  private:
    CAlarmBoxTessario();
    void Write(std::uint8_t outputs);
};

// Facade over the box; each does nothing (and answers 0) when no box exists.
// Types 1 and 2: the ORVAN box; 5 and 6: the TESSARIO box. 0, or -1 for another type.
int InitAlarmBox(e_PcType type);
void FreeAlarmBox();
CAlarmBox* GetAlarmBox();
// The box's `present`; -1 without a box.
int AlarmBoxPresent();
void Alarm_Line1();
void Alarm_Line2();
void Alarm_Both();
void Alarm_Off();
// 0 or 255 (CAlarmBox::WaitInput); 0 without a box.
int Alarm_WaitInput(int seconds);
