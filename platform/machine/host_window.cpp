#include "host_window.h"

#include <cstdio>

#include "graphics_host.h"
#include "pc_devices.h"
#include "pc_keyboard.h"
#include "power_switch.h"

namespace machine {

void ConnectWindow(Machine& machine) {
    if (!graphics::WindowWanted()) {
        return;
    }
    PcDevices& devices = machine.devices();
    LightPen& pen = devices.pen();
    graphics::SetPenHandler([&pen](int x, int y, bool down) {
        if (!down) {
            pen.Release();
        } else if (pen.down()) {
            pen.Move(x, y);
        } else {
            pen.Press(x, y);
        }
    });
    AlarmBox* alarm = devices.alarmBox();
    PcKeyboard& keyboard = machine.keyboard();
    graphics::SetScanHandler([&keyboard, alarm](int code) {
        if (alarm && (code & 0x7F) == kAlarmSwitchScanCode) {
            if ((code & 0x80) == 0) {
                alarm->SetInput(!alarm->input());
            }
            return;
        }
        keyboard.SendScanCode(static_cast<std::uint8_t>(code));
    });
    if (alarm) {
        alarm->AddObserver([alarm] { graphics::SetWindowTitle(alarm->Text()); });
        graphics::SetWindowTitle(alarm->Text());
    }
    machine.board().SetSpeakerListener([](int hz) { graphics::Tone(hz); });
    machine.AddHostPump([] { graphics::Pump(); });
    // Closing the window switches the PC off.
    graphics::SetQuitHandler([] {
        std::fputs("machine: the window was closed: the PC is switched off\n", stderr);
        SwitchOff();
    });
}

}  // namespace machine
