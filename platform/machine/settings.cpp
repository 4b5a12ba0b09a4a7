#include "settings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

#include "flash.h"
#include "host_serial.h"
#include "host_window.h"
#include "orvan_emulator.h"
#include "orvan_station.h"
#include "pc_devices.h"
#include "power_switch.h"
#include "rom.h"
#include "script.h"
#include "terminal_keys.h"
#include "tessario_emulator.h"
#include "uart8250.h"

namespace machine {

namespace {

// How far a real-time machine with only emulated devices may run ahead of the host.
constexpr Micros kRealLead = 20'000;

// Exits with status 2, which sets a refused setting apart from the status 0 of a box that lost its
// power.
[[noreturn]] void Stop(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(2);
}

// An unset variable and an empty one look the same to callers, so both select the default.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// An empty string gives no parts at all and a trailing separator adds none: "a," gives one part,
// while ",a" gives an empty one and "a". Callers must check for an empty list before they use
// parts[0].
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, sep))
        parts.push_back(part);
    return parts;
}

// Accepts decimal digits up to the very end of the string: "12" passes, while "12x", "0x10" and
// "-1" do not. On failure *out is left untouched.
bool ParseNumber(const std::string& s, long* out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end || v < 0)
        return false;
    *out = v;
    return true;
}

// The name becomes one component of a directory path, so anything that would lead to another
// directory is refused.
bool PlainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// What an option says to the device it belongs to: its key, its value ("" for a bare key)
// and, when the value is a number, that number. True when the device takes it.
using OptionFn =
    std::function<bool(const std::string& key, const std::string& value, bool number, long n)>;

// The options after a device's name in a device text (parts[1..], "key" or "key=value"), each
// handed to apply in order; the index of the first one apply refuses, or 0 when it takes all.
std::size_t ApplyOptions(const std::vector<std::string>& parts, const OptionFn& apply) {
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string key = parts[i], value;
        if (std::size_t eq = key.find('='); eq != std::string::npos) {
            value = key.substr(eq + 1);
            key = key.substr(0, eq);
        }
        long n = 0;
        const bool number = ParseNumber(value, &n);
        if (!apply(key, value, number, n))
            return i;
    }
    return 0;
}

// The options of a serial device; false with the error set at the first one it refuses.
bool ApplyReaderOptions(const std::string& setting, const std::vector<std::string>& parts,
                        const OptionFn& apply, std::string* error) {
    if (std::size_t refused = ApplyOptions(parts, apply)) {
        *error = "\"" + setting + "\": unknown option " + parts[refused];
        return false;
    }
    return true;
}

// An ORVAN reader from the text after "orvan:": its name, then options.
std::unique_ptr<SerialPeer> MakeOrvanReader(const std::string& setting,
                                            const std::vector<std::string>& parts,
                                            OrvanTransport transport, std::string* error) {
    if (!PlainName(parts[0])) {
        *error = "\"" + setting + "\": a reader name is a plain name";
        return nullptr;
    }
    auto reader =
        std::make_unique<OrvanReaderEmulator>(CardSlots(ReaderDirectory(parts[0])), transport);
    const bool ok = ApplyReaderOptions(
        setting, parts,
        [&](const std::string& key, const std::string& value, bool number, long n) {
            if (key == "jam" && number) {
                reader->QueueJams(static_cast<int>(n));
            } else if (key == "silent" && value.empty()) {
                reader->SetSilent(true);
            } else if (key == "noreply" && value.empty()) {
                reader->SetNoReply(true);
            } else if (key == "late" && number) {
                reader->options().lateBy = static_cast<Micros>(n) * 1000;
            } else {
                return false;
            }
            return true;
        },
        error);
    return ok ? std::move(reader) : nullptr;
}

}  // namespace

std::string StationDirectory() {
    std::string dir = Env("STATION_DIR");
    return dir.empty() ? std::string("station") : dir;
}

std::string ReaderDirectory(const std::string& name) {
    return StationDirectory() + "/readers/" + name;
}

