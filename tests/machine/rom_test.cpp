// The ROM texts a machine carries, read the way the hardware detector reads its signature
// addresses; and the keyboard controller's echo as the detector tests it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine.h"
#include "pc.h"
#include "rom.h"
#include "scratch.h"

using machine::Machine;
using machine::MachineScope;

namespace {

// The detector's table: PC type, address, bytes compared, text.
struct Signature {
    int type;
    unsigned segment, offset;
    unsigned length;
    const char* text;
};
constexpr Signature kSignatures[] = {{1, 0xC000, 0x0087, 15, "Voting Terminal"},
                                     {2, 0xC000, 0x00DF, 15, "Voting Terminal"},
                                     {3, 0xFE9D, 0x0022, 13, "Version 1.0.1"},
                                     {4, 0xC7FC, 0x0019, 13, "Version 2.0.0"}};

// The PC types whose signature the current machine's memory holds, compared as strings.
std::vector<int> Matches() {
    std::vector<int> types;
    for (const Signature& s : kSignatures) {
        char buffer[16] = {};
        for (unsigned i = 0; i < s.length; ++i) {
            buffer[i] = static_cast<char>(dos::peekb(s.segment, s.offset + i));
        }
        buffer[s.length] = '\0';
        if (std::strcmp(buffer, s.text) == 0) {
            types.push_back(s.type);
        }
    }
    return types;
}

TEST(Rom, SettingsPutTheBoardsTextsAtTheirAddresses) {
    testsupport::ScratchDir dir;
    std::string terminal(0x100, '\xFF');
    terminal.replace(0x87, 15, "Voting Terminal");
    testsupport::WriteFile(dir / "vt1.rom", terminal);
    std::string broken = terminal;
    broken[0x87 + 6] = '\0';  // "Voting" NUL "Terminal"
    testsupport::WriteFile(dir / "broken.rom", broken);
    testsupport::WriteFile(dir / "box.rom", "Version 1.0.1");

    struct Case {
        std::string setting;
        std::vector<int> matches;
        unsigned flashSegment;
    };
    const Case cases[] = {
        {"none", {}, 0xC000},
        {"terminal1", {1}, 0xC000},
        {"terminal2", {2}, 0xC000},
        {"terminal2,1.0.1", {2, 3}, 0xC000},
        {"2.0.0", {4}, 0xD000},
        {"2.0.0,1.0.1", {3, 4}, 0xD000},
        {"file=" + (dir / "vt1.rom"), {1}, 0xC000},
        {"file=" + (dir / "broken.rom"), {}, 0xC000},
        {"file=" + (dir / "box.rom") + "@FE9D:0022", {3}, 0xC000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Machine m;
        MachineScope scope(m);
        unsigned segment = 0xC000;
        ASSERT_EQ(machine::FitRom(m, c.setting, &segment), "");
        EXPECT_EQ(Matches(), c.matches);
        EXPECT_EQ(segment, c.flashSegment);
        if (c.setting == "terminal1") {
            dos::pokeb(0xC000, 0x87, 'X');  // ROM takes no writes
            EXPECT_EQ(dos::peekb(0xC000, 0x87), 'V');
        }
    }
    const std::vector<std::string> wrongs = {"3.0.0", "terminal3", "file=" + (dir / "missing.rom"),
                                             "file=" + (dir / "box.rom") + "@FE9D", "1.0.1,,"};
    for (const std::string& wrong : wrongs) {
        SCOPED_TRACE(wrong);
        Machine m;
        unsigned segment = 0xC000;
        EXPECT_NE(machine::FitRom(m, wrong, &segment), "");
    }
}

// The detector writes the echo command to port 0x60, waits 50 ms with the keyboard's
// interrupt running as usual, and reads the port back.
TEST(Rom, KeyboardEchoAsTheDetectorTestsIt) {
    for (bool attached : {true, false}) {
        SCOPED_TRACE(attached ? "keyboard" : "no keyboard");
        machine::MachineConfig config;
        config.keyboard = attached;
        Machine m(config);
        MachineScope scope(m);
        dos::outportb(0x60, 0xEE);
        dos::delay(50);
        EXPECT_EQ(dos::inportb(0x60) == 0xEE, attached);
        EXPECT_FALSE(dos::kbhit()) << "the echo is no key";
    }
}

}  // namespace
