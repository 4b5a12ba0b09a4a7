#include "alarm_box.h"

namespace machine {

namespace {

constexpr std::uint8_t kOrvanInputBit = 0x10;
constexpr std::uint8_t kStatusInputBit = 0x08;
// A printer port's status lines with a box on it: not busy, no acknowledge, paper, selected,
// and the box's line on bit 3.
constexpr std::uint8_t kStatusIdle = 0xD7;

}  // namespace

AlarmBox::AlarmBox(Machine& machine, Kind kind, std::uint16_t port, bool inputActive)
    : machine_(machine),
      kind_(kind),
      port_(port),
      input_(inputActive),
      latch_(kind == Kind::OrvanTerminal ? 0x00 : 0xFF) {
    machine_.Map(port_, kind_ == Kind::OrvanTerminal ? 1 : 3, this);
}

AlarmBox::~AlarmBox() {
    machine_.Unmap(this);
}

bool AlarmBox::line1() const {
    return kind_ == Kind::OrvanTerminal ? (latch_ & 0x01) != 0 : (latch_ & 0x01) == 0;
}

bool AlarmBox::line2() const {
    return kind_ == Kind::OrvanTerminal ? (latch_ & 0x02) != 0 : (latch_ & 0x02) == 0;
}

void AlarmBox::SetInput(bool active) {
    if (active == input_) {
        return;
    }
    input_ = active;
    Changed();
}

std::string AlarmBox::Text() const {
    return std::string("alarm box: line 1 ") + (line1() ? "on" : "off") + ", line 2 " +
           (line2() ? "on" : "off") + ", voting " + (input_ ? "enabled" : "disabled");
}

void AlarmBox::ShowPanel(std::FILE* out) {
    panel_ = out;
    shown_.clear();
    Changed();
}

void AlarmBox::Changed() {
    for (auto& observer : observers_) {
        observer();
    }
    if (panel_) {
        std::string text = Text();
        if (text != shown_) {
            shown_ = text;
            std::fprintf(panel_, "%s\n", text.c_str());
            std::fflush(panel_);
        }
    }
}

std::uint8_t AlarmBox::Read(std::uint16_t port) {
    if (kind_ == Kind::OrvanTerminal) {
        return static_cast<std::uint8_t>((latch_ & ~kOrvanInputBit) |
                                         (input_ ? kOrvanInputBit : 0));
    }
    switch (port - port_) {
        case 0:
            return latch_;
        case 1:
            return static_cast<std::uint8_t>(kStatusIdle | (input_ ? 0 : kStatusInputBit));
        default:
            return static_cast<std::uint8_t>(0xE0 | control_);
    }
}

void AlarmBox::Write(std::uint16_t port, std::uint8_t value) {
    if (kind_ == Kind::PrinterPort && port - port_ == 2) {
        control_ = value & 0x1F;
        return;
    }
    if (kind_ == Kind::PrinterPort && port != port_) {
        return;  // the status register is read-only
    }
    const bool before1 = line1();
    const bool before2 = line2();
    latch_ = value;
    if (line1() != before1 || line2() != before2) {
        Changed();
    }
}

std::unique_ptr<AlarmBox> MakeAlarmBox(Machine& machine, const std::string& setting,
                                       std::string* error) {
    error->clear();
    if (setting.empty() || setting == "none") {
        return nullptr;
    }
    std::string head = setting;
    bool input = true;
    if (std::size_t comma = setting.find(','); comma != std::string::npos) {
        head = setting.substr(0, comma);
        const std::string option = setting.substr(comma + 1);
        if (option == "input=on") {
            input = true;
        } else if (option == "input=off") {
            input = false;
        } else {
            *error = "\"" + setting + "\": unknown option " + option;
            return nullptr;
        }
    }
    if (head == "orvan") {
        return std::make_unique<AlarmBox>(machine, AlarmBox::Kind::OrvanTerminal,
                                          AlarmBox::kOrvanPort, input);
    }
    std::uint16_t port = 0x378;
    if (head == "tessario:3BC" || head == "tessario:3bc") {
        port = 0x3BC;
    } else if (head == "tessario:278") {
        port = 0x278;
    } else if (head != "tessario" && head != "tessario:378") {
        *error = "\"" + setting + "\": an alarm box is \"orvan\" or \"tessario[:3BC|378|278]\"";
        return nullptr;
    }
    return std::make_unique<AlarmBox>(machine, AlarmBox::Kind::PrinterPort, port, input);
}

bool AlarmSwitchKey(AlarmBox& box, char key) {
    if (key != kAlarmSwitchKey && key != 'V') {
        return false;
    }
    box.SetInput(!box.input());
    return true;
}

}  // namespace machine
