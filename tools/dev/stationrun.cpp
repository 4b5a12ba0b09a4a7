// A whole polling day on one PC: the ballot box and a voting machine, each a separate process
// on its own drives and emulated machine, on one shared virtual clock that this runner keeps.
//
//   stationrun [options]
//     --family tessario|orvan   the stations' hardware family (default tessario)
//     --voters N                voters in the deck (default 12; closing needs more than 10)
//     --election FILE           election description (default samples/election.txt)
//     --work DIR                where the station's PCs, cards and diskettes go (default: a
//                               fresh directory under /tmp, removed at the end unless --keep)
//     --keep                    keep the work directory
//     --bin DIR                 where the programs are (default: beside this runner)
//     --seed N                  draws the voters' choices and the election's keys (default 1)
//     --durable                 the programs flush their files as at the station (default off)
//     --power-cut N             the ballot box loses its power at its N-th write point, is
//                               switched on again and the day goes on
//     --foreign-card            a card voted for another election is put into the urn midway;
//                               it must come back out
//     --at-once                 the cards go through the readers back to back: every card is
//                               prepared, the next put into the validator as soon as the last
//                               one was taken, then voted, then cast, the next into the urn as
//                               soon as the last one was kept
//     --tamper-election         one byte of a covered file of the election diskette changed:
//                               both programs must refuse the diskette
//     --tamper-result           one byte of the last result diskette's table changed after
//                               the closing: the counting station must refuse that diskette
//     --standin PATH            no ballot box: cards are prepared and read at the urn by the
//                               test helper PATH (boxcard), and the tally is taken from them
//     --pictures DIR            PNG pictures of the screens the staff and the voters see
//     --quiet                   no progress line
//
// The runner is the station's staff and voters: it gives the programs keys, pen touches,
// cards and diskettes through their scripts (MACHINE_SCRIPT) and carries the cards between the
// readers' slots. It computes the tally it expects from its own choices, then checks and
// deciphers each result diskette with dirmac and tableopen and prints both tallies. Exit code
// 0 when they agree (or, with --tamper-election, when both programs refused the diskette).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LAYOUT.h"
#include "card_slots.h"
#include "cards.h"
#include "clock_keeper.h"
#include "diskette.h"
#include "election.h"
#include "shared_files.h"
#include "tally.h"
#include "transcod.h"

namespace fs = std::filesystem;
using machine::Micros;
using mkelection::BallotVote;
using mkelection::Election;
using mkelection::VoterChoice;

extern char** environ;

namespace {

constexpr Micros kMs = 1000;
constexpr Micros kSecond = 1'000'000;
constexpr Micros kStep = 50 * kMs;            // the runner looks at the readers this often
constexpr Micros kWalk = 500 * kMs;           // a voter walking between the box and a machine
constexpr Micros kPerVoter = 1800 * kSecond;  // machine time a voter may take at most

// --pictures DIR: a picture of each screen the first time the scripts reach it.
std::string g_pictures;
int g_voter = 0;  // the voter a script is being written for (1 = the first)

struct Options {
    std::string family = "tessario";
    int voters = 12;
    std::string election = "samples/election.txt";
    std::string work;
    bool keep = false;
    std::string bin;  // where the programs are; empty: the runner's own directory
    unsigned seed = 1;
    bool durable = false;
    long powerCut = 0;
    bool foreignCard = false;
    bool atOnce = false;
    bool tamperElection = false;
    bool tamperResult = false;
    std::string standin;
    bool quiet = false;
    bool orvan() const { return family == "orvan"; }
};

[[noreturn]] void Usage(const std::string& why) {
    std::fprintf(stderr,
                 "stationrun: %s\nusage: stationrun [--family tessario|orvan] [--voters N] "
                 "[--election FILE] [--work DIR] [--keep] [--bin DIR] [--seed N] [--durable] "
                 "[--power-cut N] [--foreign-card] [--at-once] [--tamper-election] "
                 "[--tamper-result] [--standin BOXCARD] "
                 "[--quiet]\n",
                 why.c_str());
    std::exit(2);
}

long Number(const char* text, long low, long high, const char* what) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || v < low || v > high)
        Usage(std::string(what) + " wants a number from " + std::to_string(low) + " to " +
              std::to_string(high));
    return v;
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Usage(a + " wants a value");
            return argv[++i];
        };
        if (a == "--family") {
            o.family = value();
            if (o.family != "tessario" && o.family != "orvan")
                Usage("the family is tessario or orvan");
        } else if (a == "--voters")
            o.voters = static_cast<int>(Number(value(), 1, 2000, "--voters"));
        else if (a == "--election")
            o.election = value();
        else if (a == "--work")
            o.work = value();
        else if (a == "--keep")
            o.keep = true;
        else if (a == "--bin")
            o.bin = value();
        else if (a == "--seed")
            o.seed = static_cast<unsigned>(Number(value(), 0, 1'000'000'000, "--seed"));
        else if (a == "--durable")
            o.durable = true;
        else if (a == "--power-cut")
            o.powerCut = Number(value(), 1, 100'000'000, "--power-cut");
        else if (a == "--foreign-card")
            o.foreignCard = true;
        else if (a == "--at-once")
            o.atOnce = true;
        else if (a == "--tamper-election")
            o.tamperElection = true;
        else if (a == "--tamper-result")
            o.tamperResult = true;
        else if (a == "--standin")
            o.standin = value();
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--pictures")
            g_pictures = fs::absolute(value()).string();
        else
            Usage("unknown option " + a);
    }
    if (o.atOnce && o.powerCut > 0)
        Usage("--at-once goes on after no power cut");
    // The programs are built beside the runner.
    if (o.bin.empty()) {
        std::error_code ec;
        o.bin = fs::read_symlink("/proc/self/exe", ec).parent_path().string();
        if (ec || o.bin.empty())
            o.bin = "build/bin";
    }
    return o;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// ---------------------------------------------------------------- the voters' choices

// A small generator of its own, so that a seed gives the same deck on every host.
class Draw {
  public:
    explicit Draw(unsigned seed) : state_(seed * 2654435761u + 12345u) {}
    unsigned Next(unsigned below) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((state_ >> 33) % below);
    }

  private:
    unsigned long long state_;
};

bool ForeignVotersTakePart(const Election& e) {
    if (e.ballots.size() < 2)
        return false;
    for (const mkelection::Ballot& b : e.ballots)
        if (b.type == 6)
            return true;
    return false;
}

