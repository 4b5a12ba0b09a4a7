// The station's shared clock: machines in separate processes take turns on one virtual time,
// so what one of them does to a file is seen by the others at a time that does not depend on
// the host, and the same run gives the same times.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "clock_keeper.h"
#include "machine.h"
#include "scratch.h"
#include "script.h"

using machine::ClockKeeper;
using machine::Machine;
using machine::Micros;

namespace {

void Append(const std::string& path, const std::string& line) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    const std::string text = line + "\n";
    if (fd >= 0) {
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    }
}

// A station PC in a process of its own on the keeper's clock, running `body`.
pid_t StartMachine(ClockKeeper& keeper, const std::function<void(Machine&)>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        machine::MachineConfig c;
        c.clock = machine::ClockMode::Virtual;
        c.keyboard = false;
        c.clockKeeper = keeper.path();
        Machine m(c);
        machine::MachineScope use(m);
        body(m);
        ::_exit(0);
    }
    std::string error;
    EXPECT_TRUE(keeper.Admit(10'000, &error)) << error;
    return pid;
}

// A machine running a script; the step "note NAME" appends NAME and the machine time in ms
// to `log`; the machine ends when the script is done.
pid_t StartScripted(ClockKeeper& keeper, const std::string& stationDir, const std::string& log,
                    const std::string& script) {
    return StartMachine(keeper, [=](Machine& m) {
        machine::RegisterScriptStep("note", [log](machine::ScriptCall& call) {
            Append(log, call.text + " " + std::to_string(call.machine.Now() / 1000));
        });
        machine::ScriptOptions options;
        options.stationDir = stationDir;
        options.process = true;
        std::string error;
        auto s = machine::StartScript(m, script, &error, options);
        if (!s)
            ::_exit(3);
        m.WaitUntil([&] { return s->finished(); }, machine::kForever);
    });
}

void Reap(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// Three machines with waits of different lengths write their times to one log, a card moves
// from one machine's script to another's, and the keeper's own participant drops a file.
std::string OneRun(Micros quantum = 0) {
    testsupport::ScratchDir dir;
    const std::string log = dir / "log";
    ClockKeeper keeper(dir / "clock", quantum);
    EXPECT_TRUE(keeper.ok()) << keeper.error();
    std::vector<pid_t> pids;
    for (Micros period : {30'000, 70'000, 110'000})
        pids.push_back(StartMachine(keeper, [=](Machine& m) {
            for (int i = 0; i < 8; ++i) {
                m.Delay(period);
                Append(log, "tick " + std::to_string(m.Now() / 1000));
            }
        }));
    testsupport::WriteFile(dir / "voter", "\n");
    pids.push_back(StartScripted(keeper, dir.path(), log,
                                 "wait 500\ninsert r " + dir / "voter" + "\nnote inserted\n"));
    pids.push_back(StartScripted(keeper, dir.path(), log,
                                 "until file readers/r/slot/voter within 60000\nnote seen\n"
                                 "until file dropped within 60000\nnote dropped\n"));
    keeper.WaitUntil(2'000'000);
    testsupport::WriteFile(dir / "dropped", "");
    keeper.WaitUntil(4'000'000);
    EXPECT_EQ(keeper.Machines(), 0);
    Reap(pids);
    return testsupport::ReadFile(log);
}

TEST(StationClock, MachinesTakeTurnsInTimeOrderAndSeeEachOthersFiles) {
    const std::string first = OneRun();
    std::istringstream in(first);
    std::string what;
    long ms = 0, last = 0;
    int ticks = 0;
    std::map<std::string, long> at;
    while (in >> what >> ms) {
        EXPECT_GE(ms, last) << first;  // one time for all: the log is in time order
        last = ms;
        if (what == "tick")
            ++ticks;
        else
            at[what] = ms;
    }
    EXPECT_EQ(ticks, 24);
    EXPECT_EQ(at["inserted"], 500);
    // The other machine looks every 10 ms of the same clock.
    EXPECT_GE(at["seen"], 500);
    EXPECT_LE(at["seen"], 510);
    EXPECT_GE(at["dropped"], 2000);
    EXPECT_LE(at["dropped"], 2010);
    EXPECT_EQ(OneRun(), first);  // the same run, the same times
}

// With a quantum, machines go on alone to its end: the log is no longer in time order, but a
// run is still the same every time and a file is seen at most a quantum late.
TEST(StationClock, AQuantumKeepsRunsTheSame) {
    const std::string first = OneRun(50'000);
    EXPECT_EQ(OneRun(50'000), first);
    std::istringstream in(first);
    std::string what;
    long ms = 0;
    std::map<std::string, long> at;
    while (in >> what >> ms)
        at[what] = ms;
    EXPECT_EQ(at["inserted"], 500);
    EXPECT_GE(at["seen"], 500);
    EXPECT_LE(at["seen"], 560);
    EXPECT_GE(at["dropped"], 2000);
    EXPECT_LE(at["dropped"], 2010);
}

TEST(StationClock, ANoKeeperSettingStopsTheMachine) {
    testsupport::ScratchDir dir;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(2);
        machine::MachineConfig c;
        c.clock = machine::ClockMode::Virtual;
        c.clockKeeper = dir / "nobody";
        Machine m(c);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
