// The ballot box program's figures, each measured on build/bin/ballotbox as a process:
//   IdleCpu           CPU waiting for a card in the polling loop, real time
//   FinalDisplayCpu   CPU of the final counters display of a closed box, real time
//   RecordVote        wall time to record one cast vote, durability on (virtual time: the
//                     run's wall time is the program's own work and the disk's)
//   CloseFullStore    wall time to close, count 2,000 stored votes and write the three result
//                     diskettes, durability on (TESSARIO)
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "card_slots.h"
#include "cards.h"
#include "diskette.h"
#include "election.h"
#include "proc_cpu.h"
#include "transcod.h"

namespace fs = std::filesystem;

namespace {

constexpr char kCode[] = "1234567896";

constexpr char kElection[] = R"(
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
message: bb fr 45 FERMER L'URNE ?
message: bb fr 51 MODE 1 OU 9
message: bb fr 67 URNE FERMEE
message: bb fr 88 %d CARTES EN URNE
message: bb fr 91 URNE PRETE
message: bb fr 114 DISQUETTE NO %d
)";

// A station directory of a family: the election's diskettes, c:\PcType.dat, voted cards.
struct Rig {
    explicit Rig(bool orvanFamily) : orvan(orvanFamily) {
        char pattern[] = "/tmp/ballotbox-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        std::string error, record;
        mkelection::ParseElection(kElection, election, error);
        mkelection::WriteDiskettes(election, mkelection::MakeKeys(election, true, 1),
                                   dir + "/diskettes", error);
        fs::create_directories(dir + "/c");
        fs::create_directories(dir + "/cards");
        mkelection::PcTypeRecord(orvan ? 3 : 8, 0, 0, record);
        std::ofstream(dir + "/c/PcType.dat", std::ios::binary) << record;
    }
    ~Rig() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string Keys(const std::string& keys) const {
        // A person reads the display a moment before pressing a key of the keypad.
        return (orvan ? "wait 300\nkeypad " : "type ") + keys + "\n";
    }
    std::string Code() const {
        return (orvan ? "until lcd MESSAGE 29 within 60000\n" : "wait 500\n") + Keys(kCode);
    }
    std::string Opening() const {
        return Code() + "until lcd MODE 1 OU 9 within 60000\n" + Keys("1") +
               "until lcd URNE PRETE within 60000\n";
    }
    // A voted card file; its path relative to the station.
    std::string Card(int n) const {
        std::vector<mkelection::BallotVote> votes(1);
        votes[0].listCode = 1 + n % 2;
        votes[0].positions = {1};
        std::string record, error;
        mkelection::VotedCard(election, 'N', votes, record, error);
        if (!orvan) {
            record = CTransCodeTessario::Instance()->Encoding(record.c_str());
        }
        const std::string path = "cards/v" + std::to_string(n);
        machine::CardSlots::WriteCard(dir + "/" + path, record);
        return path;
    }
    // Voters at the urn only: the box records cards whatever the validator did.
    std::string Casts(int first, int count) const {
        std::string s;
        for (int n = first; n < first + count; ++n) {
            s += "insert urn " + Card(n) + "\nuntil card urn none within 20000\nwait 1500\n";
        }
        return s;
    }
    std::string Closing() const {
        std::string s = Keys("2") + "until lcd FERMER L'URNE ? within 20000\n" + Keys("O") +
                        Code() + "until lcd DISQUETTE NO 1 within 600000\n" + Keys("0");
        for (int d = 2; d <= 3; ++d) {
            s += "until lcd DISQUETTE NO " + std::to_string(d) + " within 600000\ndiskette " + dir +
                 "/diskettes/" + std::to_string(d) + "\n" + Keys("0");
        }
        return s + "until lcd URNE FERMEE within 600000\n";
    }