std::vector<VoterChoice> DrawDeck(const Election& e, int voters, unsigned seed) {
    Draw draw(seed);
    const bool foreign = ForeignVotersTakePart(e);
    std::vector<VoterChoice> deck;
    for (int v = 0; v < voters; ++v) {
        VoterChoice c;
        c.category = foreign && v % 4 == 2 ? 'S' : 'N';
        for (const mkelection::Ballot& b : e.ballots) {
            BallotVote vote;
            if (!mkelection::Offered(c.category, b.type)) {
                vote.listCode = 98;
            } else if (draw.Next(6) == 0) {
                vote.listCode = 99;
            } else {
                vote.listCode =
                    1 + static_cast<int>(draw.Next(static_cast<unsigned>(b.lists.size())));
                const mkelection::List& list = b.lists[vote.listCode - 1];
                const int effective = static_cast<int>(list.effective.size());
                const int substitutes = static_cast<int>(list.substitutes.size());
                switch (draw.Next(4)) {
                    case 0:
                        vote.positions = {0};
                        break;
                    case 1:
                        vote.positions = {1 + static_cast<int>(draw.Next(effective))};
                        break;
                    case 2: {
                        const int a = 1 + static_cast<int>(draw.Next(effective));
                        const int b2 = 1 + static_cast<int>(draw.Next(effective));
                        vote.positions = {0, a};
                        if (b2 != a)
                            vote.positions.push_back(b2);
                        break;
                    }
                    default:
                        vote.positions = {1 + static_cast<int>(draw.Next(effective))};
                        if (substitutes > 0)
                            vote.positions.push_back(effective + 1 +
                                                     static_cast<int>(draw.Next(substitutes)));
                        break;
                }
            }
            c.votes.push_back(vote);
        }
        deck.push_back(c);
    }
    return deck;
}

// ---------------------------------------------------------------- scripts

// A voter's touch: a moment to look at the screen first (a TESSARIO machine takes a touch only
// once it has seen the pen lifted since the last one), the pen held 100 ms, then lifted.
std::string Touch(int x, int y) {
    return "wait 300\npen " + std::to_string(x) + " " + std::to_string(y) +
           "\nwait 100\npen off\nwait 200\n";
}

