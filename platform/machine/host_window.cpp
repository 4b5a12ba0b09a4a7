#include "host_window.h"

#include "graphics_host.h"
#include "pc_devices.h"

namespace machine {

void ConnectWindow(Machine& machine) {
    if (!graphics::WindowWanted()) {
        return;
    }
    LightPen& pen = machine.devices().pen();
    graphics::SetPenHandler([&pen](int x, int y, bool down) {
        if (!down) {
            pen.Release();
        } else if (pen.down()) {
            pen.Move(x, y);
        } else {
            pen.Press(x, y);
        }
    });
    machine.AddHostPump([] { graphics::Pump(); });
}

}  // namespace machine
