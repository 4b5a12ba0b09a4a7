// A machine with an emulated TESSARIO reader on COM1, in virtual time.
#pragma once

#include <memory>

#include "card_slots.h"
#include "machine.h"
#include "scratch.h"
#include "tessario_emulator.h"
#include "uart8250.h"

class ReaderBench {
  public:
    explicit ReaderBench(const std::string& dir, int com = 0) : scope_(machine_) { Add(dir, com); }
    // Another reader on another port of the same machine.
    machine::TessarioReaderEmulator* Add(const std::string& dir, int com) {
        auto r = std::make_unique<machine::TessarioReaderEmulator>(machine::CardSlots(dir));
        emulator = r.get();
        machine_.Com(com)->Attach(std::move(r));
        return emulator;
    }
    machine::Machine& machine() { return machine_; }
    machine::TessarioReaderEmulator* emulator;

  private:
    machine::Machine machine_;
    machine::MachineScope scope_;
};