std::string TouchIn(const layout::Rect& r) {
    return Touch((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

std::string Until(const std::string& condition, Micros within) {
    std::string s = "until " + condition + " within " + std::to_string(within / kMs) + "\n";
    // STATIONRUN_SNAPSHOTS=DIR: a picture of the screen after every wait, for finding out
    // where a script and a program part ways.
    // STATIONRUN_SNAPSHOTS_FROM=N: only from voter N on.
    static int shots = 0;
    const char* from = std::getenv("STATIONRUN_SNAPSHOTS_FROM");
    if (from != nullptr && g_voter < std::atoi(from))
        return s;
    if (const char* dir = std::getenv("STATIONRUN_SNAPSHOTS"))
        s += "snapshot " + std::string(dir) + "/" + std::to_string(++shots) + ".png\n";
    return s;
}

std::string Picture(const std::string& name) {
    static std::set<std::string> taken;
    if (g_pictures.empty() || !taken.insert(name).second)
        return "";
    return "wait 500\nsnapshot " + g_pictures + "/" + name + ".png\n";
}

// The languages of the election (1 French, 2 Dutch, 3 German), the first one first.
std::vector<int> Languages(const Election& e) {
    switch (e.languageCode) {
        case '3':
            return {3};
        case '6':
            return {1, 2};
        case '5':
            return {1, 3};
        case '8':
            return {3, 1};
        default:
            return {1};
    }
}

// A voting machine's message as its message file has it.
std::string VmMessage(const Election& e, int language, int number) {
    for (const mkelection::MessageText& m : e.messages)
        if (m.program == 'v' && m.language == language && m.number == number)
            return m.text;
    static const char* const kWord[] = {"", "Message", "Bericht", "Meldung"};
    return std::string(kWord[language]) + " " + std::to_string(number);
}

// A ballot box's message as the box shows it: a number it formats put in (without one, the
// text before the placeholder), the blanks that pad it to its slot left out.
std::string BoxMessage(const Election& e, int number, int value = -1) {
    const int language = Languages(e)[0];
    std::string text;
    for (const mkelection::MessageText& m : e.messages)
        if (m.program == 'b' && m.language == language && m.number == number)
            text = m.text;
    if (text.empty()) {
        static const char* const kWord[] = {"", "MESSAGE", "BERICHT", "MELDUNG"};
        text = std::string(kWord[language]) + " " + std::to_string(number) +
               (mkelection::IsNumberFormat(number) ? " %d" : "");
    }
    const std::size_t at = text.find("%d");
    if (at != std::string::npos && value >= 0)
        text.replace(at, 2, std::to_string(value));
    else
        text = text.substr(0, text.find('%'));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The first name line of a candidate, as the candidate screen shows it.
std::string FirstLine(const mkelection::Candidate& c) {
    return c.lines[0];
}

constexpr Micros kLong = 36'000 * kSecond;  // waits for the next voter

// The voting machine's script: the president's access code on the pen keypad, then each
// voter: language, one screen per ballot offered, the card taken back by the runner.
std::string VotingMachineScript(const Election& e, const std::vector<VoterChoice>& deck,
                                const std::string& reader) {
    std::string s = "# the president unlocks the machine\n" +
                    Until("screen " + VmMessage(e, Languages(e)[0], 89), 120 * kSecond) +
                    Picture("votemachine-keypad");
    for (char d : e.accessCode)
        s += TouchIn(layout::KeypadKey(d == '0' ? 9 : d - '1'));
    const std::vector<int> languages = Languages(e);
    Draw draw(static_cast<unsigned>(deck.size()) * 7 + 3);
    for (std::size_t v = 0; v < deck.size(); ++v) {
        const VoterChoice& voter = deck[v];
        g_voter = static_cast<int>(v) + 1;
        // The runner brings card "voterN" (and takes it from the mouth once ejected).
        s += "# voter " + std::to_string(v + 1) + "\n" +
             Until("file readers/" + reader + "/inside/voter" + std::to_string(v + 1), kLong);
        int language = languages[0];
        if (languages.size() > 1) {
            const bool second = draw.Next(2) == 1;
            language = languages[second ? 1 : 0];
            s += Until("screen " + VmMessage(e, languages[0], 52), 60 * kSecond) +
                 Picture("votemachine-language") + Touch(second ? 445 : 195, 245) +
                 Until("screen " + VmMessage(e, language, 65), 60 * kSecond) + Touch(195, 245);
        }
        for (std::size_t j = 0; j < e.ballots.size(); ++j) {
            const mkelection::Ballot& b = e.ballots[j];
            const BallotVote& vote = voter.votes[j];
            if (vote.listCode == 98)
                continue;
            const std::vector<layout::Rect> boxes =
                layout::ListBoxes(static_cast<int>(b.lists.size()) + 1);
            s += Until("screen " + b.lists[0].name, 60 * kSecond) + "wait 200\n" +
                 Picture("votemachine-lists-" + std::to_string(j + 1));
            if (vote.listCode == 99) {
                s += TouchIn(boxes.back()) +
                     Until("screen " + VmMessage(e, language, 55), 60 * kSecond) +
                     Picture("votemachine-blank") + Touch(170, 245);
                continue;
            }
            const mkelection::List& list = b.lists[vote.listCode - 1];
            s += TouchIn(boxes[vote.listCode - 1]) +
                 Until("screen " + FirstLine(list.effective[0]), 60 * kSecond) + "wait 200\n" +
                 Picture("votemachine-candidates-" + std::to_string(j + 1));
            layout::CandidateGeometry g{};
            layout::CandidateGeometryFor(mkelection::ScreenField(b) - 1, g);
            const layout::CandidatePlan plan =
                layout::PlanCandidates(g, static_cast<int>(list.effective.size()),
                                       static_cast<int>(list.substitutes.size()));
            for (int p : vote.positions) {
                if (p == 0) {
                    s += Touch(107, 15);
                } else {
                    const layout::Rect& r = plan.boxes[p];
                    s += Touch((r.left + layout::kCandidateHitFrom + r.right - 7) / 2,
                               (r.top + r.bottom) / 2);
                }
            }
            s += Touch(160, 465);
        }
        s += Until("screen " + VmMessage(e, language, 38), 60 * kSecond) +
             Picture("votemachine-recorded");
    }
    // The last card taken, the machine is switched off.
    return s + Until("card " + reader + " none", 120 * kSecond) + "off\n";
}

// A voting machine given a changed election diskette: after the code it shows the diskette
// error again and again, and is switched off.
std::string VmRefusalScript(const Election& e) {
    std::string s = Until("screen " + VmMessage(e, Languages(e)[0], 89), 120 * kSecond);
    for (char d : e.accessCode)
        s += TouchIn(layout::KeypadKey(d == '0' ? 9 : d - '1'));
    return s + Until("screen " + VmMessage(e, Languages(e)[0], 87), 120 * kSecond) +
           "wait 10000\n" + Until("screen " + VmMessage(e, Languages(e)[0], 87), 60 * kSecond) +
           "off\n";
}

// ---------------------------------------------------------------- processes

struct Program {
    std::string name;
    pid_t pid = -1;
    int member = 0;  // on the shared clock
    int status = 0;
    bool ended = false;
    std::string log;  // standard output and error
    // What it used, once ended: CPU seconds and its peak resident memory.
    double cpu = 0, system = 0;
    long peakKiB = 0;
    void Ended(const rusage& use) {
        ended = true;
        cpu += Seconds(use.ru_utime) + Seconds(use.ru_stime);
        system += Seconds(use.ru_stime);
        peakKiB = std::max(peakKiB, use.ru_maxrss);
    }
    static double Seconds(const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    }
};

// Starts `path` with the settings of one station PC (the runner's own MACHINE_*, STATION_DIR,
// DRIVE_* and SCREEN_* settings left out), in `cwd`, its output into `log`.
pid_t Spawn(const std::string& path, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& settings, const std::string& cwd,
            const std::string& log) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv = *e;
        const std::string key = kv.substr(0, kv.find('='));
        if (key.rfind("MACHINE_", 0) == 0 || key.rfind("DRIVE_", 0) == 0 ||
            key.rfind("SCREEN_", 0) == 0 || key == "STATION_DIR" || key == "DOS_SYNC" ||
            key == "VOTEMACHINE_ACCESS_CODE" || settings.count(key))
            continue;
        env.push_back(kv);
    }
    for (const auto& [k, v] : settings)
        env.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (std::string& kv : env)
        envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {path};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);  // the terminal's Ctrl-C reaches the runner, which ends its programs
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_RDONLY);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        if (null >= 0)
            ::dup2(null, 0);
        ::execve(argv[0], argv.data(), envp.data());
        dprintf(2, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    return pid;
}

// Runs a program to its end (not on the shared clock); its exit code, -1 when it died.
int RunToEnd(const std::string& path, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& settings, const std::string& cwd,
             const std::string& log) {
    const pid_t pid = Spawn(path, args, settings, cwd, log);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Tail(const std::string& path, std::size_t lines) {
    const std::string all = ReadAll(path);
    std::size_t at = all.size();
    for (std::size_t n = 0; n <= lines && at > 0;) {
        --at;
        if (all[at] == '\n')
            ++n;
    }
    return all.substr(at);
}

// ---------------------------------------------------------------- the station

// Moves a card file, renaming it (the readers' directories are on one file system).
bool Move(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(fs::path(to).parent_path(), ec);
    fs::rename(from, to, ec);
    machine::SharedFiles::Changed();
    return !ec;
}

int CountFiles(const std::string& dir) {
    std::error_code ec;
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file())
            ++n;
    return n;
}

// A card file holding a record (a blank card holds an empty one).
bool NonEmpty(const std::string& path) {
    const std::optional<std::string> record = machine::CardSlots::ReadCard(path);
    return record && !record->empty();
}

// A hand-over to a script waiting on `until file`.
void Signal(const std::string& path) {
    WriteAll(path, "");
    machine::SharedFiles::Changed();
}

struct PcSettings {
    std::map<std::string, std::string> env;
    int expectedType = 0;
};

// The ballot box's keys, the code and the messages its scripts wait for.
class BoxScript {
  public:
    BoxScript(const Election& e, bool orvan, std::string signals, std::string diskettes)
        : e_(e), orvan_(orvan), signals_(std::move(signals)), diskettes_(std::move(diskettes)) {}

    // The keypad is scanned only while the box waits for a key, and a key already down when
    // it starts is not taken: the staff read the display a moment before pressing. The PC
    // keyboard types ahead.
    std::string Keys(const std::string& keys) const {
        return (orvan_ ? "wait 300\nkeypad " : "type ") + keys + "\n";
    }
    // A message on the display; a format's number put in.
    std::string Shows(int message, int value = -1) const {
        return Until("lcd " + BoxMessage(e_, message, value), 120 * kSecond);
    }
    // The final display's counters, one after the other: with several ballots of which one
    // is of type 6 the national voters', the foreign voters' and all cards; with one ballot
    // all cards (a plural and a singular text each).
    std::string Counters(int national, int foreign) const {
        auto counter = [&](int plural, int singular, int n) {
            return Shows(n > 1 ? plural : singular, n);
        };
        if (e_.ballots.size() == 1)
            return counter(88, 110, national + foreign);
        if (!ForeignVotersTakePart(e_))
            return "";
        return counter(96, 111, national) + counter(98, 113, foreign) +
               counter(88, 110, national + foreign);
    }
    // The keypad reads its keys only while the entry waits; the PC keyboard types ahead.
    std::string Code() const {
        return (orvan_ ? Shows(29) : "wait 500\n") + Picture("ballotbox-code") +
               Keys(e_.accessCode);
    }
    // With two languages the box first asks for the staff's: its number key.
    std::string Language() const {
        if (Languages(e_).size() < 2)
            return "";
        return Until("lcd FRANCAIS", 120 * kSecond) + Picture("ballotbox-language") +
               Keys(std::to_string(Languages(e_)[0]));
    }
    std::string Opening() const {
        return "# the president opens the box\n" + Language() + Code() + Shows(51) +
               Picture("ballotbox-mode") + Keys("1") + Shows(91) + Picture("ballotbox-ready");
    }
    // After a power cut with votes in the store: they are kept.
    std::string Restart() const {
        return "# switched on again after the power cut\n" + Language() + Code() + Shows(51) +
               Keys("1") + Shows(orvan_ ? 41 : 97) + Keys("O") + Shows(91);
    }
    // The staff prepare voter n's card; the runner carries it away.
    std::string Voter(int n, char category) const {
        std::string s = "# voter " + std::to_string(n) + "\n" +
                        Until("file " + signals_ + "/voter" + std::to_string(n), kLong);
        // The category key counts only while the validator is idle: once the last card is
        // out of it and the box has seen so (its next look at the reader).
        if (category == 'S')
            s += Until("card validator none", kLong) + "wait 2000\n" +
                 Keys(orvan_ ? "6" : "{Enter}") + Shows(95);
        s += "insert validator blank voter" + std::to_string(n) + "\n";
        if (n == 2)  // the first voter's vote is in the urn
            s += Picture("ballotbox-voting");
        return s;
    }
    std::string Closing(int national, int foreign) const {
        std::string s =
            "# the president closes the box\n" + Until("file " + signals_ + "/close", kLong) +
            // the closing key counts once both readers are idle
            Until("card validator none", kLong) + Until("card urn none", kLong) + "wait 3000\n" +
            Keys("2") + Shows(45) + Picture("ballotbox-closing") + Keys("O") + Code() +
            Shows(114, 1) + Picture("ballotbox-diskette") + Keys("0");
        for (int n : mkelection::DisketteNumbers(e_))
            if (n != 1)
                s += Shows(114, n) + "diskette " + diskettes_ + "/" + std::to_string(n) + "\n" +
                     Keys("0");
        return s + Shows(67) + Counters(national, foreign) + Picture("ballotbox-closed") +
               "wait 2000\noff\n";
    }

  private:
    const Election& e_;
    bool orvan_;
    std::string signals_;
    std::string diskettes_;
};

class Station {
  public:
    Station(Options o, Election e) : o_(std::move(o)), e_(std::move(e)) {}
    int Run();

  private:
    bool Prepare();
    bool Detect(const std::string& name, const std::string& dir, const PcSettings& pc);
    PcSettings VotingMachinePc() const;
    PcSettings BallotBoxPc() const;
    bool StartOnClock(Program& p, const std::string& path, const PcSettings& pc,
                      const std::string& dir, const std::string& cwd, const std::string& script,
                      const std::map<std::string, std::string>& extra = {});
    bool StartBox(int firstVoter, bool restart);
    bool Day();
    bool Deck();
    bool DeckAtOnce();
    bool Validator(int v, const std::string& card);
    bool VotingMachine(int v, const std::string& card);
    bool Urn(int v, const std::string& card);
    bool ForeignCard();
    bool Count();
    bool CountStandin();
    void Progress(int done);
    void EndPrograms();
    // Waits on the shared clock until `done` holds or `limit` passes. `done` is looked at every
    // kStep while a change of the programs `whose` (or the end of any program) may have made
    // it hold: the clock goes on from one such change to the next.
    bool WaitFor(const std::function<bool()>& done, Micros limit, const std::string& what,
                 const std::vector<const Program*>& whose);
    void Reap();
    bool BoxWentOff();

    bool standin() const { return !o_.standin.empty(); }
    std::string VmReader() const { return work_ + "/vm1/readers/vm1"; }
    std::string BoxReader(const std::string& name) const { return work_ + "/box/readers/" + name; }
    std::string Signals() const { return work_ + "/signals"; }

    Options o_;
    Election e_;
    std::string work_;
    std::string keys_;
    std::vector<VoterChoice> deck_;
    std::unique_ptr<machine::ClockKeeper> keeper_;
    Program vm_;
    Program box_;
    int boxRuns_ = 0;
    bool cut_ = false;                  // the box's power was cut and it is being restarted
    int prepared_ = 0;                  // voters whose card the validator has prepared
    std::vector<VoterChoice> counted_;  // stand-in: the votes read at the urn
    std::string failure_;
    bool progressShown_ = false;
    bool refusedElection_ = false;
    bool vmDone_ = false;  // every voter has been to the voting machine
    std::string where_;    // where the deck is: the voter and the reader
    std::string cutWhere_;
    // The urn: card in its slot to the card kept (the vote recorded on both copies first).
    struct Span {
        double sum = 0, max = 0;
        int n = 0;
        void Add(double v) {
            sum += v;
            max = std::max(max, v);
            ++n;
        }
        double mean() const { return n ? sum / n : 0; }
    };
    Span urnMachineMs_, urnWallMs_;
};

PcSettings Station::VotingMachinePc() const {
    PcSettings pc;
    if (o_.orvan()) {
        pc.env = {{"MACHINE_ORVAN", "terminal"},
                  {"MACHINE_LINK", "orvan:vm1"},
                  {"MACHINE_BIOS", "terminal1"}};
        pc.expectedType = 1;
    } else {
        pc.env = {{"MACHINE_COM2", "tessario:vm1"}, {"MACHINE_ALARM", "tessario"}};
        pc.expectedType = 5;
    }
    pc.env["MACHINE_KEYBOARD"] = "none";
    pc.env["SCREEN_TERMINAL"] = "0";
    return pc;
}

PcSettings Station::BallotBoxPc() const {
    PcSettings pc;
    if (o_.orvan()) {
        pc.env = {{"MACHINE_ORVAN", "box"},
                  {"MACHINE_LINK", "orvan:urn"},
                  {"MACHINE_COM1", "orvan:validator"},
                  {"MACHINE_BIOS", "1.0.1"},
                  {"MACHINE_FLASH", "28F010"},
                  {"MACHINE_KEYBOARD", "none"}};
        pc.expectedType = 3;
    } else {
        pc.env = {{"MACHINE_COM1", "tessario:urn"},
                  {"MACHINE_COM2", "tessario:validator"},
                  {"MACHINE_KEYBOARD", "attached"}};
        pc.expectedType = 8;
    }
    pc.env["MACHINE_PANEL"] = "off";
    pc.env["SCREEN_TERMINAL"] = "0";
    return pc;
}

bool Station::Detect(const std::string& name, const std::string& dir, const PcSettings& pc) {
    std::map<std::string, std::string> env = pc.env;
    env["STATION_DIR"] = dir;
    env["MACHINE_CLOCK"] = "virtual";
    env["DOS_SYNC"] = "0";
    const int type = RunToEnd(o_.bin + "/hwdetect", {}, env, dir, work_ + "/logs/hwdetect-" + name);
    if (type != pc.expectedType) {
        failure_ = "hwdetect on the " + name + " found PC type " + std::to_string(type) + ", not " +
                   std::to_string(pc.expectedType);
        return false;
    }
    return true;
}

bool Station::Prepare() {
    std::error_code ec;
    fs::create_directories(work_ + "/logs", ec);
    fs::create_directories(Signals(), ec);
    keys_ = work_ + "/keys";
    const std::string seed = std::to_string(o_.seed);
    if (RunToEnd(o_.bin + "/mkelection",
                 {o_.election, work_ + "/diskettes", "--seed", seed, "--keys", keys_}, {}, "",
                 work_ + "/logs/mkelection") != 0) {
        failure_ = "mkelection failed: " + Tail(work_ + "/logs/mkelection", 5);
        return false;
    }
    // Each PC has its own drives; the voting machine's election diskette is a copy of the
    // first one, the box gets its own copy of every numbered diskette.
    fs::create_directories(work_ + "/vm1/c", ec);
    fs::copy(work_ + "/diskettes/1", work_ + "/vm1/a", fs::copy_options::recursive, ec);
    fs::create_directories(VmReader() + "/slot", ec);
    fs::create_directories(work_ + "/box/diskettes", ec);
    for (int n : mkelection::DisketteNumbers(e_))
        fs::copy(work_ + "/diskettes/" + std::to_string(n),
                 work_ + "/box/diskettes/" + std::to_string(n), fs::copy_options::recursive, ec);
    fs::create_directories(work_ + "/box/c", ec);
    fs::create_directories(BoxReader("urn") + "/slot", ec);
    fs::create_directories(BoxReader("validator") + "/slot", ec);
    fs::create_directories(work_ + "/cards", ec);
    if (ec) {
        failure_ = "cannot set up " + work_ + ": " + ec.message();
        return false;
    }
    if (o_.tamperElection) {
        // One byte of a file the diskette's MAC covers, on every copy.
        for (const std::string& dir : {work_ + "/vm1/a", work_ + "/box/diskettes/1"}) {
            const std::string file = dir + "/MACHVOTS.TBL";
            std::string bytes = ReadAll(file);
            if (bytes.size() < 20) {
                failure_ = "no MACHVOTS.TBL to change in " + dir;
                return false;
            }
            bytes[16] ^= 0x01;
            WriteAll(file, bytes);
        }
    }
    if (!Detect("voting machine", work_ + "/vm1", VotingMachinePc()))
        return false;
    if (!standin() && !Detect("ballot box", work_ + "/box", BallotBoxPc()))
        return false;
    return true;
}

bool Station::StartOnClock(Program& p, const std::string& path, const PcSettings& pc,
                           const std::string& dir, const std::string& cwd,
                           const std::string& script,
                           const std::map<std::string, std::string>& extra) {
    const std::string scriptFile = work_ + "/" + p.name + ".script";
    WriteAll(scriptFile, script);
    std::map<std::string, std::string> env = pc.env;
    env["STATION_DIR"] = dir;
    env["MACHINE_CLOCK"] = "shared:" + keeper_->path();
    env["MACHINE_SCRIPT"] = scriptFile;
    env["DOS_SYNC"] = o_.durable ? "1" : "0";
    for (const auto& [k, v] : extra)
        env[k] = v;
    p.log = work_ + "/logs/" + p.name;
    p.ended = false;
    p.pid = Spawn(path, {}, env, cwd, p.log);
    std::string error;
    for (int tries = 0; p.pid > 0 && tries < 150; ++tries) {
        if ((p.member = keeper_->Admit(200, &error)) > 0)
            return true;
        if (::waitpid(p.pid, &p.status, WNOHANG) == p.pid) {
            p.ended = true;
            error = "it ended at once: " + Tail(p.log, 3);
            break;
        }
    }
    failure_ = p.name + " did not start: " + error;
    return false;
}

// The box's script from voter `first` on (0-based): the opening (or the restart after a power
// cut), the staff's part for each voter, the closing with every result diskette.
bool Station::StartBox(int first, bool restart) {
    BoxScript b(e_, o_.orvan(), Signals(), work_ + "/box/diskettes");
    // A changed election diskette: the president tries the code three times, each time the
    // diskette check fails, and the box refuses access for good.
    std::string script = o_.tamperElection
                             ? b.Language() + b.Code() + "wait 5000\n" + b.Code() + "wait 5000\n" +
                                   b.Code() + b.Shows(54) + "wait 2000\noff\n"
                         : restart ? b.Restart()
                                   : b.Opening();
    if (!o_.tamperElection) {
        for (int v = first; v < o_.voters; ++v)
            script += b.Voter(v + 1, deck_[v].category);
        int foreign = 0;
        for (const VoterChoice& v : deck_)
            foreign += v.category == 'S' ? 1 : 0;
        script += b.Closing(static_cast<int>(deck_.size()) - foreign, foreign);
    }
    ++boxRuns_;
    box_.name = boxRuns_ == 1 ? "ballotbox" : "ballotbox-" + std::to_string(boxRuns_);
    std::map<std::string, std::string> extra = {{"DRIVE_A", work_ + "/box/diskettes/1"}};
    if (o_.powerCut > 0 && boxRuns_ == 1)
        extra["MACHINE_POWER_CUT"] = std::to_string(o_.powerCut);
    return StartOnClock(box_, o_.bin + "/ballotbox", BallotBoxPc(), work_ + "/box", work_ + "/box",
                        script, extra);
}

void Station::Progress(int done) {
    if (o_.quiet)
        return;
    std::fprintf(stderr, "\rvoters done: %d of %d", done, o_.voters);
    std::fflush(stderr);
    progressShown_ = true;
}

// A program has ended when its machine left the clock, which happens at the same machine time
// in every run; its exit code is then fetched.
void Station::Reap() {
    for (Program* p : {&vm_, &box_}) {
        if (p->pid <= 0 || p->ended || keeper_->Present(p->member))
            continue;
        rusage use{};
        ::wait4(p->pid, &p->status, 0, &use);
        p->Ended(use);
    }
}

int ExitCode(const Program& p) {
    return WIFEXITED(p.status) ? WEXITSTATUS(p.status) : 128 + WTERMSIG(p.status);
}

// The box lost its power (the power-cut setting): it is switched on again with the rest of the
// deck; true when that was done.
bool Station::BoxWentOff() {
    if (!box_.ended || ExitCode(box_) != 5 || boxRuns_ != 1)
        return false;
    cut_ = true;
    cutWhere_ = where_;
    if (machine::CardSlots(BoxReader("validator")).Where() != machine::CardSlots::Place::None) {
        failure_ = "the ballot box's power was cut " + where_ +
                   "; this runner goes on only after a cut between voters or at the urn";
        return false;
    }
    if (!o_.quiet)
        std::fprintf(stderr, " (the ballot box's power was cut %s; switched on again)",
                     where_.c_str());
    // With votes in the store the box asks whether to keep them.
    return StartBox(prepared_, CountFiles(BoxReader("urn") + "/box") > 0);
}

bool Station::WaitFor(const std::function<bool()>& done, Micros limit, const std::string& what,
                      const std::vector<const Program*>& whose) {
    const Micros until = keeper_->Now() + limit;
    while (!done()) {
        if (keeper_->Now() >= until) {
            failure_ = what + ": not done within " + std::to_string(limit / kSecond) +
                       " s of machine time";
            return false;
        }
        Reap();
        if (done())
            break;
        if (!standin() && box_.ended && !BoxWentOff()) {
            if (failure_.empty())
                failure_ = what + ": the ballot box ended (" + std::to_string(ExitCode(box_)) + ")";
            return false;
        }
        if (vm_.ended && !vmDone_) {
            failure_ = what + ": the voting machine ended (" + std::to_string(ExitCode(vm_)) + ")";
            return false;
        }
        std::set<int> members;
        for (const Program* p : whose)
            if (p->member > 0 && !p->ended)
                members.insert(p->member);
        keeper_->WaitForChange(members, kStep, until);
    }
    return true;
}

// Reads a stand-in urn's verdict on a voted card: the vote the box would keep.
bool StandinAccept(const std::string& boxcard, const std::string& table, const std::string& code,
                   const std::string& card, bool tessario, const std::string& log,
                   std::string& kept) {
    std::vector<std::string> args = {"accept", table, code, card};
    if (tessario)
        args.push_back("tessario");
    if (RunToEnd(boxcard, args, {}, "", log) != 0)
        return false;
    kept = ReadAll(log);
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r'))
        kept.pop_back();
    return true;
}

// A kept vote (check, category, vote string) back into choices, as the count reads it.
VoterChoice Decode(const Election& e, const std::string& kept) {
    VoterChoice c;
    c.category = kept.size() > 4 ? kept[4] : '?';
    std::size_t at = 5;
    for (const mkelection::Ballot& b : e.ballots) {
        BallotVote vote;
        vote.listCode = std::atoi(kept.substr(at, 2).c_str());
        at += 2;
        const int digits = mkelection::TypeDigits(b.type);
        for (int d = 0; d < digits && at < kept.size(); ++d, ++at) {
            const char ch = kept[at];
            const int v = ch >= '0' && ch <= '9'   ? ch - '0'
                          : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                   : 0;
            for (int bit = 0; bit < 4; ++bit)
                if (v & (8 >> bit))
                    vote.positions.push_back(d * 4 + bit);
        }
        c.votes.push_back(vote);
    }
    return c;
}

// The staff prepare voter v's card at the validator and hand it over.
bool Station::Validator(int v, const std::string& card) {
    const std::string name = fs::path(card).filename().string();
    if (standin()) {
        std::vector<std::string> args = {"prepare", work_ + "/diskettes/1/URNE.TBL", e_.accessCode,
                                         std::string(1, deck_[v].category), card};
        if (!o_.orvan())
            args.push_back("tessario");
        if (RunToEnd(o_.standin, args, {}, "", work_ + "/logs/boxcard") != 0) {
            failure_ = "the validator could not prepare " + name;
            return false;
        }
        return true;
    }
    Signal(Signals() + "/" + name);
    // The card comes back out of the validator written (a blank card is an empty file).
    const std::string mouth = BoxReader("validator") + "/slot/" + name;
    if (!WaitFor([&] { return NonEmpty(mouth); }, kPerVoter, "the validator preparing " + name,
                 {&box_}))
        return false;
    prepared_ = v + 1;
    return Move(mouth, card);
}

bool Station::VotingMachine(int v, const std::string& card) {
    const std::string name = fs::path(card).filename().string();
    machine::CardSlots slots(VmReader());
    (void)v;
    if (!WaitFor([&] { return slots.Where() == machine::CardSlots::Place::None; }, kPerVoter,
                 "the voting machine's reader free for " + name, {&vm_}))
        return false;
    Move(card, slots.SlotDir() + "/" + name);
    if (!WaitFor([&] { return slots.Where() == machine::CardSlots::Place::Inside; }, kPerVoter,
                 "the voting machine drawing in " + name, {&vm_}) ||
        !WaitFor([&] { return slots.Where() == machine::CardSlots::Place::Slot; }, kPerVoter,
                 "the voting machine ejecting " + name, {&vm_}))
        return false;
    return Move(slots.SlotDir() + "/" + name, card);
}

// The voter casts the card into the urn, which keeps it. A card the urn gives back (its vote
// not taken after a power cut) is put in again.
bool Station::Urn(int v, const std::string& card) {
    const std::string name = fs::path(card).filename().string();
    if (standin()) {
        std::string kept;
        if (!StandinAccept(o_.standin, work_ + "/diskettes/1/URNE.TBL", e_.accessCode, card,
                           !o_.orvan(), work_ + "/logs/urn-" + name, kept)) {
            failure_ = "the urn refused " + name + ": " + Tail(work_ + "/logs/urn-" + name, 3);
            return false;
        }
        counted_.push_back(Decode(e_, kept));
        return true;
    }
    (void)v;
    const std::string slot = BoxReader("urn") + "/slot/" + name;
    const std::string kept = BoxReader("urn") + "/box/" + name;
    const std::string inside = BoxReader("urn") + "/inside/" + name;
    for (int tries = 0; tries < 3; ++tries) {
        if (!WaitFor(
                [&] {
                    return machine::CardSlots(BoxReader("urn")).Where() ==
                           machine::CardSlots::Place::None;
                },
                kPerVoter, "the urn free for " + name, {&box_}))
            return false;
        Move(card, slot);
        const Micros machineFrom = keeper_->Now();
        const auto wallFrom = std::chrono::steady_clock::now();
        bool drawn = false;
        if (!WaitFor(
                [&] {
                    drawn = drawn || fs::exists(inside);
                    return fs::exists(kept) || (drawn && fs::exists(slot));
                },
                kPerVoter, "the urn taking " + name, {&box_}))
            return false;
        if (fs::exists(kept)) {
            urnMachineMs_.Add(static_cast<double>(keeper_->Now() - machineFrom) / 1000.0);
            urnWallMs_.Add(std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now() - wallFrom)
                               .count());
            return true;
        }
        Move(slot, card);  // given back: the voter tries again
        keeper_->WaitUntil(keeper_->Now() + kWalk);
    }
    failure_ = "the urn gave " + name + " back three times";
    return false;
}

