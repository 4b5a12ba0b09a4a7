// The station's shared clock: machines in separate processes take turns on one virtual time
// with the keeper's participant, so what one of them does to a card is seen by the participant,
// and what the participant does by the machines, at times that do not depend on the host; the
// same run gives the same times.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "card_slots.h"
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

struct Day {
    std::string log;          // what the machines noted, with their times
    Micros changeSeenAt = 0;  // when the participant saw the card inserted
    long handOvers = 0;
};

// Three machines that only wait, one whose script puts a card into a reader at 500 ms, one
// whose script waits for a file the keeper's participant drops once it has seen that card.
Day OneRun() {
    testsupport::ScratchDir dir;
    const std::string log = dir / "log";
    ClockKeeper keeper(dir / "clock");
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
    const int inserter = 4;  // the fourth machine to join
    pids.push_back(
        StartScripted(keeper, dir.path(), log, "until file dropped within 60000\nnote dropped\n"));
    Day day;
    const std::set<int> watched = {inserter};
    while (machine::CardSlots(dir / "readers/r").Where() != machine::CardSlots::Place::Slot &&
           keeper.Now() < 10'000'000)
        keeper.WaitForChange(watched, 50'000, 10'000'000);
    day.changeSeenAt = keeper.Now();
    testsupport::WriteFile(dir / "dropped", "");
    keeper.WaitUntil(4'000'000);
    EXPECT_EQ(keeper.Machines(), 0);
    Reap(pids);
    day.log = testsupport::ReadFile(log);
    day.handOvers = keeper.handOvers();
    return day;
}

TEST(StationClock, MachinesHandOverOnlyWhereTheyMeetTheParticipant) {
    const Day first = OneRun();
    std::istringstream in(first.log);
    std::string what;
    long ms = 0;
    int ticks = 0;
    std::map<std::string, long> at;
    while (in >> what >> ms) {
        if (what == "tick")
            ++ticks;
        else
            at[what] = ms;
    }
    EXPECT_EQ(ticks, 24);
    EXPECT_EQ(at["inserted"], 500);
    // The participant looks on its 50 ms grid: the card put in at 500 ms is seen at 500 ms, and
    // the file it then drops is seen at the other machine's next look, 10 ms later.
    EXPECT_EQ(first.changeSeenAt, 500'000u);
    EXPECT_EQ(at["dropped"], 510);
    // Each machine is let run a few times, not at each of its waits or looks.
    EXPECT_LE(first.handOvers, 15);
    const Day second = OneRun();  // the same run, the same times
    EXPECT_EQ(second.log, first.log);
    EXPECT_EQ(second.changeSeenAt, first.changeSeenAt);
    EXPECT_EQ(second.handOvers, first.handOvers);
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
