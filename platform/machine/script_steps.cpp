// The steps and conditions every station PC's script has: keys, the ORVAN keypad, cards,
// diskettes, the power, the screen, switching off.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "card_slots.h"
#include "drives.h"
#include "graphics_host.h"
#include "harderr.h"
#include "orvan_station.h"
#include "pc_keyboard.h"
#include "power_switch.h"
#include "powercut.h"
#include "scan_codes.h"
#include "script.h"
#include "shared_files.h"

namespace machine {

namespace {

namespace fs = std::filesystem;

// A key held this long, the next one this much later (the PC keyboard and the ORVAN keypad).
constexpr Micros kKeyHold = 50'000;
constexpr Micros kKeyGap = 150'000;
constexpr Micros kKeypadHold = 150'000;
constexpr Micros kKeypadGap = 400'000;

struct NamedKey {
    const char* name;
    char ch;            // a key with a character
    std::uint8_t code;  // else its make code
    bool extended;      // sent after the 0xE0 prefix
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", '\r', 0, false}, {"Esc", 0x1B, 0, false},  {"Backspace", 0x08, 0, false},
    {"Tab", '\t', 0, false},   {"Space", ' ', 0, false}, {"F1", 0, 0x3B, false},
    {"F2", 0, 0x3C, false},    {"F3", 0, 0x3D, false},   {"F4", 0, 0x3E, false},
    {"F5", 0, 0x3F, false},    {"F6", 0, 0x40, false},   {"F7", 0, 0x41, false},
    {"F8", 0, 0x42, false},    {"F9", 0, 0x43, false},   {"F10", 0, 0x44, false},
    {"F11", 0, 0x57, false},   {"F12", 0, 0x58, false},  {"Up", 0, 0x48, true},
    {"Down", 0, 0x50, true},   {"Left", 0, 0x4B, true},  {"Right", 0, 0x4D, true},
    {"Home", 0, 0x47, true},   {"End", 0, 0x4F, true},   {"PgUp", 0, 0x49, true},
    {"PgDn", 0, 0x51, true},   {"Ins", 0, 0x52, true},   {"Del", 0, 0x53, true},
};

std::string Joined(const std::vector<std::string>& words, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < words.size(); ++i) {
        out += (out.empty() ? "" : " ") + words[i];
    }
    return out;
}

long Number(const ScriptCall& call, const std::string& word, long most) {
    char* end = nullptr;
    const long n = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != 0 || n < 0 || n > most) {
        call.Fail("\"" + word + "\" is not a number from 0 to " + std::to_string(most));
    }
    return n;
}

void Want(const ScriptCall& call, std::size_t least, std::size_t most, const char* usage) {
    if (call.args.size() < least || call.args.size() > most) {
        call.Fail(std::string("usage: ") + usage);
    }
}

OrvanBoxPort& Box(const ScriptCall& call) {
    OrvanStation* station = OrvanStation::Of(call.machine);
    if (station == nullptr || station->box() == nullptr) {
        call.Fail("this PC has no ORVAN box");
    }
    return *station->box();
}