// A card voted at a machine of another election (another polling station) is put into the
// urn: it must come back out, and count nowhere.
bool Station::ForeignCard() {
    Election other = e_;
    other.station = other.station == "999" ? "998" : "999";
    std::vector<BallotVote> votes;
    for (const mkelection::Ballot& b : other.ballots) {
        (void)b;
        votes.push_back({99, {}});
    }
    std::string record, error;
    if (!mkelection::VotedCard(other, 'N', votes, record, error)) {
        failure_ = "no card of another election: " + error;
        return false;
    }
    if (!o_.orvan()) {
        const char* digits = CTransCodeTessario::Instance()->Encoding(record.c_str());
        record = digits ? digits : "";
    }
    const std::string card = work_ + "/cards/foreign";
    machine::CardSlots::WriteCard(card, record);
    const std::string slot = BoxReader("urn") + "/slot/foreign";
    const std::string inside = BoxReader("urn") + "/inside/foreign";
    Move(card, slot);
    bool drawn = false;
    if (!WaitFor(
            [&] {
                drawn = drawn || fs::exists(inside);
                return (drawn && fs::exists(slot)) || fs::exists(BoxReader("urn") + "/box/foreign");
            },
            kPerVoter, "the urn looking at the card of another election", {&box_}))
        return false;
    if (!fs::exists(slot)) {
        failure_ = "the urn kept a card of another election";
        return false;
    }
    Move(slot, card);
    if (!o_.quiet)
        std::fprintf(stderr, " (the urn gave the card of another election back)");
    keeper_->WaitUntil(keeper_->Now() + kWalk);
    return true;
}

