// A scripted serial peer for tests: records what the host sends, sends what the test says.
#pragma once

#include <cstdint>
#include <vector>

#include "serial_peer.h"

// Gives tests a hand-driven device on a serial line: arriving bytes are kept in order with their
// time, line settings and error bits, and the test sends bytes and sets the modem inputs itself.
struct Sent {
    machine::Micros at;
    std::uint8_t byte;
    machine::LineSettings settings;
    std::uint8_t errors;
};

class RecordingPeer : public machine::SerialPeer {
  public:
    void Connect(machine::SerialLine* line) override {
        line_ = line;
        // A null line is accepted here, but Send and Receive use the line unchecked and need a
        // connected one.
        if (line_)
            line_->SetModemInputs(lines);
    }
    void Receive(std::uint8_t byte, const machine::LineSettings& settings,
                 std::uint8_t errors) override {
        received.push_back({line_->Owner().Now(), byte, settings, errors});
    }
    void ModemOutputs(bool d, bool r) override {
        dtr = d;
        rts = r;
    }
    void Send(std::uint8_t byte, std::uint8_t errors = 0) {
        line_->Transmit(byte, settings, errors);
    }

    // The settings this side sends with; a test changes them to provoke a mismatch with the host.
    machine::LineSettings settings{9600, 7, 'E', 1};
    machine::ModemInputs lines{true, true, false, true};
    std::vector<Sent> received;
    bool dtr = false, rts = false;
    machine::SerialLine* line_ = nullptr;
};
