/*
 * Surrounds the program's global variables with one emulated ballot box and lets a test act as
 * operator and diskette changer. Construction plugs in the devices, maps the flash, lays out four
 * diskette directories and inserts the first, then resets the globals and initialises the library.
 * On ORVAN, keys wait in a queue that a timer callback empties as the program scans the keypad; on
 * TESSARIO they go straight to the keyboard. Stores are read and set as host files or flash cells.
 * Because the program state is global, two boxes alive at once would overwrite each other's.
 */
#include "box.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "EPROM.h"
#include "ERREUR.h"
#include "PCURNE.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "dosfile.h"
#include "drives.h"
#include "harderr.h"
#include "lcd.h"
#include "liburne.h"
#include "pc_keyboard.h"
#include "powercut.h"
#include "video.h"

namespace boxtest {

namespace {

machine::MachineConfig Config(machine::Micros timeLimit) {
    machine::MachineConfig c;
    c.clock = machine::ClockMode::Virtual;
    c.virtualLimit = timeLimit;
    return c;
}

std::string RightTrimmed(std::string s) {
    // NUL cells count as blanks too, and a line of nothing else becomes the empty string.
    while (!s.empty() && (s.back() == ' ' || s.back() == 0)) {
        s.pop_back();
    }
    return s;
}

void FillMessages() {
    for (int n = 0; n < kMessageSlots; ++n) {
        const char* format = "M%03d";
        // The doubled percent sign leaves a conversion in the stored text for a later formatting:
        // slot 19 holds "M019 %d", slot 34 "M034 %s", slot 20 just "M020".
        if (n == 19 || n == 88 || n == 110 || n == 114 || n == 123) {
            format = "M%03d %%d";
        } else if (n == 34) {
            format = "M%03d %%s";
        }
        std::snprintf(pszMessage_Point[n], kMessageSlotSize, format, n);
    }
}

// Runs at construction and at each PowerOn, so a global left out of this list carries its value
// over from the previous start or test.
void ResetState(Family family) {
    std::strcpy(System_Used, family == Family::Orvan ? "ORVAN" : "TESSARIO");
    SUPPORT = family == Family::Orvan ? 'E' : 'R';
    COLOR = 0;
    GCOLOR = 0;
    choix = 0;
    std::strcpy(fullPassword, "1234567890");
    std::strcpy(CLEF_URNE, "1234567890");
    std::strcpy(CMinipassword, "13572718");
    iDiskId = 1;
    FERMETURE = OUVERTURE = 0;
    DEMANDE_FERMETURE = bRecount_Mode = bNoSupMode = bReading_Loop = bWriteData_Ram = 0;
    bEncodeV = SAUVE_TO_EPROM = Additionne = 0;
    bStart = 1;
    std::strcpy(Chemin_R, "c:FE_Ram");
    std::strcpy(Chemin_D, "a:FE_Dsk");
    bErrRead_Ram = bErrWrite_Ram = bErrRead = bErrWrite = 0;
    EPROM_SEG = 0xC000;
    timing = 2000;
    Eprom_Init();
    iMAXDISK = 3;
    NOMBRE_SCRUTIN = 1;
    MULTI_ELEC = 'N';
    C_VOTE_MAX_BYTE = 20;
    // Sixteen bytes are the fifteen digits and their terminating NUL.
    std::memcpy(JETON_ETENDU, "001002003150699", 16);
    Free_Mem();
    Alloc_Mem();
    FillMessages();
    std::memset(::Table, 0, sizeof ::Table);
    Boucle_Erreur_Hook = [] { throw FatalStop{}; };
    dos::harderr(nullptr);
}

}  // namespace

std::string BlankImage() {
    return std::string(kImageSize, '\xFF');
}

Box::Box(Family family, machine::Micros timeLimit)
    : family_(family), machine_(Config(timeLimit)), scope_(machine_) {
    power::Disarm();
    // Stays null on TESSARIO, so each use of orvan_ depends on the family. Recording is switched
    // on because Feed judges from the port's writes whether the keypad is being scanned.
    if (family == Family::Orvan) {
        orvan_ = std::make_unique<machine::OrvanStation>(machine_,
                                                         machine::OrvanStation::Kind::BallotBox);
        orvan_->box()->Record(true);
    }
    machine::FitFlash(machine_, flash_, 0xC000);
    std::filesystem::create_directories(drives_.dir() / "diskettes");
    for (int n = 1; n <= 4; ++n) {
        std::filesystem::create_directories(Diskette(n));
        testsupport::WriteFile(Diskette(n) + "/" + std::to_string(n) + ".DSK", "");
    }
    Insert(1);
    ResetState(family);
    InitLibrary(family == Family::Orvan ? PC_ORVAN_URNE_1 : PC_TESSARIO_URNE_2);
}

Box::~Box() {
    power::Disarm();
    dos::CloseAllFiles();
    FreeResource();
    // The hook is global and outlives the box, so it is cleared for whatever runs next.
    Boucle_Erreur_Hook = nullptr;
    dos::harderr(nullptr);
}

void Box::PowerOn() {
    // A Feed already scheduled is left to run: it ends the feeding if the queue is still empty, or
    // goes on with keys queued since.
    pending_.clear();  // keys meant for the screens before the power went
    dos::CloseAllFiles();
    flash_.PowerOn();
    ResetState(family_);
}

void Box::Keys(const std::string& keys) {
    if (family_ == Family::Tessario) {
        machine_.keyboard().Type(keys);
        return;
    }
    for (char k : keys) {
        pending_.push_back(k);
    }
    // Only one timer chain runs; keys added meanwhile just join the queue. Old writes are dropped,
    // so the first look at 20 ms can only set scanned_, and the first press comes at 40 ms at the
    // earliest.
    if (!feeding_) {
        feeding_ = true;
        scanned_ = false;
        orvan_->box()->ClearWrites();
        machine_.After(20'000, [this] { Feed(); });
    }
}

// Presses the next ORVAN key once the program has scanned the keypad (written row selects)
// through a whole feeding interval and no key is down: a prompt first waits for the keys to be
// up, and a key pressed during that first scan would count as held from before.
void Box::Feed() {
    machine::OrvanBoxPort* box = orvan_->box();
    bool scanning = false;
    for (std::uint8_t w : box->writes()) {
        // Only the low three bits select rows: a write of 0x08 is no scan, 0x09 is one.
        scanning = scanning || (w & 0x07) != 0;
    }
    box->ClearWrites();
    const bool waiting = scanning && scanned_;
    scanned_ = scanning;
    bool held = false;
    for (char k : std::string("0123456789ON")) {
        held = held || box->Held(k);
    }
    if (waiting && !held && !pending_.empty()) {
        box->PressKey(pending_.front(), 150'000);
        pending_.pop_front();
    }
    // The last key leaves the queue when it is pressed, so KeysLeft turns false while that key may
    // still be down.
    if (pending_.empty()) {
        feeding_ = false;
        return;
    }
    machine_.After(20'000, [this] { Feed(); });
}

std::string Box::Line(int line) const {
    if (family_ == Family::Orvan) {
        return RightTrimmed(orvan_->lcd()->Line(line));
    }
    // Without a display object the line reads as empty.
    return CLcd::Inst() ? RightTrimmed(CLcd::Inst()->LineText(line)) : std::string();
}

std::string Box::Log() const {
    std::string text;
    // Read through drive A:, so this is the log of the diskette now inserted; if it cannot be
    // opened the result is empty.
    if (dos::File* f = dos::fopen("a:\\LOG.ERR", "rt")) {
        for (int c; (c = dos::fgetc(f)) >= 0;) {
            text += static_cast<char>(c);
        }
        dos::fclose(f);
    }
    return text;
}

std::string Box::Ram() const {
    return testsupport::ReadFile(drives_.c("FE_Ram"));
}

std::string Box::Disk() const {
    // Follows the program's current Chemin_D, whereas SetDisk writes to the fixed name a:FE_Dsk. A
    // missing file gives an empty string.
    const std::string path = dos::HostPath(Chemin_D);
    return testsupport::FileExists(path) ? testsupport::ReadFile(path) : std::string();
}

void Box::SetRam(const std::string& image) {
    testsupport::WriteFile(drives_.c("FE_Ram"), image);
}

void Box::SetDisk(const std::string& image) {
    testsupport::WriteFile(dos::HostPath("a:FE_Dsk"), image);
}

std::string Box::Eprom() const {
    const auto& cells = flash_.cells();
    return std::string(cells.begin(), cells.begin() + kImageSize);
}

void Box::SetEprom(const std::string& image) {
    flash_.SetCells(std::vector<std::uint8_t>(image.begin(), image.end()));
}

std::string Box::Diskette(int n) const {
    return drives_.dir() / ("diskettes/" + std::to_string(n));
}

void Box::Insert(int n) {
    if (n == 0) {
        dos::RemoveDiskette('a');
    } else {
        dos::SetDriveDirectory('a', Diskette(n));
    }
}

void Box::Election(const std::string& table) {
    testsupport::WriteFile(drives_.c("URNE.TBL"), table);
    // A failed ASSERT_EQ leaves only this function; the calling test continues unless it checks
    // for the fatal failure.
    ASSERT_EQ(Lit_Fichier_PCC("c:URNE.TBL"), 0);
}

// Type 1 with lists {3,1} and {2,0} gives the id and commune line, then "102", "00301" and
// "00200", each ended by CR LF. The widths are minimums, so a larger number lengthens its line.
std::string Table(const std::string& id, int type, const std::vector<std::pair<int, int>>& lists) {
    char buf[32];
    std::string t = id + "Commune        1\r\n";
    std::snprintf(buf, sizeof buf, "%d%02d\r\n", type, static_cast<int>(lists.size()));
    t += buf;
    for (auto [e, s] : lists) {
        std::snprintf(buf, sizeof buf, "%03d%02d\r\n", e, s);
        t += buf;
    }
    return t;
}

}  // namespace boxtest
