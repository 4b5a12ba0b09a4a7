// The voting machine program's figures:
//   IdleCpu          CPU of votemachine waiting for a card in real time, as a process, once
//                    it shows the waiting screen
//   TouchToEject     from the voter's last touch to the card ejected into the reader's mouth
//                    (virtual time, in-process): the wall time, and the machine time
//   DrawScreen/...   wall time to draw each screen
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "ALARMBOX.h"
#include "ECRLISTE.h"
#include "ETATMACH.h"
#include "GRAPHVM.h"
#include "LECTEUR.h"
#include "MACHVOTS.h"
#include "MESSAGES.h"
#include "VOTEMACH.h"
#include "alarm_box.h"
#include "cards.h"
#include "diskette.h"
#include "drives.h"
#include "election.h"
#include "graphics.h"
#include "graphics_host.h"
#include "machine.h"
#include "orvan_emulator.h"
#include "orvan_station.h"
#include "pc_devices.h"
#include "powercut.h"
#include "proc_cpu.h"
#include "script.h"
#include "tessario_emulator.h"
#include "transcod.h"
#include "uart8250.h"

namespace fs = std::filesystem;

namespace {

constexpr char kCode[] = "1234567896";

// A ballot of type 4 with 20 lists of 32 candidates and 15 substitutes: the fullest candidate
// screen the machine draws with substitutes, and a list screen of 21 boxes.
std::string BenchElection() {
    std::string text =
        "date: 13.10.2024\ndistrict: 210\ncanton: 4\nstation: 17\nmunicipality: 99001 Brumevaux\n"
        "language: fr\naccess-code: 1234567896\nballot: 4\n";
    for (int l = 1; l <= 20; ++l) {
        text += "  list: LISTE NUMERO " + std::to_string(l) + "\n";
        for (int c = 1; c <= 32; ++c)
            text += "    effective: CANDIDAT " + std::to_string(c) + " / Prenom\n";
        for (int c = 1; c <= 15; ++c)
            text += "    substitute: SUPPLEANT " + std::to_string(c) + " / Prenom\n";
    }
    return text;
}

// A station directory: the election diskette in a/, c:\PcType.dat, the reader "vm".
struct Rig {
    explicit Rig(int pcType) {
        char pattern[] = "/tmp/votemachine-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        fs::create_directories(dir + "/a");
        fs::create_directories(dir + "/c");
        std::string error, record;
        mkelection::ParseElection(BenchElection(), election, error);
        mkelection::WriteDiskette(election, mkelection::MakeKeys(election, true, 1), 1, dir + "/a",
                                  error);
        mkelection::PcTypeRecord(pcType, 0, 0, record);
        std::ofstream(dir + "/c/PcType.dat", std::ios::binary) << record;
        fs::create_directories(dir + "/readers/vm/slot");
    }
    ~Rig() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
    mkelection::Election election;
};

// ---------------------------------------------------------------- idle CPU, real time

void IdleCpu(benchmark::State& state) {
    const bool orvan = state.range(0) == 1;
    Rig rig(orvan ? 1 : 5);
    // The program's script writes a marker once the waiting screen shows.
    const std::string marker = rig.dir + "/waiting.png";
    const std::string script = rig.dir + "/script.txt";
    std::ofstream(script) << "until screen Message 30 within 60000\nsnapshot " << marker << "\n";
    for (auto _ : state) {
        fs::remove(marker);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::chdir((rig.dir + "/a").c_str());
            ::setenv("MACHINE_SCRIPT", script.c_str(), 1);
            ::setenv("STATION_DIR", rig.dir.c_str(), 1);
            ::setenv("MACHINE_CLOCK", "real", 1);
            ::setenv("MACHINE_KEYBOARD", "none", 1);
            ::setenv("MACHINE_PANEL", "off", 1);
            ::setenv("VOTEMACHINE_ACCESS_CODE", kCode, 1);
            ::setenv("DOS_SYNC", "0", 1);
            if (orvan) {
                ::setenv("MACHINE_ORVAN", "terminal", 1);
                ::setenv("MACHINE_LINK", "orvan:vm", 1);
            } else {
                ::setenv("MACHINE_COM2", "tessario:vm", 1);
                ::setenv("MACHINE_ALARM", "tessario", 1);
            }
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            ::execl(VOTEMACHINE, "votemachine", static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        for (int i = 0; i < 600 && !fs::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!fs::exists(marker)) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            state.SkipWithError("the machine did not show its waiting screen");
            break;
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
BENCHMARK(IdleCpu)->Arg(0)->Arg(1)->ArgName("orvan")->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);

// ---------------------------------------------------------------- in-process runs

// The machine of a voting machine of the family, in virtual time, with its reader, alarm box
// and pen; the script's pen and mark steps.
struct Station {
    Station(Rig& rig, bool orvan) : m(Config()), scope(m) {
        dos::ResetDrives();
        dos::SetDriveDirectory('a', rig.dir + "/a");
        dos::SetDriveDirectory('c', rig.dir + "/c");
        dos::SetDurable(false);
        machine::CardSlots slots(rig.dir + "/readers/vm");
        if (orvan) {
            terminal = std::make_unique<machine::OrvanStation>(
                m, machine::OrvanStation::Kind::VotingTerminal);
            terminal->link().Attach(std::make_unique<machine::OrvanReaderEmulator>(
                slots, machine::OrvanTransport::EchoLink));
            m.devices().Fit(std::make_unique<machine::AlarmBox>(
                m, machine::AlarmBox::Kind::OrvanTerminal, machine::AlarmBox::kOrvanPort));
        } else {
            m.Com(1)->Attach(std::make_unique<machine::TessarioReaderEmulator>(slots));
            m.devices().Fit(std::make_unique<machine::AlarmBox>(
                m, machine::AlarmBox::Kind::PrinterPort, 0x378));
        }
    }
    static machine::MachineConfig Config() {
        machine::MachineConfig c;
        c.clock = machine::ClockMode::Virtual;
        c.keyboard = false;
        return c;
    }
    machine::Machine m;
    machine::MachineScope scope;
    std::unique_ptr<machine::OrvanStation> terminal;
};

// The voter's last touch notes its time, machine and wall, and starts watching the reader's
// mouth: an inotify watch on slot/, read once a millisecond of machine time, tells when the
// emulator moved the card there, without scanning the folder.
machine::Micros g_touch = 0;
machine::Micros g_ejected = 0;
std::chrono::steady_clock::time_point g_touchWall;
std::chrono::steady_clock::time_point g_ejectedWall;

void WatchMouth(machine::Machine& m, int watch) {
    m.After(1'000, [&m, watch] {
        alignas(inotify_event) char events[4096];
        if (::read(watch, events, sizeof events) > 0) {
            g_ejectedWall = std::chrono::steady_clock::now();
            g_ejected = m.Now();
            ::close(watch);
            return;
        }
        WatchMouth(m, watch);
    });
}

void RegisterSteps() {
    machine::RegisterScriptStep("last", [](machine::ScriptCall& c) {
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(watch, (c.ReaderDir("vm") + "/slot").c_str(), IN_MOVED_TO | IN_CREATE);
        g_touch = c.machine.Now();
        g_touchWall = std::chrono::steady_clock::now();
        c.machine.devices().pen().Touch(std::stoi(c.args[0]), std::stoi(c.args[1]));
        WatchMouth(c.machine, watch);
    });
}

void TouchToEject(benchmark::State& state) {
    const bool orvan = state.range(0) == 1;
    Rig rig(orvan ? 1 : 5);
    const fs::path saved = fs::current_path();
    fs::current_path(rig.dir + "/a");
    ::setenv("VOTEMACHINE_ACCESS_CODE", kCode, 1);
    RegisterSteps();
    double machineMs = 0;
    for (auto _ : state) {
        std::string card = mkelection::BlankCard(rig.election, 'N');
        if (!orvan)
            card = CTransCodeTessario::Instance()->Encoding(card.c_str());
        std::ofstream(rig.dir + "/voter") << card << "\n";
        Station s(rig, orvan);
        graphics::Reset();
        g_touch = g_ejected = 0;
        // List 1, candidate 1, validated; then the card written, read back and ejected.
        const std::string script =
            "until screen Message 30 within 60000\ninsert vm voter\n"
            "until screen Message 54 within 20000\npen 108 90\nwait 100\npen off\nwait 200\n"
            "until screen CANDIDAT 1 within 20000\npen 200 45\nwait 100\npen off\nwait 200\n"
            "last 160 465\n"
            "until card vm mouth within 60000\ntake vm\noff\n";
        std::string error;
        machine::ScriptOptions options;
        options.stationDir = rig.dir;
        machine::StartScript(s.m, script, &error, options);
        std::vector<char*> argv = {const_cast<char*>("votemachine"), nullptr};
        try {
            VoteMachine(1, argv.data());
        } catch (const power::Cut&) {
        } catch (const machine::ScriptFailure& f) {
            state.SkipWithError(f.what());
            break;
        }
        if (g_ejected <= g_touch) {
            state.SkipWithError("the card was not ejected after the last touch");
            break;
        }
        machineMs = static_cast<double>(g_ejected - g_touch) / 1000.0;
        state.SetIterationTime(std::chrono::duration<double>(g_ejectedWall - g_touchWall).count());
    }
    state.counters["machine_ms"] = machineMs;
    fs::current_path(saved);
    ::unsetenv("VOTEMACHINE_ACCESS_CODE");
}
BENCHMARK(TouchToEject)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("orvan")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- drawing

// The program's start as far as the screens need it (TESSARIO machine), then one screen drawn
// per iteration. The voting switch is off, so the list and candidate screens return as soon
// as they are drawn.
void DrawScreen(benchmark::State& state, const std::function<void()>& draw) {
    Rig rig(5);
    const fs::path saved = fs::current_path();
    fs::current_path(rig.dir + "/a");
    {
        Station s(rig, false);
        graphics::Reset();
        Init_Ecran();
        Init_Messages();
        Init_Terminal();
        Lit_Langue();
        Lit_Fichier_Machvots(nullptr);
        s.m.devices().alarmBox()->SetInput(false);
        for (auto _ : state) {
            draw();
            graphics::ClearTexts();
        }
        DestroyLibCardReader();
        FreeAlarmBox();
        closegraph();
    }
    fs::current_path(saved);
}

void Lists(benchmark::State& state) {
    DrawScreen(state, [] {
        SCRUTIN_COURANT = 0;
        Etat_Ecran_Listes();
    });
}
void Candidates(benchmark::State& state) {
    DrawScreen(state, [] {
        SCRUTIN_COURANT = 0;
        LISTE_COURANTE = 0;
        REVUE_VOTE = 0;
        Etat_Ecran_Candidats();
    });
}
void Keypad(benchmark::State& state) {
    DrawScreen(state, Ecran_Code_Acces);
}
void Waiting(benchmark::State& state) {
    DrawScreen(state, Ecran_Attente_Carte);
}
void Recorded(benchmark::State& state) {
    DrawScreen(state, Ecran_Vote_Enregistre);
}
void BlankVote(benchmark::State& state) {
    DrawScreen(state, Ecran_Vote_Blanc);
}
BENCHMARK(Lists)->Name("DrawScreen/lists21")->Unit(benchmark::kMicrosecond);
BENCHMARK(Candidates)->Name("DrawScreen/candidates47")->Unit(benchmark::kMicrosecond);
BENCHMARK(Keypad)->Name("DrawScreen/keypad")->Unit(benchmark::kMicrosecond);
BENCHMARK(Waiting)->Name("DrawScreen/waiting")->Unit(benchmark::kMicrosecond);
BENCHMARK(Recorded)->Name("DrawScreen/recorded")->Unit(benchmark::kMicrosecond);
BENCHMARK(BlankVote)->Name("DrawScreen/blankvote")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
