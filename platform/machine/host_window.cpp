/*
 * Wires the screen window to the machine's devices in one pass: handlers carry pen, key and quit
 * events in, while an observer and a listener carry the alarm box's text and the speaker's tones
 * out. Nothing is connected unless a window is wanted. The handlers keep references and pointers
 * into the machine, so it has to live as long as they may be called.
 */
#include "host_window.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "graphics_host.h"
#include "pc_devices.h"
#include "pc_keyboard.h"
#include "power_switch.h"
#include "settings.h"

namespace machine {

namespace {

// The PC a program runs as: the last name of its station directory ("box", "vm1").
std::string PcName() {
    std::error_code error;
    std::filesystem::path dir = std::filesystem::absolute(StationDirectory(), error);
    dir = dir.lexically_normal();
    // A path that ends in a separator has an empty last name: "/run/box/" gives "", so the parent
    // "/run/box" supplies "box".
    if (dir.filename().empty()) {
        dir = dir.parent_path();
    }
    return dir.filename().string();
}

}  // namespace

void ConnectWindow(Machine& machine) {
    if (!graphics::WindowWanted()) {
        return;
    }
    graphics::SetWindowName(std::string(program_invocation_short_name) + " (" + PcName() + ")");
    PcDevices& devices = machine.devices();
    LightPen& pen = devices.pen();
    graphics::SetPenHandler([&pen](int x, int y, bool down) {
        if (!down) {
            // The window reports just a position and a button state, so the pen's own state tells
            // a drag from a new touch.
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
        // Bit 7 marks a release: 0x57 flips the switch and 0xD7 is swallowed, so letting go does
        // not flip it back.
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