bool Station::Day() {
    keeper_ = std::make_unique<machine::ClockKeeper>(work_ + "/clock");
    if (!keeper_->ok()) {
        failure_ = keeper_->error();
        return false;
    }
    // STATIONRUN_START=S: the day starts S seconds into the machines' time (their clocks count
    // from the keeper's), to see how the programs fare late in a long day.
    if (const char* start = std::getenv("STATIONRUN_START"))
        keeper_->WaitUntil(static_cast<Micros>(std::atoll(start)) * kSecond);
    if (!standin() && !StartBox(0, false))
        return false;
    vm_.name = "votemachine";
    if (!StartOnClock(
            vm_, o_.bin + "/votemachine", VotingMachinePc(), work_ + "/vm1", work_ + "/vm1/a",
            o_.tamperElection ? VmRefusalScript(e_) : VotingMachineScript(e_, deck_, "vm1")))
        return false;
    if (o_.tamperElection) {
        vmDone_ = true;
        // Both programs must stop at the diskette check: their scripts switch them off there.
        const bool ok = WaitFor(
            [&] {
                Reap();
                return vm_.ended && (standin() || box_.ended);
            },
            600 * kSecond, "both programs refusing the changed diskette", {});
        refusedElection_ = ok && ExitCode(vm_) == 0 && (standin() || ExitCode(box_) == 0);
        if (ok && !refusedElection_)
            failure_ = "a program did not refuse the changed election diskette (voting machine " +
                       std::to_string(ExitCode(vm_)) + ", ballot box " +
                       std::to_string(ExitCode(box_)) + ")";
        return refusedElection_;
    }
    Progress(0);
    if (!(o_.atOnce ? DeckAtOnce() : Deck()))
        return false;
    where_ = "at the closing";
    if (!standin())
        Signal(Signals() + "/close");
    // The machine switches itself off after the last voter, the box after its closing.
    if (!WaitFor(
            [&] {
                Reap();
                return vm_.ended && (standin() || box_.ended);
            },
            1800 * kSecond, "the programs switching off", {}))
        return false;
    if (o_.powerCut > 0 && !cut_) {
        failure_ = "the ballot box's power cut at write point " + std::to_string(o_.powerCut) +
                   " did not come during the deck";
        return false;
    }
    if (ExitCode(vm_) != 0 || (!standin() && ExitCode(box_) != 0)) {
        failure_ = "a program did not end by being switched off (voting machine " +
                   std::to_string(ExitCode(vm_)) + ", ballot box " +
                   std::to_string(ExitCode(box_)) + ")";
        return false;
    }
    return true;
}

