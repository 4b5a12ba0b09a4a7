#include "orvan_station.h"

#include <cctype>
#include <map>

namespace machine {

namespace {

// Never destroyed: a station may outlive the other statics (the machine built from the
// settings is one of them).
std::map<Machine*, OrvanStation*>& Stations() {
    static auto* stations = new std::map<Machine*, OrvanStation*>;
    return *stations;
}

// How long the panel waits for the devices to settle before it prints.
constexpr Micros kPanelSettle = 40'000;

}  // namespace

OrvanStation::OrvanStation(Machine& machine, Kind kind) : machine_(machine), kind_(kind) {
    link_ = std::make_unique<ReaderLinkPort>(
        machine_, kind == Kind::BallotBox ? kBallotBoxLink : kTerminalLink, kLinkIrq);
    if (kind == Kind::BallotBox) {
        box_ = std::make_unique<OrvanBoxPort>(machine_);
        lcd_ = std::make_unique<PrinterPortLcd>(machine_);
    }
    // A second station on the same machine takes over the entry, which is why the destructor
    // erases it only when it still points to itself.
    Stations()[&machine_] = this;
}

OrvanStation::~OrvanStation() {
    // The observers capture this, and leds_ is shared and may outlive the station, so they are
    // removed first.
    ShowPanel(nullptr);
    auto it = Stations().find(&machine_);
    if (it != Stations().end() && it->second == this)
        Stations().erase(it);
}

OrvanStation* OrvanStation::Of(Machine& machine) {
    auto it = Stations().find(&machine);
    return it == Stations().end() ? nullptr : it->second;
}

std::unique_ptr<SerialPeer> OrvanStation::TapLeds(std::unique_ptr<SerialPeer> device) {
    auto tap = std::make_unique<SerialTap>(std::move(device));
    tap->AddListener(leds_);
    return tap;
}

bool OrvanStation::HandleKey(char key) {
    if (!box_)
        return false;
    // Keypad keys come first; 'p' and 'b' are not among them, so the two sets do not clash.
    if (OrvanBoxPort::IsKey(key))
        return box_->PressKey(key);
    switch (std::tolower(static_cast<unsigned char>(key))) {
        case 'p':
            box_->SetMains(!box_->mains());
            return true;
        case 'b':
            box_->SetBatteryFitted(!box_->batteryFitted());
            return true;
        default:
            return false;
    }
}

std::string OrvanStation::PanelText() const {
    std::string text;
    if (lcd_) {
        text += '|';
        text += lcd_->Line(0);
        text += "|\n|";
        text += lcd_->Line(1);
        text += "|\n";
    }
    if (box_) {
        text += "lamp " + std::to_string(box_->lamp()) + ", relay " +
                (box_->relay() ? "on" : "off") + ", mains " + (box_->mains() ? "on" : "off") +
                ", battery " + (box_->batteryFitted() ? "in" : "out");
        if (leds_->value() >= 0)
            text += ", LED board " + std::to_string(leds_->value());
        text += "\n";
    }
    return text;
}

void OrvanStation::ShowPanel(std::FILE* out) {
    panel_ = out;
    std::function<void()> changed;
    // With a null `out` the function stays empty, and setting it below detaches the observers.
    if (out)
        changed = [this] { PanelChanged(); };
    if (box_)
        box_->SetObserver(changed);
    if (lcd_)
        lcd_->SetObserver(changed);
    leds_->SetObserver(changed);
    if (!out && panelEvent_) {
        machine_.Cancel(panelEvent_);
        panelEvent_ = 0;
    }
    if (out)
        PanelChanged();
}

void OrvanStation::PanelChanged() {
    // Changes during the wait need no event of their own, because the text is made when the event
    // fires. A lamp change at 0 ms and a display change at 10 ms give one print at 40 ms.
    if (panelEvent_ || !panel_)
        return;
    std::weak_ptr<int> alive = alive_;
    panelEvent_ = machine_.After(kPanelSettle, [this, alive] {
        if (alive.expired())
            return;
        panelEvent_ = 0;
        std::string text = PanelText();
        // A voting terminal's text is empty, equal to the initial shown_, so nothing is printed
        // for it.
        if (!panel_ || text == shown_)
            return;
        shown_ = text;
        std::fprintf(panel_, "%s", text.c_str());
        std::fflush(panel_);
    });
}

}  // namespace machine
