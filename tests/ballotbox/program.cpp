/*
 * Builds a station directory from an election text, turns a person's actions into script lines,
 * and runs the ballot box there as a child process. The script builders only return text (a voter
 * also gets a card file at once), and nothing happens in the program until the joined text is
 * passed to Run. What the program leaves in the directory carries over to the next Run, so a
 * second Run acts as a restart. The free functions at the end read the diskettes back through
 * separate command-line tools, in work directories emptied before each use.
 */
#include "program.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "card_slots.h"
#include "cards.h"
#include "transcod.h"

namespace programtest {

// The access code here must equal kAccessCode, which the scripts type. ExpectedTable also relies
// on this layout: two effective candidates on the first list, one on the second.
const char kOneBallot[] = R"(
date: 13.10.2024
district: 210
canton: 4
station: 17
municipality: 99001 Brumevaux
language: fr
access-code: 1234567896
ballot: 1
  list: LISTE A
    effective: DUPONT / Jean
    effective: MARTIN / Marie
    substitute: LEROY / Paul
  list: LISTE B
    effective: PEETERS / Jan
)";

const char kTwoBallots[] = R"(
date: 13.10.2024
district: 210
canton: 4
station: 17
municipality: 99001 Brumevaux
language: fr
access-code: 1234567896
ballot: 1
  list: LISTE A
    effective: DUPONT / Jean
    effective: MARTIN / Marie
  list: LISTE B
    effective: PEETERS / Jan
ballot: 6
  list: AVENIR
    effective: WILLEMS / Luc
)";

namespace {

// Single quotes keep spaces and shell characters in a path literal, provided s holds no single
// quote itself.
std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

// Runs a shell command; its exit status, standard output in *out.
int Shell(const std::string& command, std::string* out = nullptr) {
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        return -1;
    }
    char buf[512];
    std::string text;
    // The output is read to its end even when the caller doesn't want it, so the child can't block
    // on a full pipe or be stopped by an early close.
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        text += buf;
    }
    const int status = ::pclose(p);
    if (out != nullptr) {
        *out = text;
    }
    // A child ended by a signal gives -1, so callers that compare with 0 see a crash as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The host file of a DOS name in a directory, whatever the case it was created in.
std::string Named(const std::string& directory, const std::string& name) {
    // With an error code, a directory that can't be opened yields an empty loop instead of an
    // exception, and the plain joined path is returned. Callers can therefore test that path for
    // existence or create it.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        const std::string found = entry.path().filename().string();
        if (strcasecmp(found.c_str(), name.c_str()) == 0) {
            return entry.path().string();
        }
    }
    return directory + "/" + name;
}

}  // namespace

Station::Station(Family family, const std::string& election) : family_(family) {
    std::string error;
    // kMessages is appended to every election because the scripts wait for these texts on the
    // display.
    EXPECT_TRUE(mkelection::ParseElection(election + kMessages, election_, error)) << error;
    keys_ = mkelection::MakeKeys(election_, true, 1234);
    EXPECT_TRUE(mkelection::WriteDiskettes(election_, keys_, dir_ / "diskettes", error)) << error;
    std::filesystem::create_directories(dir_ / "c");
    std::filesystem::create_directories(dir_ / "cards");
    std::string record;
    EXPECT_TRUE(mkelection::PcTypeRecord(family == Family::Orvan ? 3 : 8, 0, 0, record));
    testsupport::WriteFile(dir_ / "c/PcType.dat", record);
}

void Station::NewElection(const std::string& election, bool keepStore) {
    std::string error;
    election_ = mkelection::Election{};
    EXPECT_TRUE(mkelection::ParseElection(election + kMessages, election_, error)) << error;
    keys_ = mkelection::MakeKeys(election_, true, 99);
    // Four covers the largest election used here: two ballots give four result diskettes, one
    // ballot three. Each store copy is moved out of its diskette directory first, because the
    // whole directory is deleted before the new diskettes are written.
    for (int n = 1; n <= 4; ++n) {
        const std::string image = Diskette(n, "FE_DSK");
        const std::string kept = dir_ / ("kept" + std::to_string(n));
        if (keepStore && testsupport::FileExists(image)) {
            std::filesystem::rename(image, kept);
        }
        std::filesystem::remove_all(Diskette(n));
    }
    EXPECT_TRUE(mkelection::WriteDiskettes(election_, keys_, dir_ / "diskettes", error)) << error;
    for (int n = 1; n <= 4; ++n) {
        const std::string kept = dir_ / ("kept" + std::to_string(n));
        if (testsupport::FileExists(kept)) {
            // Moving the copy back, rather than duplicating it, leaves no kept file that a later
            // call without keepStore could pick up.
            std::filesystem::rename(kept, Diskette(n) + "/FE_DSK");
        }
    }
}