MachineConfig ConfigFromEnvironment() {
    MachineConfig c;
    std::string clock = Env("MACHINE_CLOCK");
    if (clock.empty() || clock == "real")
        c.clock = ClockMode::Real;
    else if (clock == "virtual")
        c.clock = ClockMode::Virtual;
    else if (clock.rfind("shared:", 0) == 0 && clock.size() > 7) {
        c.clock = ClockMode::Virtual;
        c.clockKeeper = clock.substr(7);
    } else
        Stop("MACHINE_CLOCK must be \"real\", \"virtual\" or \"shared:SOCKET\".");

    std::string when = Env("MACHINE_TIME");
    if (!when.empty()) {
        int y, mo, d, h, mi, s;
        char sep;
        if (std::sscanf(when.c_str(), "%d-%d-%d%c%d:%d:%d", &y, &mo, &d, &sep, &h, &mi, &s) != 7 ||
            (sep != ' ' && sep != 'T') || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
            Stop("MACHINE_TIME must be a date and time such as \"2024-06-09 07:30:00\".");
        c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
    } else if (c.clock == ClockMode::Real) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        c.year = local.tm_year + 1900, c.month = local.tm_mon + 1, c.day = local.tm_mday;
        c.hour = local.tm_hour, c.minute = local.tm_min, c.second = local.tm_sec;
    }

    // Emulated devices do not mind machine time a little ahead of the host's; a reader on a
    // host serial port does.
    const bool hostPort =
        Env("MACHINE_COM1").rfind("tty:", 0) == 0 || Env("MACHINE_COM2").rfind("tty:", 0) == 0;
    c.realLead = hostPort ? 0 : kRealLead;

    std::string timeout = Env("MACHINE_COM_TIMEOUT");
    if (!timeout.empty()) {
        long ms;
        if (!ParseNumber(timeout, &ms) || ms == 0 || ms > 60000)
            Stop("MACHINE_COM_TIMEOUT must be a number of milliseconds (1 to 60000).");
        c.comTimeout = static_cast<Micros>(ms) * 1000;
    }

    std::string keyboard = Env("MACHINE_KEYBOARD");
    if (keyboard == "none")
        c.keyboard = false;
    else if (!keyboard.empty() && keyboard != "terminal" && keyboard != "attached")
        Stop("MACHINE_KEYBOARD must be \"terminal\", \"attached\" or \"none\".");
    return c;
}

std::unique_ptr<SerialPeer> MakeSerialPeer(Machine& machine, const std::string& setting,
                                           std::string* error) {
    error->clear();
    if (setting.empty() || setting == "none")
        return nullptr;
    std::size_t colon = setting.find(':');
    std::string kind = setting.substr(0, colon);
    std::vector<std::string> parts =
        Split(colon == std::string::npos ? std::string() : setting.substr(colon + 1), ',');
    if (parts.empty() || parts[0].empty()) {
        *error = "\"" + setting + "\": a device name is missing";
        return nullptr;
    }
    if (kind == "tty") {
        bool lines = false;
        auto apply = [&](const std::string& key, const std::string& value, bool, long) {
            if (key != "lines" || !value.empty())
                return false;
            lines = true;
            return true;
        };
        if (!ApplyReaderOptions(setting, parts, apply, error))
            return nullptr;
        auto peer = std::make_unique<HostSerialPeer>(machine, parts[0], lines);
        if (!peer->ok()) {
            *error = "cannot open serial port " + parts[0];
            return nullptr;
        }
        return peer;
    }
    if (kind == "orvan")
        return MakeOrvanReader(setting, parts, OrvanTransport::Serial, error);
    if (kind != "tessario") {
        *error = "\"" + setting + "\": unknown device kind " + kind;
        return nullptr;
    }
    const std::string& name = parts[0];
    if (!PlainName(name)) {
        *error = "\"" + setting + "\": a reader name is a plain name";
        return nullptr;
    }
    auto reader = std::make_unique<TessarioReaderEmulator>(CardSlots(ReaderDirectory(name)));
    auto apply = [&](const std::string& key, const std::string& value, bool number, long n) {
        if (key == "protocol" && number) {
            reader->options().protocol = static_cast<int>(n);
        } else if (key == "nak" && number) {
            for (long k = 0; k < n; ++k)
                reader->QueueFrameAnswers({FrameAnswer::Nak});
        } else if (key == "damaged" && number) {
            for (long k = 0; k < n; ++k)
                reader->QueueReplyAnswers({ReplyAnswer::Damaged});
        } else if (key == "silent" && value.empty()) {
            reader->SetFrameFault(FrameAnswer::Silence);
        } else if (key == "garbage" && value.empty()) {
            reader->SetFrameFault(FrameAnswer::Garbage);
        } else if (key == "late" && number) {
            reader->options().lateBy = static_cast<Micros>(n) * 1000;
            reader->SetReplyFault(ReplyAnswer::Late);
        } else if (key == "bcc0" && value.empty()) {
            reader->SetReplyFault(ReplyAnswer::ZeroBcc);
        } else {
            return false;
        }
        return true;
    };
    if (!ApplyReaderOptions(setting, parts, apply, error)) {
        return nullptr;
    }
    return reader;
}

