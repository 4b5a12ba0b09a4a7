// The station tools as a person runs them: whole programs, machine settings in the
// environment, drives under the station directory.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch.h"

namespace {

using testsupport::ReadFile;

int Exit(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// hwdetect and mkelection write the same hardware-description file for the same PC.
TEST(StationPrograms, HwdetectAgreesWithMkelection) {
    struct Case {
        int type;
        const char* settings;
    };
    const std::vector<Case> cases = {
        {0, "MACHINE_KEYBOARD=attached"},
        {1, "MACHINE_BIOS=terminal1 MACHINE_COM2=tessario:vm1 MACHINE_KEYBOARD=none"},
        {2, "MACHINE_BIOS=terminal2,1.0.1"},
        {3, "MACHINE_BIOS=1.0.1"},
        {4, "MACHINE_BIOS=2.0.0 MACHINE_COM1=tessario:urn MACHINE_COM2=tessario:validator"},
        {5, "MACHINE_COM2=tessario:vm1 MACHINE_KEYBOARD=none"},
        {8,
         "MACHINE_COM1=tessario:urn MACHINE_COM2=tessario:validator "
         "MACHINE_KEYBOARD=attached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        testsupport::ScratchDir station;
        std::filesystem::create_directories(station / "c");
        const std::string run = "cd " + station.path() + " && STATION_DIR=" + station.path() +
                                " MACHINE_CLOCK=virtual MACHINE_KEYBOARD=attached " + c.settings +
                                " " + HWDETECT + " </dev/null";
        EXPECT_EQ(Exit(std::system(run.c_str())), c.type);
        const std::string made = station / "made.dat";
        ASSERT_EQ(Exit(std::system(
                      (std::string(MKELECTION) + " --pctype " + std::to_string(c.type) + " " + made)
                          .c_str())),
                  0);
        EXPECT_EQ(ReadFile(station / "c/PcType.dat"), ReadFile(made));
    }
}

// The previewers under a script of a person's keys, as processes.
TEST(StationPrograms, PreviewersUnderAScript) {
    struct Case {
        const char* command;
        const char* script;
        const char* shown;  // a text of the screen
    };
    const std::vector<Case> cases = {
        {CANDVIEW " CDT%d.DAT 0",
         "until screen Kies within 5000\nsnapshot shot.png\ntype x\n"
         "until screen Votez within 5000\ntype x\n",
         "Kies"},
        {LISTVIEW, "until screen Choisissez within 5000\nsnapshot shot.png\ntype q\n",
         "Choisissez"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        testsupport::ScratchDir station;
        for (const char* name : {"CDT1.DAT", "CDT2.DAT", "listes"}) {
            std::filesystem::copy_file(std::string(URNE_SOURCE_DIR) + "/samples/preview/" + name,
                                       station / name);
        }
        testsupport::WriteFile(station / "script", c.script);
        const std::string run = "cd " + station.path() + " && STATION_DIR=" + station.path() +
                                " MACHINE_CLOCK=virtual MACHINE_KEYBOARD=attached SCREEN_TERMINAL=0"
                                " MACHINE_SCRIPT=script " +
                                c.command + " </dev/null >out 2>err";
        EXPECT_EQ(Exit(std::system(run.c_str())), 0) << ReadFile(station / "err");
        EXPECT_TRUE(testsupport::FileExists(station / "shot.png"));
    }
}

// pentest under a script: a touch blackens the cell under the pen, F1 ends it. A program
// still running at the last step fails its `until` (exit code 4).
TEST(StationPrograms, PentestUnderAScript) {
    testsupport::ScratchDir station;
    // The pen on row 24, column 31: the 'E' of "PRESS" goes.
    testsupport::WriteFile(station / "script",
                           "until screen PRESS ANY KEY within 5000\n"
                           "pen 251 461\nwait 200\npen off\n"
                           "until screen PR SS ANY KEY within 2000\n"
                           "type {F1}\nwait 2000\n"
                           "until screen still running within 10\n");
    const std::string run = "cd " + station.path() + " && STATION_DIR=" + station.path() +
                            " MACHINE_CLOCK=virtual MACHINE_KEYBOARD=attached SCREEN_TERMINAL=0"
                            " MACHINE_SCRIPT=script " PENTEST " </dev/null >out 2>err";
    EXPECT_EQ(Exit(std::system(run.c_str())), 0) << ReadFile(station / "err");
}

}  // namespace