std::string Station::Diskette(int n, const std::string& name) const {
    const std::string d = dir_ / ("diskettes/" + std::to_string(n));
    return name.empty() ? d : Named(d, name);
}

int Station::Run(const std::string& script, const std::vector<std::string>& settings) {
    testsupport::WriteFile(dir_ / "script.txt", script);
    std::string env = "STATION_DIR=" + Quoted(dir()) + " DRIVE_A=" + Quoted(Diskette(1)) +
                      " MACHINE_CLOCK=virtual MACHINE_SCRIPT=" + Quoted(dir_ / "script.txt") +
                      " DOS_SYNC=0 MACHINE_PANEL=off SCREEN_TERMINAL=0 ";
    if (family_ == Family::Orvan) {
        env +=
            "MACHINE_ORVAN=box MACHINE_LINK=orvan:urn MACHINE_COM1=orvan:validator "
            "MACHINE_FLASH=28F010 MACHINE_BIOS=1.0.1 MACHINE_KEYBOARD=none ";
    } else {
        env +=
            "MACHINE_COM1=tessario:urn MACHINE_COM2=tessario:validator "
            "MACHINE_KEYBOARD=attached ";
    }
    // The caller's settings come last because env lets a later assignment of the same name win: a
    // second DRIVE_A= starts the box on another diskette, and MACHINE_PANEL=on replaces the off
    // above.
    for (const std::string& s : settings) {
        env += s + " ";
    }
    const std::string err = dir_ / "stderr.txt";
    const int code = Shell("env " + env + BALLOTBOX + " 2>" + Quoted(err) + " </dev/null");
    errors_ = testsupport::ReadFile(err);
    return code;
}

std::string Station::Log(int n) const {
    const std::string path = Diskette(n, "LOG.ERR");
    // A missing log reads as an empty string, so a test can compare with "" to show that nothing
    // was logged.
    return testsupport::FileExists(path) ? testsupport::ReadFile(path) : std::string();
}

// The keypad is scanned only while the program waits for a key, and a key already down when
// it starts is not taken: a person reads the display a moment before pressing. The PC
// keyboard types ahead.
std::string Station::Keys(const std::string& keys) const {
    return (family_ == Family::Orvan ? "wait 300\nkeypad " : "type ") + keys + "\n";
}

std::string Station::Code(const std::string& code) const {
    // The keypad's keys are read only while the entry waits for them; the PC keyboard types
    // ahead.
    if (family_ == Family::Orvan) {
        return "until lcd CODE D'ACCES within 60000\n" + Keys(code);
    }
    return "wait 500\n" + Keys(code);
}

// Meant for a box without votes: one restarted with votes asks about the cards in the urn after
// the mode key, and this text has no answer to that.
std::string Station::Opening() const {
    return Code() + "until lcd MODE 1 OU 9 within 60000\n" + Keys("1") +
           "until lcd URNE PRETE within 60000\n";
}

std::string Station::Voter(char category, const std::string& vote) {
    // VotedCard must run before the blank's name is formed, since it advances cards_. Both cards
    // then share a number: the first voter gets cards/voted1 and blank1, and tests look up the
    // returned blank by it.
    const std::string card = VotedCard(category, vote);
    const std::string blank = "blank" + std::to_string(cards_);
    return "insert validator blank " + blank +
           "\n"
           "until card validator inside within 20000\n"
           "until card validator mouth within 20000\n"
           "take validator cards/\n"
           "wait 500\n"
           "insert urn " +
           card +
           "\n"
           "until card urn none within 20000\n"
           "wait 1500\n";
}

// Waits for diskette 1 by number, so it fits only a box running on that diskette; a box started on
// another needs its own closing text.
std::string Station::Closing() const {
    return Keys("2") + "until lcd FERMER L'URNE ? within 20000\n" + Keys("O") + Code() +
           "until lcd DISQUETTE NO 1 within 60000\n" + Keys("0");
}

std::string Station::Insert(int n) const {
    return n == 0 ? "diskette none\n" : "diskette " + Diskette(n) + "\n";
}

std::string Station::VotedCard(char category, const std::string& vote) {
    std::vector<mkelection::BallotVote> votes;
    std::string record, error;
    EXPECT_TRUE(mkelection::ParseVote(election_, vote, votes, error)) << error;
    EXPECT_TRUE(mkelection::VotedCard(election_, category, votes, record, error)) << error;
    std::string stored = record;
    if (family_ == Family::Tessario) {
        const char* digits = CTransCodeTessario::Instance()->Encoding(record.c_str());
        EXPECT_NE(digits, nullptr) << record;
        // The failed expectation above doesn't end the function, so a null result has to become an
        // empty card here.
        stored = digits ? digits : "";
    }
    // The count is never reset, not even by NewElection, so a card file from an earlier run isn't
    // overwritten.
    const std::string path = "cards/voted" + std::to_string(++cards_);
    machine::CardSlots::WriteCard(dir_ / path, stored);
    return path;
}