std::string FitFlashFromEnvironment(Machine& machine) {
    unsigned segment = 0xC000;
    if (std::string error = FitRom(machine, Env("MACHINE_BIOS"), &segment); !error.empty())
        return error;

    std::vector<std::string> parts = Split(Env("MACHINE_FLASH"), ',');
    if (parts.empty() || parts[0] == "none")
        return std::string();
    FlashEprom::Chip chip;
    if (parts[0] == "28F010")
        chip = FlashEprom::Chip::F28F010;
    else if (parts[0] == "28F020")
        chip = FlashEprom::Chip::F28F020;
    else
        return "MACHINE_FLASH must be \"none\", \"28F010\" or \"28F020\" with options.";
    std::string file = StationDirectory() + "/eprom.bin";
    FlashFaults faults;
    std::string wrong;  // what is wrong with an option the chip knows
    auto apply = [&](const std::string& key, const std::string& value, bool number, long n) {
        if (key == "file" && !value.empty()) {
            file = value;
        } else if (key == "window" && (value == "C000" || value == "D000")) {
            segment = value == "C000" ? 0xC000 : 0xD000;
        } else if (key == "stuck" && number) {
            faults.stuckAddress = n;
        } else if (key == "slow" && value.find(':') != std::string::npos &&
                   ParseNumber(value.substr(0, value.find(':')), &n)) {
            long pulses = 0;
            if (!ParseNumber(value.substr(value.find(':') + 1), &pulses) || pulses < 1) {
                wrong = "MACHINE_FLASH: slow=ADDRESS:PULSES wants two numbers";
                return false;
            }
            faults.slowAddress = n;
            faults.slowPulses = static_cast<int>(std::min(pulses, 100000L));
        } else if (key == "erase-fails" && value.empty()) {
            faults.eraseFails = true;
        } else if (key == "program-pulses" && number && n > 0 && n < 1000) {
            faults.programPulses = static_cast<int>(n);
        } else if (key == "erase-pulses" && number && n > 0 && n < 4000) {
            faults.erasePulses = static_cast<int>(n);
        } else {
            return false;
        }
        return true;
    };
    if (std::size_t refused = ApplyOptions(parts, apply))
        return wrong.empty() ? "MACHINE_FLASH: unknown option " + parts[refused] : wrong;
    std::shared_ptr<FlashEprom> flash;
    try {
        flash = std::make_shared<FlashEprom>(chip, file);
    } catch (const std::exception& e) {
        return std::string("MACHINE_FLASH: ") + e.what();
    }
    flash->faults() = faults;
    FitFlash(machine, *flash, segment);
    machine.Own(flash);
    return std::string();
}

std::unique_ptr<SerialPeer> MakeLinkPeer(const std::string& setting, std::string* error) {
    error->clear();
    if (setting.empty() || setting == "none")
        return nullptr;
    std::size_t colon = setting.find(':');
    if (colon == std::string::npos || setting.substr(0, colon) != "orvan") {
        *error = "\"" + setting + "\": the reader link takes an \"orvan:NAME\" reader";
        return nullptr;
    }
    std::vector<std::string> parts = Split(setting.substr(colon + 1), ',');
    if (parts.empty() || parts[0].empty()) {
        *error = "\"" + setting + "\": a device name is missing";
        return nullptr;
    }
    return MakeOrvanReader(setting, parts, OrvanTransport::EchoLink, error);
}