// Moves a file, across file systems when it must (copied beside the target first, so the
// reader never sees half a card).
bool MoveFile(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    if (errno != EXDEV) {
        return false;
    }
    const fs::path target(to);
    const std::string temp = (target.parent_path() / ("." + target.filename().string())).string();
    std::error_code ec;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (ec || std::rename(temp.c_str(), to.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    std::remove(from.c_str());
    return true;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// ---- Steps

void Wait(ScriptCall& call) {
    Want(call, 1, 1, "wait MS");
    call.Lasts(static_cast<Micros>(Number(call, call.args[0], 100'000'000)) * 1000);
}

void Type(ScriptCall& call) {
    std::vector<ScriptKey> keys;
    std::string error;
    if (!ParseKeys(call.text, &keys, &error)) {
        call.Fail(error);
    }
    PcKeyboard& keyboard = call.machine.keyboard();
    if (!keyboard.attached()) {
        call.Fail("this PC has no keyboard");
    }
    Machine& m = call.machine;
    Micros at = 0;
    for (const ScriptKey& key : keys) {
        m.After(at, [&m, &keyboard, key] {
            if (key.ch != 0) {
                keyboard.PressKey(key.ch, kKeyHold);
                return;
            }
            for (std::uint8_t b : key.make) {
                keyboard.SendScanCode(b);
            }
            m.After(kKeyHold, [&keyboard, key] {
                for (std::uint8_t b : key.brk) {
                    keyboard.SendScanCode(b);
                }
            });
        });
        at += kKeyGap;
    }
    call.Lasts(at);
}

void Keypad(ScriptCall& call) {
    const std::string keys = Joined(call.args, 0);
    if (keys.empty()) {
        call.Fail("usage: keypad KEYS");
    }
    for (char k : keys) {
        if (!OrvanBoxPort::IsKey(k) && k != ' ') {
            call.Fail(std::string("the keypad has no key '") + k + "'");
        }
    }
    std::string pressed;
    for (char k : keys) {
        if (k != ' ') {
            pressed += k;
        }
    }
    Box(call).Type(pressed, kKeypadGap, kKeypadHold);
    call.Lasts(static_cast<Micros>(pressed.size()) * kKeypadGap);
}

void Insert(ScriptCall& call) {
    Want(call, 2, 3, "insert READER FILE [NAME] or insert READER blank NAME");
    CardSlots slots(call.ReaderDir(call.args[0]));
    if (slots.Where() == CardSlots::Place::Slot) {
        call.Fail("reader " + call.args[0] + " has a card in its mouth already");
    }
    if (call.args[1] == "blank") {
        if (call.args.size() != 3) {
            call.Fail("usage: insert READER blank NAME");
        }
        slots.Insert(call.args[2], "");
        return;
    }
    const std::string from = call.Path(call.args[1]);
    struct stat st;
    if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        call.Fail("no card file " + from);
    }
    const std::string name =
        call.args.size() == 3 ? call.args[2] : fs::path(from).filename().string();
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) {
        call.Fail("\"" + name + "\" is not a card name");
    }
    SharedFiles::Change();
    const bool moved = MoveFile(from, slots.SlotDir() + "/" + name);
    SharedFiles::Changed();
    if (!moved) {
        call.Fail("cannot move " + from + " into reader " + call.args[0]);
    }
}

void Take(ScriptCall& call) {
    Want(call, 1, 2, "take READER [DESTFILE]");
    CardSlots slots(call.ReaderDir(call.args[0]));
    if (slots.Where() != CardSlots::Place::Slot) {
        call.Fail("reader " + call.args[0] + " has no card in its mouth");
    }
    std::string name;
    std::string dest;
    if (call.args.size() == 2) {
        dest = call.Path(call.args[1]);
        struct stat st;
        const bool isDir = ::stat(dest.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!isDir && ::lstat(dest.c_str(), &st) == 0) {
            call.Fail(dest + " exists already");
        }
        std::optional<std::string> record = slots.Take(&name);
        if (isDir) {
            dest += "/" + name;
        }
        if (!record || !CardSlots::WriteCard(dest, *record)) {
            call.Fail("cannot put the card of reader " + call.args[0] + " into " + dest);
        }
        return;
    }
    slots.Take(&name);
}

void Diskette(ScriptCall& call) {
    Want(call, 1, 1, "diskette DIR|none");
    SharedFiles::Change();
    SharedFiles::Changed();
    if (call.args[0] == "none") {
        dos::RemoveDiskette('a');
        return;
    }
    const std::string dir = call.Path(call.args[0]);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        call.Fail("no diskette directory " + dir);
    }
    dos::SetDriveDirectory('a', dir);
}

void Protect(ScriptCall& call) {
    Want(call, 1, 1, "protect on|off");
    const bool on = call.args[0] == "on";
    if (!on && call.args[0] != "off") {
        call.Fail("usage: protect on|off");
    }
    const std::string dir = dos::DriveDirectory('a');
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        call.Fail("drive A: holds no diskette");
    }
    const std::string tab = dir + "/.write-protect";
    SharedFiles::Change();
    SharedFiles::Changed();
    if (on) {
        std::ofstream(tab).flush();
        if (::stat(tab.c_str(), &st) != 0) {
            call.Fail("cannot set the write-protect tab of " + dir);
        }
    } else {
        std::remove(tab.c_str());
    }
}

void Power(ScriptCall& call) {
    Want(call, 1, 1, "power fail|restore");
    const bool fail = call.args[0] == "fail";
    if (!fail && call.args[0] != "restore") {
        call.Fail("usage: power fail|restore");
    }
    OrvanStation* station = OrvanStation::Of(call.machine);
    if (station == nullptr || station->box() == nullptr) {
        call.Fail("this PC has no power-fail input (no ORVAN box)");
    }
    station->box()->SetMains(!fail);
}

void Snapshot(ScriptCall& call) {
    Want(call, 1, 1, "snapshot FILE.png");
    const std::string path = call.Path(call.args[0]);
    if (graphics::WritePng(path) != 0) {
        call.Fail("cannot write " + path);
    }
}

void Off(ScriptCall& call) {
    Want(call, 0, 0, "off");
    if (call.process) {
        std::fprintf(stderr, "machine script line %d: the PC is switched off\n", call.line);
        SwitchOff();
        return;  // in a write: the program ends when it is done
    }
    throw power::Cut{power::Count()};
}

// ---- Conditions

