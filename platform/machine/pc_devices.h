// The devices of a station PC beyond its core (machine.h): the light pen with its driver, the
// text-mode video memory and video BIOS, the printer on LPT1, and the alarm boxes fitted. Every
// machine has one set, reached with Machine::devices().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "alarm_box.h"
#include "light_pen.h"
#include "machine.h"
#include "parallel_printer.h"
#include "registers.h"
#include "video_text.h"

namespace machine {

class PcDevices {
  public:
    explicit PcDevices(Machine& machine);
    ~PcDevices();
    PcDevices(const PcDevices&) = delete;
    PcDevices& operator=(const PcDevices&) = delete;

    LightPen& pen() { return pen_; }
    VideoText& video() { return video_; }
    ParallelPrinter& printer() { return printer_; }

    // Shows the text screen on a terminal from the moment the program sets a text mode, for
    // a person; the terminal gets its colours back when the machine ends.
    void ShowTextOn(std::FILE* terminal);

    // Alarm boxes: the first fitted, or null; and all of them.
    AlarmBox* alarmBox() { return alarmBoxes_.empty() ? nullptr : alarmBoxes_.front().get(); }
    const std::vector<std::unique_ptr<AlarmBox>>& alarmBoxes() const { return alarmBoxes_; }
    AlarmBox& Fit(std::unique_ptr<AlarmBox> box);

  private:
    Machine& machine_;
    LightPen pen_;
    VideoText video_;
    ParallelPrinter printer_;
    std::vector<std::unique_ptr<AlarmBox>> alarmBoxes_;
    std::FILE* terminal_ = nullptr;
    bool terminalStarted_ = false;
};

// Fits the devices the environment settings ask for (MACHINE_ALARM, MACHINE_PRINTER,
// SCREEN_TERMINAL); an empty string, or the reason a setting is wrong. An ORVAN voting terminal has
// its alarm box register unless MACHINE_ALARM says otherwise.
std::string FitPcDevicesFromEnvironment(Machine& machine, bool orvanTerminal);

// A software interrupt on the current machine's BIOS and drivers: INT 05h, 10h (functions
// 00h, 02h, 03h, 04h, 0Fh), 14h, 16h, 17h, 1Ah and 33h. Other interrupts and functions leave the
// registers as they are.
void SoftwareInterrupt(Machine& machine, int number, Registers& r);

}  // namespace machine