    // Starts the program with the script; its process.
    pid_t Start(const std::string& script, bool real, bool durable) const {
        const std::string path = dir + "/script.txt";
        std::ofstream(path) << script;
        const pid_t pid = ::fork();
        if (pid != 0) {
            return pid;
        }
        ::setenv("STATION_DIR", dir.c_str(), 1);
        ::setenv("DRIVE_A", (dir + "/diskettes/1").c_str(), 1);
        ::setenv("MACHINE_CLOCK", real ? "real" : "virtual", 1);
        ::setenv("MACHINE_SCRIPT", path.c_str(), 1);
        ::setenv("MACHINE_PANEL", "off", 1);
        ::setenv("SCREEN_TERMINAL", "0", 1);
        ::setenv("DOS_SYNC", durable ? "1" : "0", 1);
        if (orvan) {
            ::setenv("MACHINE_ORVAN", "box", 1);
            ::setenv("MACHINE_LINK", "orvan:urn", 1);
            ::setenv("MACHINE_COM1", "orvan:validator", 1);
            ::setenv("MACHINE_FLASH", "28F010", 1);
            ::setenv("MACHINE_BIOS", "1.0.1", 1);
            ::setenv("MACHINE_KEYBOARD", "none", 1);
        } else {
            ::setenv("MACHINE_COM1", "tessario:urn", 1);
            ::setenv("MACHINE_COM2", "tessario:validator", 1);
            ::setenv("MACHINE_KEYBOARD", "attached", 1);
        }
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "r", stdin);
        ::execl(BALLOTBOX, "ballotbox", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    // Runs a script to its end; the wall time in seconds, or -1 when it did not end with `off`.
    double Run(const std::string& script, bool durable) const {
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        ::waitpid(Start(script, false, durable), &status, 0);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? wall : -1;
    }

    bool orvan;
    std::string dir;
    mkelection::Election election;
};

// Runs the script in real time until it has written its marker snapshot, then measures the
// process's CPU over ten seconds.
void MeasureIdle(benchmark::State& state, const Rig& rig, const std::string& script) {
    const std::string marker = rig.dir + "/ready.png";
    for (auto _ : state) {
        fs::remove(marker);
        const pid_t pid =
            rig.Start(script + "snapshot " + marker + "\nwait 3600000\n", true, false);
        for (int i = 0; i < 1200 && !fs::exists(marker); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!fs::exists(marker)) {
            state.SkipWithError("the box did not reach the state measured");
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double before = CpuSeconds(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double used = CpuSeconds(pid) - before;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * used / wall;
    }
}

void IdleCpu(benchmark::State& state) {
    Rig rig(state.range(0) == 1);
    MeasureIdle(state, rig, rig.Opening());
}
BENCHMARK(IdleCpu)->Arg(0)->Arg(1)->ArgName("orvan")->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);

void FinalDisplayCpu(benchmark::State& state) {
    Rig rig(state.range(0) == 1);
    if (rig.Run(rig.Opening() + rig.Casts(0, 11) + rig.Closing() + "off\n", false) < 0) {
        state.SkipWithError("closing failed");
        return;
    }
    MeasureIdle(state, rig, rig.Code() + "until lcd URNE FERMEE within 60000\nwait 5000\n");
}
BENCHMARK(FinalDisplayCpu)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("orvan")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void RecordVote(benchmark::State& state) {
    Rig rig(state.range(0) == 1);
    constexpr int kVotes = 20;
    for (auto _ : state) {
        const double base = rig.Run(rig.Opening() + "off\n", true);
        fs::remove_all(rig.dir + "/diskettes");
        fs::remove(rig.dir + "/c/FE_Ram");
        fs::remove(rig.dir + "/eprom.bin");
        std::string error;
        mkelection::WriteDiskettes(rig.election, mkelection::MakeKeys(rig.election, true, 1),
                                   rig.dir + "/diskettes", error);
        // Each cast also waits 1.5 s of machine time, which costs no wall time.
        const double votes = rig.Run(rig.Opening() + rig.Casts(0, kVotes) + "off\n", true);
        if (base < 0 || votes < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime((votes - base) / kVotes);
    }
}
BENCHMARK(RecordVote)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("orvan")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void CloseFullStore(benchmark::State& state) {
    Rig rig(false);
    if (rig.Run(rig.Opening() + rig.Casts(0, 2000) + "off\n", false) < 0) {
        state.SkipWithError("filling the store failed");
        return;
    }
    const std::string restart = rig.Code() + "until lcd MODE 1 OU 9 within 60000\n" +
                                rig.Keys("1") + "until lcd 2000 CARTES EN URNE within 60000\n" +
                                rig.Keys("O") + "wait 5000\n";
    for (auto _ : state) {
        const double base = rig.Run(restart + "off\n", true);
        const double closing = rig.Run(restart + rig.Closing() + "off\n", true);
        if (base < 0 || closing < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(closing - base);
    }
}
BENCHMARK(CloseFullStore)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