// Each voter in turn: the card prepared, voted and cast.
bool Station::Deck() {
    for (int v = 0; v < o_.voters; ++v) {
        const std::string card = work_ + "/cards/voter" + std::to_string(v + 1);
        if (o_.foreignCard && v == o_.voters / 2 && !ForeignCard())
            return false;
        const std::string voter = "with voter " + std::to_string(v + 1) + "'s card ";
        where_ = voter + "at the validator";
        if (!Validator(v, card))
            return false;
        where_ = voter + "at the voting machine";
        keeper_->WaitUntil(keeper_->Now() + kWalk);
        if (!VotingMachine(v, card))
            return false;
        vmDone_ = v + 1 == o_.voters;
        keeper_->WaitUntil(keeper_->Now() + kWalk);
        where_ = voter + "at the urn";
        if (!Urn(v, card))
            return false;
        Progress(v + 1);
    }
    return true;
}

// Every card through each reader back to back: no reader waits for a voter.
bool Station::DeckAtOnce() {
    auto card = [&](int v) { return work_ + "/cards/voter" + std::to_string(v + 1); };
    for (int v = 0; v < o_.voters; ++v) {
        where_ = "with voter " + std::to_string(v + 1) + "'s card at the validator";
        if (!Validator(v, card(v)))
            return false;
    }
    for (int v = 0; v < o_.voters; ++v) {
        where_ = "with voter " + std::to_string(v + 1) + "'s card at the voting machine";
        if (!VotingMachine(v, card(v)))
            return false;
        vmDone_ = v + 1 == o_.voters;
    }
    for (int v = 0; v < o_.voters; ++v) {
        if (o_.foreignCard && v == o_.voters / 2 && !ForeignCard())
            return false;
        where_ = "with voter " + std::to_string(v + 1) + "'s card at the urn";
        if (!Urn(v, card(v)))
            return false;
        Progress(v + 1);
    }
    return true;
}

