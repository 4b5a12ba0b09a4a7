// The TESSARIO box's keyboard filter: keys that would interrupt or reboot the box never reach
// the BIOS; the others do.
#include <gtest/gtest.h>

#include <string>

#include "URNINT.h"
#include "box.h"
#include "machine.h"
#include "pc.h"
#include "pc_keyboard.h"

namespace {

using boxtest::Box;
using boxtest::Family;

class KeyboardFilter : public ::testing::Test {
  protected:
    KeyboardFilter() { Control_Keyboard(); }
    ~KeyboardFilter() override { Control_Keyboard_Restore(); }

    // Sends scan codes and lets them arrive; the BIOS shift flags seen on the way.
    unsigned char Send(const std::vector<unsigned char>& codes) {
        unsigned char flags = 0;
        for (unsigned char c : codes) {
            box.machine().keyboard().SendScanCode(c);
            box.machine().Delay(30'000);
            flags |= dos::peekb(0x40, 0x17);
        }
        box.machine().Delay(200'000);
        return flags;
    }
    std::string Typed() {
        std::string keys;
        while (dos::kbhit()) {
            keys += static_cast<char>(dos::getch());
        }
        return keys;
    }

    Box box{Family::Tessario};
};

TEST_F(KeyboardFilter, CtrlAltDelAndCtrlCDoNothing) {
    EXPECT_EQ(dos::CtrlBreakHandler(), &Control_Break);
    EXPECT_EQ(Control_Break(), 1);
    const unsigned char flags = Send({0x1D, 0x38, 0x53, 0xD3, 0xB8, 0x9D,  // Ctrl+Alt+Del
                                      0x1D, 0x2E, 0xAE, 0x9D,              // Ctrl+C
                                      0x1D, 0x46, 0xC6, 0x9D});            // Ctrl+Break
    EXPECT_EQ(flags & 0x0C, 0);  // the BIOS never saw Ctrl or Alt held
    // Del alone (an extended key: 0, then its scan code 0x53) and a plain c.
    EXPECT_EQ(Typed(), std::string("\0Sc", 3));
}

TEST_F(KeyboardFilter, PauseLeavesNoStrayKey) {
    Send({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    EXPECT_EQ(Typed(), "");
    box.machine().keyboard().Type("1\b\x1bO");
    box.machine().Delay(2'000'000);
    EXPECT_EQ(Typed(), "1\b\x1bO");
}

TEST_F(KeyboardFilter, LocksAndPrintScreenAreSwallowed) {
    const unsigned char flags = Send({0x3A, 0xBA, 0x45, 0xC5, 0x46, 0xC6, 0x37, 0xB7, 0x54, 0xD4});
    EXPECT_EQ(flags & 0x70, 0);  // no lock toggled
    EXPECT_EQ(Typed(), "");
    Control_Keyboard_Restore();
    Send({0x1D, 0x2E, 0xAE, 0x9D});
    EXPECT_EQ(Typed(), "\x03");  // without the filter Ctrl+C reaches the BIOS
    Control_Keyboard();
}

}  // namespace
