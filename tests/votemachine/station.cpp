/*
 * Runs the real VoteMachine under a script, in virtual time, on an emulated station. The
 * constructor writes a signed diskette and a PC type file into a scratch folder and points the DOS
 * drives there; tests change those files before calling Run. Run builds a new machine with the
 * family's reader and alarm box, starts the script and returns the exit code, keeping the console
 * output and the marks for the test. The card helpers call the boxcard program on the same
 * diskette, and the touch helpers at the end only build script text.
 */
#include "station.h"

#include <cstdio>
#include <cstdlib>

#include "LAYOUT.h"
#include "VOTEMACH.h"
#include "drives.h"
#include "graphics_host.h"
#include "orvan_emulator.h"
#include "pc_devices.h"
#include "pc_keyboard.h"
#include "powercut.h"
#include "script.h"
#include "tessario_emulator.h"
#include "testelection.h"
#include "transcod.h"
#include "uart8250.h"

namespace vmtest {

const char* const kElection = testsupport::kTestElection;
const char kAccessCode[] = "1234567896";

namespace {

// Returns what the command prints, without the line ends at its close, or an empty string if it
// cannot be started. The exit status is dropped, so a caller has to judge by the text or by the
// files made.
std::string Shell(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p) != nullptr)
            out += buf;
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Steps for the pen driver's fault and the reader's answers, and marks; conditions on the alarm
// box's lines, the speaker, the cursor and the screen's pixels. The pen and the alarm box's
// switch are the platform's steps.
void RegisterSteps(Station* station, std::map<std::string, machine::Micros>* marks) {
    // The steps keep pointers to the station and its marks and are good only while that station
    // lives. A mark used twice keeps the later time.
    machine::RegisterScriptStep(
        "mark", [marks](machine::ScriptCall& c) { (*marks)[c.text] = c.machine.Now(); });
    machine::RegisterScriptStep("pendriver", [](machine::ScriptCall& c) {
        if (c.args.size() != 1 || (c.args[0] != "lost" && c.args[0] != "back"))
            c.Fail("pendriver lost or pendriver back");
        c.machine.devices().pen().SetLost(c.args[0] == "lost");
    });
    machine::RegisterScriptStep("answer",
                                [station](machine::ScriptCall& c) { station->Answer(c.text); });
    machine::RegisterScriptCondition("lines", [](machine::ScriptCall& c) {
        machine::AlarmBox* box = c.machine.devices().alarmBox();
        if (box == nullptr || c.args.size() != 2)
            c.Fail("lines A B, with an alarm box");
        return box->line1() == (c.args[0] == "1") && box->line2() == (c.args[1] == "1");
    });
    machine::RegisterScriptCondition("beep", [](machine::ScriptCall& c) {
        // 2000 Hz as the timer's divisor gives it.
        return std::abs(c.machine.board().SpeakerHz() - 2000) < 5;
    });
    machine::RegisterScriptCondition(
        "cursor", [](machine::ScriptCall& c) { return c.machine.devices().pen().cursorShown(); });
    machine::RegisterScriptCondition("pixel", [](machine::ScriptCall& c) {
        if (c.args.size() != 3)
            c.Fail("pixel X Y COLOUR");
        return graphics::Pixel(std::stoi(c.args[0]), std::stoi(c.args[1])) == std::stoi(c.args[2]);
    });
}

}  // namespace