bool Card(ScriptCall& call) {
    Want(call, 2, 2, "until card READER mouth|inside|none");
    const std::string& where = call.args[1];
    CardSlots::Place wanted;
    if (where == "mouth") {
        wanted = CardSlots::Place::Slot;
    } else if (where == "inside") {
        wanted = CardSlots::Place::Inside;
    } else if (where == "none") {
        wanted = CardSlots::Place::None;
    } else {
        call.Fail("usage: until card READER mouth|inside|none");
    }
    return CardSlots(call.ReaderDir(call.args[0])).Where() == wanted;
}

bool Captured(ScriptCall& call) {
    Want(call, 2, 2, "until box READER N");
    const long n = Number(call, call.args[1], 100000);
    return static_cast<long>(CardSlots(call.ReaderDir(call.args[0])).Box().size()) == n;
}

bool Screen(ScriptCall& call) {
    if (call.text.empty()) {
        call.Fail("usage: until screen TEXT");
    }
    return graphics::ShowsText(call.text);
}

bool Lcd(ScriptCall& call) {
    if (call.text.empty()) {
        call.Fail("usage: until lcd TEXT");
    }
    OrvanStation* station = OrvanStation::Of(call.machine);
    if (station != nullptr && station->lcd() != nullptr) {
        return Contains({station->lcd()->Line(0), station->lcd()->Line(1)}, call.text);
    }
    // The TESSARIO box's display is its mirror on the screen.
    return graphics::ShowsText(call.text);
}

bool File(ScriptCall& call) {
    Want(call, 1, 1, "until file PATH");
    const std::string path = call.Path(call.args[0]);
    struct stat st;
    if (call.machine.sharedClock()) {
        // Looked at again as the clock goes on; a file that was not there stays away until
        // another process may have acted, or this one changed something.
        SharedFiles::Look();
        static std::map<std::string, std::uint64_t> absent;
        const std::uint64_t epoch = SharedFiles::Epoch();
        auto it = absent.find(path);
        if (it != absent.end() && it->second == epoch) {
            return false;
        }
        if (::stat(path.c_str(), &st) == 0) {
            absent.erase(path);
            return true;
        }
        absent[path] = epoch;
        return false;
    }
    if (::stat(path.c_str(), &st) == 0) {
        return true;
    }
    if (call.machine.mode() == ClockMode::Real) {
        return false;  // looked at again as the clock goes on
    }
    // A virtual time of its own: the machine stands still while another process does its part, so
    // the run's machine times do not depend on how fast that process is; `within` counts host time
    // here.
    for (Micros waited = 0; waited < call.within; waited += 2'000) {
        ::usleep(2'000);
        if (::stat(path.c_str(), &st) == 0) {
            return true;
        }
    }
    call.NotMet();
}

}  // namespace

bool ParseKeys(const std::string& text, std::vector<ScriptKey>* keys, std::string* error) {
    keys->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        ScriptKey key;
        if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            key.ch = '{';
            ++i;
        } else if (text[i] == '{') {
            const std::size_t close = text.find('}', i);
            if (close == std::string::npos) {
                *error = "a named key without its '}'";
                return false;
            }
            const std::string name = text.substr(i + 1, close - i - 1);
            const NamedKey* found = nullptr;
            for (const NamedKey& k : kNamedKeys) {
                if (name == k.name) {
                    found = &k;
                }
            }
            if (found == nullptr) {
                *error = "no key {" + name + "}";
                return false;
            }
            key.ch = found->ch;
            if (found->ch == 0) {
                const auto released =
                    static_cast<std::uint8_t>(found->code | scan_codes::kReleased);
                if (found->extended) {
                    key.make = {scan_codes::kExtended, found->code};
                    key.brk = {scan_codes::kExtended, released};
                } else {
                    key.make = {found->code};
                    key.brk = {released};
                }
            }
            i = close;
        } else {
            key.ch = text[i];
            bool shift;
            if (PcKeyboard::ScanCodeOf(key.ch, &shift) == 0) {
                *error = std::string("the keyboard has no key for '") + text[i] + "'";
                return false;
            }
        }
        keys->push_back(std::move(key));
    }
    return true;
}

void RegisterBuiltinScriptSteps() {
    RegisterScriptStep("wait", Wait);
    RegisterScriptStep("type", Type);
    RegisterScriptStep("keypad", Keypad);
    RegisterScriptStep("insert", Insert);
    RegisterScriptStep("take", Take);
    RegisterScriptStep("diskette", Diskette);
    RegisterScriptStep("protect", Protect);
    RegisterScriptStep("power", Power);
    RegisterScriptStep("snapshot", Snapshot);
    RegisterScriptStep("off", Off);
    RegisterScriptCondition("card", Card);
    RegisterScriptCondition("box", Captured);
    RegisterScriptCondition("lcd", Lcd);
    RegisterScriptCondition("screen", Screen);
    RegisterScriptCondition("file", File);
}

}  // namespace machine
