// Runs a previewer in-process on a machine in virtual time, as a person uses it: the command
// line, then keys typed one after another while the screens wait; the screen can be looked at
// (or saved as PNG) between two keys.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics_host.h"
#include "machine.h"
#include "pc_keyboard.h"
#include "scratch.h"

class PreviewRun {
  public:
    PreviewRun() : scope_(machine_) {
        graphics::Reset();
        ::getcwd(oldDir_, sizeof oldDir_);
        ::chdir(dir_.path().c_str());  // the pictures go to the current directory
        ::setenv("MACHINE_SPOOL", spool().c_str(), 1);
    }
    ~PreviewRun() {
        ::unsetenv("MACHINE_SPOOL");
        ::chdir(oldDir_);
        graphics::Reset();
    }

    // Where the printer's output goes.
    std::string spool() const { return dir_ / "spool"; }

    const testsupport::ScratchDir& dir() const { return dir_; }
    machine::Machine& machine() { return machine_; }

    // Something done on the screen before the next key (a look, a PNG).
    void Look(std::function<void()> look) { steps_.push_back(std::move(look)); }
    void Key(char key) {
        steps_.push_back([this, key] { machine_.keyboard().PressKey(key); });
    }
    // A key without a character (a function or cursor key) by its make code.
    void Code(std::uint8_t make, bool grey = false) {
        steps_.push_back([this, make, grey] { machine_.keyboard().PressCode(make, grey); });
    }
    void Keys(const std::string& keys) {
        for (char k : keys) {
            Key(k);
        }
    }

    // Runs the tool; each step comes a second after the previous one.
    int Run(int (*tool)(int, char**), std::vector<std::string> args) {
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            machine_.After(machine::Micros{1'000'000} * (i + 1), steps_[i]);
        }
        steps_.clear();
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        return tool(static_cast<int>(args.size()), argv.data());
    }

  private:
    testsupport::ScratchDir dir_;
    machine::Machine machine_;
    machine::MachineScope scope_;
    std::vector<std::function<void()>> steps_;
    char oldDir_[4096] = {};
};