void Station::EndPrograms() {
    for (Program* p : {&vm_, &box_}) {
        if (p->pid > 0 && !p->ended) {
            ::kill(p->pid, SIGKILL);
            rusage use{};
            ::wait4(p->pid, &p->status, 0, &use);
            p->Ended(use);
        }
    }
}

bool Station::CountStandin() {
    const mkelection::ResultCounts expected = mkelection::ExpectedCounts(e_, deck_);
    const mkelection::ResultCounts found = mkelection::ExpectedCounts(e_, counted_);
    std::printf("Tally of the cards read at the urn (stand-in), %d voters:\n%s", o_.voters,
                mkelection::PrintTallies(e_, found, expected).c_str());
    if (!mkelection::SameCounts(found, expected)) {
        std::printf("The tally DIFFERS from the voters' choices.\n");
        return false;
    }
    std::printf("The tally agrees with the voters' choices.\n");
    return true;
}

// The counting station: each result diskette's be.3 checked by dirmac over the result table,
// the table deciphered by tableopen and read.
bool Station::Count() {
    if (o_.tamperElection) {
        std::printf("Both programs refused the changed election diskette.\n");
        return refusedElection_;
    }
    if (standin())
        return CountStandin();
    const std::string keys = ReadAll(keys_);
    auto keyOf = [&](const std::string& name) {
        const std::size_t at = keys.find(name + ": ");
        return at == std::string::npos ? std::string() : keys.substr(at + name.size() + 2, 32);
    };
    const mkelection::ResultCounts expected = mkelection::ExpectedCounts(e_, deck_);
    bool all = true;
    const int tampered = o_.tamperResult ? mkelection::DisketteNumbers(e_).back() : 0;
    if (tampered > 0) {
        // One byte of the enciphered table changed: its MAC no longer holds.
        const std::string file =
            work_ + "/box/diskettes/" + std::to_string(tampered) + "/TABLE.URN";
        std::string bytes = ReadAll(file);
        if (bytes.size() > 20) {
            bytes[20] ^= 0x04;
            WriteAll(file, bytes);
        }
    }
    for (int n : mkelection::DisketteNumbers(e_)) {
        const std::string disk = work_ + "/box/diskettes/" + std::to_string(n);
        const std::string check = work_ + "/count/check" + std::to_string(n);
        const std::string opened = work_ + "/count/opened" + std::to_string(n);
        std::error_code ec;
        fs::create_directories(check, ec);
        fs::create_directories(opened, ec);
        // Diskette names are matched without regard to case, as DOS does.
        for (const auto& entry : fs::directory_iterator(disk, ec)) {
            std::string upper = entry.path().filename().string();
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (upper == "TABLE.URN" || upper == "BE.3")
                fs::copy_file(entry.path(), check + "/" + upper,
                              fs::copy_options::overwrite_existing, ec);
        }
        const int mac =
            RunToEnd(o_.bin + "/dirmac", {"r", "3", e_.accessCode, check, check, disk},
                     {{"DOS_SYNC", "0"}}, "", work_ + "/logs/dirmac" + std::to_string(n));
        const int open =
            RunToEnd(o_.bin + "/tableopen", {disk, opened, keyOf("mac-key"), keyOf("data-key")},
                     {{"DOS_SYNC", "0"}}, "", work_ + "/logs/tableopen" + std::to_string(n));
        // The tools tell a failure by the LOG.ERR they leave in their output directory.
        const bool macOk = mac == 0 && !fs::exists(check + "/LOG.ERR");
        const bool openOk = open == 0 && !fs::exists(opened + "/LOG.ERR");
        auto why = [](const std::string& log) {
            std::string line = ReadAll(log);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            for (char& c : line)
                if (c == '\n' || c == '\r')
                    c = ' ';
            if (line.rfind("dirmac", 0) == 0 && line.size() > 6)
                line.insert(6, ": ");  // the marker dirmac leaves before its message
            return line.empty() ? std::string() : " (" + line + ")";
        };
        std::printf(
            "Result diskette %d: dirmac %s, tableopen %s\n", n,
            macOk ? "verifies be.3" : ("REFUSES be.3" + why(check + "/LOG.ERR")).c_str(),
            openOk ? "deciphers TABLE.URN" : ("REFUSES it" + why(opened + "/LOG.ERR")).c_str());
        if (n == tampered) {
            // The changed diskette must be refused by both; the others still count.
            if (macOk || openOk) {
                std::printf("  the changed result diskette was NOT refused\n");
                all = false;
            }
            continue;
        }
        mkelection::ResultCounts found;
        std::string error;
        if (!macOk || !openOk ||
            !mkelection::ParseResultTable(e_, ReadAll(opened + "/TABLE.URN"), found, error)) {
            if (!error.empty())
                std::printf("  the result table cannot be read: %s\n", error.c_str());
            all = false;
            continue;
        }
        if (n == mkelection::DisketteNumbers(e_).front())
            std::printf("%s", mkelection::PrintTallies(e_, found, expected).c_str());
        if (!mkelection::SameCounts(found, expected)) {
            if (n != mkelection::DisketteNumbers(e_).front())
                std::printf("%s", mkelection::PrintTallies(e_, found, expected).c_str());
            all = false;
        }
    }
    std::printf(all ? "The tally of every result diskette agrees with the voters' choices.\n"
                    : "The tally DIFFERS from the voters' choices.\n");
    return all;
}