Station::Station(Family family, const std::string& election, int pcType)
    : family_(family), slots_(dir_ / "readers/vm") {
    std::filesystem::create_directories(dir_ / "a");
    std::filesystem::create_directories(dir_ / "c");
    std::filesystem::create_directories(dir_ / "cards");
    std::string error;
    EXPECT_TRUE(mkelection::ParseElection(election, election_, error)) << error;
    EXPECT_TRUE(mkelection::WriteDiskette(election_, mkelection::MakeKeys(election_, true, 1234), 1,
                                          diskette(), error))
        << error;
    // Type 0 stands for the family's usual type: 1 for Orvan, 5 for Tessario.
    if (pcType == 0)
        pcType = family == Family::Orvan ? 1 : 5;
    std::string record;
    EXPECT_TRUE(mkelection::PcTypeRecord(pcType, 0, 0, record));
    testsupport::WriteFile(dir_ / "c/PcType.dat", record);
    dos::ResetDrives();
    dos::SetDriveDirectory('a', diskette());
    dos::SetDriveDirectory('c', dir_ / "c");
    dos::SetDurable(false);
    // The current directory and the DOS drives belong to the whole process, so two stations must
    // not be alive at once. The destructor goes back to the saved directory.
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(diskette());
    // Made with the same arguments as the keys the diskette was written with, so that SignDiskette
    // signs with matching ones.
    keys_ = mkelection::MakeKeys(election_, true, 1234);
    RegisterSteps(this, &marks_);
}

void Station::StartAt(int hour, int minute, int second) {
    hour_ = hour;
    minute_ = minute;
    second_ = second;
}

// To be called after changing covered files that are meant to pass. The old MAC is removed first;
// if making the new one fails, ASSERT_TRUE leaves this method and the diskette stays without a
// BE.2.
void Station::SignDiskette() {
    std::string text, error;
    std::filesystem::remove(diskette() + "/BE.2");
    ASSERT_TRUE(mkelection::DirectoryMac(diskette(), keys_.macKey, keys_.macIv, text, error))
        << error;
    testsupport::WriteFile(diskette() + "/BE.2", text);
}

Station::~Station() {
    std::filesystem::current_path(saved_);
    dos::ResetDrives();
    power::Disarm();
}

// Usable after Run, which creates the machine and leaves it in place until the next Run; before
// the first one there is no machine to ask.
machine::LightPen& Station::pen() {
    return machine_->devices().pen();
}

int Station::Run(const std::string& script, const std::vector<std::string>& args) {
    // The Orvan station of an earlier run is built on the old machine, so it must go before
    // machine_ is replaced below.
    orvan_.reset();
    machine::MachineConfig config;
    config.clock = machine::ClockMode::Virtual;
    config.keyboard = false;
    // Four hours of machine time, 14'400'000'000 microseconds. Starting the product with Micros
    // keeps it out of int, which it would overflow.
    config.virtualLimit = machine::Micros{4} * 3600 * 1'000'000;
    config.hour = hour_;
    config.minute = minute_;
    config.second = second_;
    marks_.clear();
    machine_ = std::make_unique<machine::Machine>(config);
    machine::MachineScope scope(*machine_);
    graphics::Reset();
    if (family_ == Family::Tessario) {
        auto reader = std::make_unique<machine::TessarioReaderEmulator>(slots_);
        // The pointer is taken before the reader is moved into the port, which then owns it. An
        // unplugged reader leaves it null, so Answer needs a plugged one.
        tessario_ = readerPlugged_ ? reader.get() : nullptr;
        if (readerPlugged_)
            machine_->Com(1)->Attach(std::move(reader));
        alarm_ = &machine_->devices().Fit(std::make_unique<machine::AlarmBox>(
            *machine_, machine::AlarmBox::Kind::PrinterPort, 0x378, alarmOn_));
    } else {
        orvan_ = std::make_unique<machine::OrvanStation>(
            *machine_, machine::OrvanStation::Kind::VotingTerminal);
        auto reader = std::make_unique<machine::OrvanReaderEmulator>(
            slots_, machine::OrvanTransport::EchoLink);
        orvanReader_ = readerPlugged_ ? reader.get() : nullptr;
        if (readerPlugged_)
            orvan_->link().Attach(std::move(reader));
        alarm_ = &machine_->devices().Fit(
            std::make_unique<machine::AlarmBox>(*machine_, machine::AlarmBox::Kind::OrvanTerminal,
                                                machine::AlarmBox::kOrvanPort, alarmOn_));
    }
    std::string error;
    machine::ScriptOptions options;
    options.stationDir = dir();
    if (!machine::StartScript(*machine_, script, &error, options)) {
        ADD_FAILURE() << error;
        return -1;
    }
    std::vector<std::string> words = {"votemachine"};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, which must not grow or change from here on. The
    // closing null follows the C convention and is not part of the count passed to VoteMachine.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int code = -1;
    std::string failed;
    testing::internal::CaptureStdout();
    // Switching off arrives as an exception that unwinds out of VoteMachine and becomes
    // kSwitchedOff. A script failure is copied as text and reported only after the capture of
    // stdout has ended.
    try {
        code = VoteMachine(static_cast<int>(words.size()), argv.data());
    } catch (const power::Cut&) {
        code = kSwitchedOff;
    } catch (const machine::ScriptFailure& failure) {
        failed = failure.what();
    }
    output_ = testing::internal::GetCapturedStdout();
    if (!failed.empty())
        ADD_FAILURE() << failed;
    return code;
}