std::string Station::CardRecord(const std::string& path) const {
    const auto stored = machine::CardSlots::ReadCard(dir_ / path);
    if (!stored) {
        return "<no card>";
    }
    // An empty card is returned as "" without decoding, which lets a test tell a card left blank
    // from an undecodable one.
    if (family_ == Family::Tessario && !stored->empty()) {
        const char* text = CTransCodeTessario::Instance()->Decoding(stored->c_str());
        return text ? text : "<undecodable>";
    }
    return *stored;
}

std::string Voters(Station& station, int count, int first) {
    std::string script;
    // The vote depends on the voter's index, not on the position in this call. Three voters, then
    // Voters(station, 8, 3), cast votes 0 to 10, the same as eleven in one call.
    for (int v = first; v < first + count; ++v) {
        script += station.Voter('N', kVotes[v % 3]);
    }
    return script;
}

// Holds only for voters counted from index 0 without gaps. With count 11, n becomes {4, 4, 3}:
// four votes on the first list, four on the second and three blank, which add up to counts.all.
std::string ExpectedTable(const Station& station, int count) {
    int n[3] = {0, 0, 0};
    for (int v = 0; v < count; ++v) {
        ++n[v % 3];
    }
    mkelection::ResultCounts counts;
    counts.ballots.resize(1);
    counts.ballots[0].lists = {{n[0], 0, n[0], {n[0], 0}}, {n[1], 0, n[1], {n[1]}}};
    counts.ballots[0].blank = n[2];
    counts.all = count;
    return mkelection::ResultTable(station.election(), counts);
}

std::string Answer(const Station& station, int n, int inserted) {
    // The diskette is changed after the request shows and before the key confirms it, so the
    // program finds the new one when it goes on.
    return "until lcd DISQUETTE NO " + std::to_string(n) + " within 60000\n" +
           station.Insert(inserted) + station.Keys("0");
}

namespace {

std::string Hex(const mkelection::Key& key) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : key) {
        // High half first, two digits a byte: 0x3A gives "3" then "A". The unsigned byte keeps
        // both indexes within 0 to 15.
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace

std::string OpenedTable(const Station& station, int diskette) {
    const std::string out = station.dir() + "/opened" + std::to_string(diskette);
    // Emptied first, so a table left by an earlier call can't pass for the result of a failed one.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    // This tool takes the MAC key before the data key; the backup tool in BackupImage takes them
    // the other way round.
    const int code = Shell(std::string("DOS_SYNC=0 ") + TABLEOPEN + " " +
                           Quoted(station.Diskette(diskette)) + " " + Quoted(out) + " " +
                           Hex(station.keys().macKey) + " " + Hex(station.keys().dataKey));
    const std::string table = out + "/TABLE.URN";
    if (code != 0 || !testsupport::FileExists(table)) {
        return "";
    }
    return testsupport::ReadFile(table);
}

bool DirmacVerifies(const Station& station, int diskette) {
    // The counting station checks be.3 over the result table alone.
    const std::string work = station.dir() + "/dirmac" + std::to_string(diskette);
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    for (const char* name : {"TABLE.URN", "BE.3"}) {
        // copy_file throws when either file is absent, so the diskette must already carry the
        // results. Looking the names up through Diskette accepts any case, while the copies get
        // fixed upper-case names.
        std::filesystem::copy_file(station.Diskette(diskette, name), work + "/" + name);
    }
    return Shell(std::string("DOS_SYNC=0 ") + DIRMAC + " r 3 " + kAccessCode + " " + Quoted(work) +
                 " " + Quoted(work) + " " + Quoted(station.Diskette(diskette))) == 0;
}

std::string BackupImage(const Station& station, int n) {
    const std::string crp = station.Diskette(n, "FE_DSK.CRP");
    if (!testsupport::FileExists(crp)) {
        return "";
    }
    const std::string work = station.dir() + "/backup";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    // The tool works on a copy, so its output and log land in the work directory and the diskette
    // stays as the program left it.
    std::filesystem::copy_file(crp, work + "/FE_DSK.CRP");
    const std::string command = std::string("DOS_SYNC=0 ") + AESFILE + " d " +
                                Quoted(work + "/FE_DSK.CRP") + " " + Hex(station.keys().dataKey) +
                                " " + Hex(station.keys().macKey) + " >/dev/null 2>&1";
    // A log file counts as a failure even when the exit status is 0.
    if (Shell(command) != 0 || testsupport::FileExists(work + "/log.err")) {
        return "";
    }
    return testsupport::ReadFile(work + "/FE_DSK.zip");
}

bool DisketteChecks(const Station& station, int n) {
    return Shell(std::string("DOS_SYNC=0 ") + BOXCARD + " mac " + Quoted(station.Diskette(n)) +
                 " " + kAccessCode) == 0;
}

}  // namespace programtest
