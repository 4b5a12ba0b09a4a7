// The ORVAN family's own devices, fitted to a machine.
//
// Ballot box: its port 0x3E0 (keypad, lamp, battery relay, power line), the two-line display
// on the printer port (0x378, 0x37A), the urn reader's link at 0x3E8 on IRQ 5, and the serial
// LED board, which listens on the validator's serial line. Voting terminal: its reader's link
// at 0x300 on IRQ 5.
//
// For a person there is a panel: the display's two lines, the lamp, the relay, the power and
// the LED board, printed whenever they change, and keys typed on the terminal that work the
// box (HandleKey).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "led_board.h"
#include "machine.h"
#include "orvan_box.h"
#include "printer_lcd.h"
#include "reader_link.h"

namespace machine {

class OrvanStation {
  public:
    enum class Kind { BallotBox, VotingTerminal };
    static constexpr std::uint16_t kBallotBoxLink = 0x3E8;
    static constexpr std::uint16_t kTerminalLink = 0x300;
    static constexpr int kLinkIrq = 5;

    OrvanStation(Machine& machine, Kind kind);
    ~OrvanStation();
    OrvanStation(const OrvanStation&) = delete;
    OrvanStation& operator=(const OrvanStation&) = delete;

    // The ORVAN devices fitted to a machine; null when there are none.
    static OrvanStation* Of(Machine& machine);

    Kind kind() const { return kind_; }
    ReaderLinkPort& link() { return *link_; }
    OrvanBoxPort* box() { return box_.get(); }          // ballot box only
    PrinterPortLcd* lcd() { return lcd_.get(); }        // ballot box only
    SerialLedBoard* ledBoard() { return leds_.get(); }  // hears what TapLeds lines carry

    // The device for a COM port with the LED board listening beside it (device may be null).
    std::unique_ptr<SerialPeer> TapLeds(std::unique_ptr<SerialPeer> device);

    // A key typed by a person: keypad keys press the key, 'p' cuts or restores the mains,
    // 'b' takes the battery out or puts it back. False for any other key.
    bool HandleKey(char key);

    // The panel's text: the display's lines, then lamp, relay, power and LED board.
    std::string PanelText() const;
    // Prints the panel to `out` whenever it changes (null: stops).
    void ShowPanel(std::FILE* out);

  private:
    void PanelChanged();

    Machine& machine_;
    Kind kind_;
    std::unique_ptr<ReaderLinkPort> link_;
    std::unique_ptr<OrvanBoxPort> box_;
    std::unique_ptr<PrinterPortLcd> lcd_;
    std::shared_ptr<SerialLedBoard> leds_ = std::make_shared<SerialLedBoard>();
    std::FILE* panel_ = nullptr;
    std::string shown_;
    std::uint64_t panelEvent_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace machine