void Station::Answer(const std::string& text) {
    // The Orvan reader's answer is queued with a closing CR; the Tessario reader's text is passed
    // on as it is.
    if (family_ == Family::Orvan)
        orvanReader_->QueueAnswer(text + "\r");
    else
        tessario_->QueueReplyText(text);
}

// Gives the form a record has on a card: unchanged for Orvan, transcoded for Tessario. Text that
// cannot be transcoded becomes an empty string. Record goes the opposite way.
std::string Station::Stored(const std::string& record) const {
    if (family_ == Family::Orvan)
        return record;
    const char* digits = CTransCodeTessario::Instance()->Encoding(record.c_str());
    return digits ? digits : "";
}

std::string Station::Record(const std::string& stored) const {
    if (family_ == Family::Orvan)
        return stored;
    const char* text = CTransCodeTessario::Instance()->Decoding(stored.c_str());
    return text ? text : "";
}

std::string Station::CardFile(const std::string& card) const {
    return machine::CardSlots::ReadCard(dir_ / card).value_or("");
}

std::string Station::BlankCard(char category, const std::string& name) {
    const std::string card = "cards/" + name;
    // The path returned is relative to the station's folder, such as "cards/voter", because the
    // script's card steps and CardFile both start from there; boxcard itself gets the full path.
    Shell(std::string("DOS_SYNC=0 ") + BOXCARD + " prepare " + diskette() + "/URNE.TBL " +
          kAccessCode + " " + category + " " + (dir_ / card) +
          (family_ == Family::Tessario ? " tessario" : ""));
    EXPECT_TRUE(testsupport::FileExists(dir_ / card)) << "boxcard prepared no card";
    return card;
}

std::string Station::UrnAccepts(const std::string& card) {
    return Shell(std::string("DOS_SYNC=0 ") + BOXCARD + " accept " + diskette() + "/URNE.TBL " +
                 kAccessCode + " " + (dir_ / card) +
                 (family_ == Family::Tessario ? " tessario" : ""));
}

std::string Touch(int x, int y) {
    // The pen is down for 100 ms and up for 200 ms, so that the program's readings see both the
    // press and the lift before the next touch. A touch thus takes 300 ms of machine time.
    return "pen " + std::to_string(x) + " " + std::to_string(y) + "\nwait 100\npen off\nwait 200\n";
}

std::string KeyTouch(char digit) {
    // Keys 1 to 9 have the indexes 0 to 8 and 0 has index 9, so '7' gives 6. The 32 added on both
    // axes moves the touch inside the key, away from its edges, where touches are ignored.
    const layout::Rect key = layout::KeypadKey(digit == '0' ? 9 : digit - '1');
    return Touch(key.left + 32, key.top + 32);
}

std::string KeypadEntry(const std::string& code) {
    std::string out;
    for (char c : code)
        out += KeyTouch(c);
    return out;
}

}  // namespace vmtest
