/*
 * Picks decimal numbers out of the host's serial bytes, and fans one line out to a device and its
 * listeners. The board gathers digits until a carriage return and then publishes the number;
 * SerialTap just forwards each call.
 */
#include "led_board.h"

namespace machine {

SerialLedBoard::SerialLedBoard(LineSettings settings) : settings_(settings) {}

void SerialLedBoard::Receive(std::uint8_t byte, const LineSettings& settings, std::uint8_t errors) {
    // One bad byte spoils the whole line, up to the next carriage return that arrives without
    // error.
    if (errors || !settings.SameFraming(settings_)) {
        spoilt_ = true;
        return;
    }
    if (byte != '\r') {
        // Nine digits at most, so the largest number, 999999999, fits the int that std::stoi
        // returns.
        if (byte < '0' || byte > '9' || line_.size() >= 9)
            spoilt_ = true;
        else
            line_ += static_cast<char>(byte);
        return;
    }
    bool number = !spoilt_ && !line_.empty();
    std::string digits = line_;
    // The line state is reset before the observer runs, so the next line starts fresh.
    line_.clear();
    spoilt_ = false;
    if (!number)
        return;
    value_ = std::stoi(digits);
    values_.push_back(value_);
    if (observer_)
        observer_();
}

void SerialTap::Connect(SerialLine* line) {
    if (device_)
        device_->Connect(line);
    for (auto& l : listeners_)
        l->Connect(line);
}

void SerialTap::Receive(std::uint8_t byte, const LineSettings& settings, std::uint8_t errors) {
    // Listeners hear the byte first, before the device can react to it.
    for (auto& l : listeners_)
        l->Receive(byte, settings, errors);
    if (device_)
        device_->Receive(byte, settings, errors);
}

void SerialTap::ModemOutputs(bool dtr, bool rts) {
    for (auto& l : listeners_)
        l->ModemOutputs(dtr, rts);
    if (device_)
        device_->ModemOutputs(dtr, rts);
}

void SerialTap::HostSettingsChanged(const LineSettings& settings) {
    for (auto& l : listeners_)
        l->HostSettingsChanged(settings);
    if (device_)
        device_->HostSettingsChanged(settings);
}

}  // namespace machine
