// The screen previewers on their files: candview (first input byte even; its display type
// from bits 1-2) or listview draws the screen from the file, then keys end it; with bit 3 the
// first key saves the screen as a picture under the name the file gives.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dosfile.h"
#include "fuzzsupport.h"
#include "graphics_host.h"
#include "pc_keyboard.h"
#include "previewtools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    fuzzsupport::ResetDrives();
    static const bool moved = [] {
        std::filesystem::current_path(fuzzsupport::HostPath('c', ""));
        return true;
    }();
    (void)moved;
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzzsupport::Put('c', "SCREEN.DAT", file);

    fuzzsupport::Station station;
    graphics::Reset();
    // A key a second, for every screen and message that waits for one ('F' saves a picture).
    const char keys[] = {(data[0] & 8) != 0 ? 'F' : 'x', 'x', 'x', 'x', 'x'};
    for (std::size_t i = 0; i < sizeof keys; ++i) {
        machine::Machine& m = station.machine();
        const char k = keys[i];
        m.After(machine::Micros{1'000'000} * static_cast<machine::Micros>(i + 1),
                [&m, k] { m.keyboard().PressKey(k); });
    }
    std::vector<std::string> args;
    if ((data[0] & 1) == 0) {
        args = {"candview", "SCREEN.DAT", std::to_string((data[0] >> 1) % 4)};
    } else {
        args = {"listview", "SCREEN.DAT"};
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());
    if ((data[0] & 1) == 0) {
        candview(argc, argv.data());
    } else {
        listview(argc, argv.data());
    }
    graphics::Reset();
    return 0;
}
