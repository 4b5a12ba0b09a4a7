// The PC's power switch: Ctrl-C, SIGTERM, SIGHUP and the window closed switch the PC off with
// exit code 0, between two writes of its media, and the terminal gets its modes back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dosfile.h"
#include "flash.h"
#include "machine.h"
#include "pc.h"
#include "power_switch.h"
#include "powercut.h"
#include "scratch.h"
#include "terminal_keys.h"

#ifdef SCREEN_HAS_WINDOW
#include <SDL.h>
#include <graphics_host.h>

#include "host_window.h"
#endif

namespace {

using ::testing::ExitedWithCode;

class PowerSwitch : public ::testing::Test {
  protected:
    // Each death test starts a process of its own, where the switch is not installed yet.
    PowerSwitch() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PowerSwitch, ASignalSwitchesThePcOffAtOnce) {
    const struct {
        int signo;
        const char* name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                machine::InstallPowerSwitch();
                ::raise(c.signo);
                std::fputs("the program ran on\n", stderr);
                std::exit(3);
            },
            ExitedWithCode(0), std::string(c.name) + ": the PC is switched off")
            << c.name;
    }
}

// A write the signal comes in is finished, then the PC is off.
TEST_F(PowerSwitch, AWriteInProgressIsFinishedFirst) {
    EXPECT_EXIT(
        {
            machine::InstallPowerSwitch();
            power::Begin(1);
            ::raise(SIGTERM);
            std::fputs("the write is done\n", stderr);
            power::Finish();
            std::fputs("the program ran on\n", stderr);
            std::exit(3);
        },
        ExitedWithCode(0), "SIGTERM: the PC is switched off\nthe write is done\n$");
}

// What the program wrote before the switch-off is on the media as if each write had gone
// straight there: a store value written a byte at a time after its own seeks, and bytes
// programmed into the flash EPROM.
TEST_F(PowerSwitch, WhatWasWrittenIsOnTheMedia) {
    testsupport::ScratchDir scratch;
    // The death test's child runs this body again: it takes the parent's directory.
    ::setenv("URNE_POWERSWITCH_DIR", scratch.path().c_str(), 0);
    const std::string dir = std::getenv("URNE_POWERSWITCH_DIR");
    const std::string file = dir + "/FE_Ram";
    const std::string eprom = dir + "/eprom.bin";
    testsupport::WriteFile(file, std::string(16, '.'));
    EXPECT_EXIT(
        {
            machine::InstallPowerSwitch();
            machine::Machine m;
            machine::MachineScope scope(m);
            machine::FlashEprom flash(machine::FlashEprom::Chip::F28F010, eprom);
            machine::FitFlash(m, flash, 0xC000);
            const int h = dos::open(file.c_str(), dos::RDWR | dos::BINARY);
            for (int i = 0; i < 4; ++i) {
                dos::lseek(h, 5 + i, SEEK_SET);
                dos::write(h, "VOTE" + i, 1);
                dos::pokeb(0xC000, 0, 0x40);
                dos::pokeb(0xC000 + 320, static_cast<unsigned>(i), "VOTE"[i]);
                dos::pokeb(0xC000, 0, 0x00);
            }
            ::raise(SIGTERM);
            std::exit(3);
        },
        ExitedWithCode(0), "SIGTERM: the PC is switched off");
    EXPECT_EQ(testsupport::ReadFile(file), ".....VOTE.......");
    EXPECT_EQ(testsupport::ReadFile(eprom).substr(5120, 5), "VOTE\xFF");
    ::unsetenv("URNE_POWERSWITCH_DIR");
}

// A background job of a script, or a program started with nohup, keeps ignoring it.
TEST_F(PowerSwitch, ASignalIgnoredAtTheStartStaysIgnored) {
    EXPECT_EXIT(
        {
            ::signal(SIGINT, SIG_IGN);
            machine::InstallPowerSwitch();
            ::raise(SIGINT);
            std::exit(3);
        },
        ExitedWithCode(3), "");
}

// The terminal a person types on is in raw mode while the program runs; switched off, it
// gets its modes back.
TEST_F(PowerSwitch, TheTerminalGetsItsModesBack) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u);
    GTEST_FLAG_SET(death_test_style, "fast");  // the child has the terminal open
    EXPECT_EXIT(
        {
            machine::Machine m;
            machine::TerminalKeys keys(m, terminal);
            termios raw{};
            ::tcgetattr(terminal, &raw);
            if ((raw.c_lflag & (ICANON | ECHO)) != 0) {
                std::exit(3);  // not in raw mode
            }
            machine::SwitchOff();
        },
        ExitedWithCode(0), "");
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    ::close(terminal);
    ::close(master);
}

#ifdef SCREEN_HAS_WINDOW

TEST_F(PowerSwitch, ClosingTheWindowSwitchesThePcOff) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SCREEN_WINDOW", "1", 1);
    EXPECT_EXIT(
        {
            graphics::Reset();
            machine::MachineConfig config;
            config.clock = machine::ClockMode::Real;
            machine::Machine m(config);
            machine::MachineScope scope(m);
            machine::ConnectWindow(m);
            graphics::Pump();
            SDL_Event quit{};
            quit.type = SDL_QUIT;  // what a person's click on the close button brings
            SDL_PushEvent(&quit);
            m.Delay(100'000);
            std::exit(3);
        },
        ExitedWithCode(0), "the window was closed: the PC is switched off");
    unsetenv("SCREEN_WINDOW");
}

#endif

}  // namespace