std::unique_ptr<Machine> BuildMachineFromEnvironment() {
    InstallPowerSwitch();
    MachineConfig config = ConfigFromEnvironment();
    auto m = std::make_unique<Machine>(config);

    std::shared_ptr<OrvanStation> orvan;
    std::string family = Env("MACHINE_ORVAN");
    if (family == "box")
        orvan = std::make_shared<OrvanStation>(*m, OrvanStation::Kind::BallotBox);
    else if (family == "terminal")
        orvan = std::make_shared<OrvanStation>(*m, OrvanStation::Kind::VotingTerminal);
    else if (!family.empty() && family != "none")
        Stop("MACHINE_ORVAN must be \"box\", \"terminal\" or \"none\".");
    int ledCom = -1;
    if (orvan) {
        m->Own(orvan);
        std::string error;
        std::unique_ptr<SerialPeer> reader = MakeLinkPeer(Env("MACHINE_LINK"), &error);
        if (!error.empty())
            Stop("MACHINE_LINK: " + error);
        orvan->link().Attach(std::move(reader));
        std::string leds = Env("MACHINE_LEDBOARD");
        if (leds == "com1" || (leds.empty() && orvan->box()))
            ledCom = 0;
        else if (leds == "com2")
            ledCom = 1;
        else if (!leds.empty() && leds != "none")
            Stop("MACHINE_LEDBOARD must be \"com1\", \"com2\" or \"none\".");
        if (OrvanBoxPort* box = orvan->box()) {
            box->OnPowerLost([] {
                std::fprintf(stderr, "ORVAN box: no mains and no battery, the box is off.\n");
                std::exit(0);
            });
        }
    } else if ((!Env("MACHINE_LINK").empty() && Env("MACHINE_LINK") != "none") ||
               (!Env("MACHINE_LEDBOARD").empty() && Env("MACHINE_LEDBOARD") != "none")) {
        Stop("MACHINE_LINK and MACHINE_LEDBOARD need MACHINE_ORVAN.");
    }

    for (int i = 0; i < 2; ++i) {
        std::string var = "MACHINE_COM" + std::to_string(i + 1);
        std::string error;
        std::unique_ptr<SerialPeer> peer = MakeSerialPeer(*m, Env(var.c_str()), &error);
        if (!error.empty())
            Stop(var + ": " + error);
        if (i == ledCom)
            peer = orvan->TapLeds(std::move(peer));
        if (peer)
            m->Com(i)->Attach(std::move(peer));
    }
    if (std::string error = FitFlashFromEnvironment(*m); !error.empty())
        Stop(error);
    if (std::string error = FitPcDevicesFromEnvironment(*m, orvan && !orvan->box()); !error.empty())
        Stop(error);
    AlarmBox* alarm = m->devices().alarmBox();
    std::string keyboard = Env("MACHINE_KEYBOARD");
    bool terminal = keyboard == "terminal" ||
                    (keyboard.empty() && config.clock == ClockMode::Real && isatty(0));
    OrvanStation* box = orvan && orvan->box() ? orvan.get() : nullptr;
    if (terminal && (config.keyboard || box || alarm)) {
        TerminalKeys::KeyFilter filter;
        if (box || alarm)
            filter = [box, alarm](char c) {
                return (alarm && AlarmSwitchKey(*alarm, c)) || (box && box->HandleKey(c));
            };
        m->Own(std::make_shared<TerminalKeys>(*m, 0, filter));
    }
    std::string panel = Env("MACHINE_PANEL");
    if (panel != "on" && panel != "off" && !panel.empty())
        Stop("MACHINE_PANEL must be \"on\" or \"off\".");
    if (box && (panel == "on" || (panel.empty() && isatty(2))))
        box->ShowPanel(stderr);
    if (alarm && (panel == "on" || (panel.empty() && isatty(2))))
        alarm->ShowPanel(stderr);
    ConnectWindow(*m);
    if (std::string path = Env("MACHINE_SCRIPT"); !path.empty()) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in)
            Stop("MACHINE_SCRIPT: cannot read " + path);
        std::string error;
        ScriptOptions options;
        options.process = true;
        if (!StartScript(*m, std::move(text), &error, options))
            Stop("MACHINE_SCRIPT: " + error);
    }
    return m;
}

}  // namespace machine
