// A scripted reader for the echo-paced link and for serial lines: records what the host
// sends, echoes it when told to, and sends what the test says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"
#include "serial_peer.h"

class ScriptedReader : public machine::SerialPeer {
  public:
    struct Byte {
        machine::Micros at;
        std::uint8_t byte;
    };

    void Connect(machine::SerialLine* line) override {
        line_ = line;
        if (line_)
            line_->SetModemInputs({true, true, false, true});
    }
    void Receive(std::uint8_t byte, const machine::LineSettings&, std::uint8_t) override {
        received.push_back({line_->Owner().Now(), byte});
        if (echo)
            line_->Transmit(byte, settings);
    }
    void Send(const std::string& bytes) {
        for (char c : bytes)
            line_->Transmit(static_cast<std::uint8_t>(c), settings);
    }
    // Sends the bytes `gap` apart, starting now.
    void SendSpaced(const std::string& bytes, machine::Micros gap) {
        machine::Micros at = 0;
        for (char c : bytes) {
            machine::SerialLine* line = line_;
            machine::LineSettings s = settings;
            line_->Owner().After(at,
                                 [line, c, s] { line->Transmit(static_cast<std::uint8_t>(c), s); });
            at += gap;
        }
    }
    std::string Text() const {
        std::string s;
        for (const Byte& b : received)
            s += static_cast<char>(b.byte);
        return s;
    }

    bool echo = true;
    machine::LineSettings settings{9600, 8, 'N', 1};
    std::vector<Byte> received;
    machine::SerialLine* line_ = nullptr;
};