int Station::Run() {
    char pattern[] = "/tmp/stationrun-XXXXXX";
    if (o_.work.empty()) {
        if (::mkdtemp(pattern) == nullptr) {
            std::perror("stationrun: mkdtemp");
            return 1;
        }
        work_ = pattern;
    } else {
        work_ = fs::absolute(o_.work).string();
        std::error_code ec;
        fs::remove_all(work_, ec);
        fs::create_directories(work_, ec);
    }
    o_.bin = fs::absolute(o_.bin).string();
    if (standin())
        o_.standin = fs::absolute(o_.standin).string();
    deck_ = DrawDeck(e_, o_.voters, o_.seed);
    const auto start = std::chrono::steady_clock::now();
    bool ok = Prepare() && Day();
    if (progressShown_)
        std::fprintf(stderr, "\n");
    EndPrograms();
    const Micros machineTime = keeper_ ? keeper_->Now() : 0;
    const long handOvers = keeper_ ? keeper_->handOvers() : 0;
    keeper_.reset();
    if (ok)
        ok = Count();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok && !failure_.empty()) {
        std::fprintf(stderr, "stationrun: %s\n", failure_.c_str());
        for (Program* p : {&box_, &vm_})
            if (!p->log.empty())
                std::fprintf(stderr, "--- end of %s's output:\n%s", p->name.c_str(),
                             Tail(p->log, 8).c_str());
    }
    std::printf("%d voters, %.1f s of machine time, %.2f s of wall time%s.\n", o_.voters,
                static_cast<double>(machineTime) / 1e6, wall,
                cut_ ? (", the ballot box's power cut " + cutWhere_).c_str() : "");
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    const double runnerCpu = Program::Seconds(self.ru_utime) + Program::Seconds(self.ru_stime);
    std::printf(
        "CPU: ballotbox %.2f s, votemachine %.2f s, runner %.2f s; peak memory: "
        "ballotbox %.1f MiB, votemachine %.1f MiB\n",
        box_.cpu, vm_.cpu, runnerCpu, static_cast<double>(box_.peakKiB) / 1024.0,
        static_cast<double>(vm_.peakKiB) / 1024.0);
    std::printf(
        "System time: ballotbox %.2f s, votemachine %.2f s, runner %.2f s; the programs were "
        "let run %ld times\n",
        box_.system, vm_.system, Program::Seconds(self.ru_stime), handOvers);
    if (urnWallMs_.n > 0)
        std::printf(
            "Card into the urn to the card kept (vote on both copies): %.0f ms of "
            "machine time (at most %.0f), %.1f ms of wall time (at most %.1f)%s\n",
            urnMachineMs_.mean(), urnMachineMs_.max, urnWallMs_.mean(), urnWallMs_.max,
            o_.durable ? ", durable" : "");
    if (o_.keep || !ok)
        std::printf("The station's files are in %s\n", work_.c_str());
    else {
        std::error_code ec;
        fs::remove_all(work_, ec);
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = Parse(argc, argv);
    ::signal(SIGPIPE, SIG_IGN);
    Election e;
    std::string error;
    const std::string text = ReadAll(o.election);
    if (text.empty() || !mkelection::ParseElection(text, e, error)) {
        std::fprintf(stderr, "stationrun: %s: %s\n", o.election.c_str(),
                     text.empty()
                         ? "cannot read it (--election FILE names the election description)"
                         : error.c_str());
        return 2;
    }
    Station station(std::move(o), std::move(e));
    return station.Run();
}
