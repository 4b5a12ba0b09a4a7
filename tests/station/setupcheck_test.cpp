/*
 * Runs setupcheck on scratch drives and checks its exit code and what becomes of the home
 * directory orvan on C:. In these tests 0 means that orvan stays in place, 2 that it is gone from
 * there, normally moved to a numbered name such as orvan.1, and 1 that a step failed and orvan was
 * left alone. The fixture supplies the drives, the current machine and an empty orvan; a test then
 * lays out files, free space or the diskette before it calls Run or RunCapturing.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drives.h"
#include "harderr.h"
#include "machine.h"
#include "scratch.h"
#include "stationtools.h"
#include "toolrun.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

// While it lives, nothing can be created, renamed or removed in the directory (immutable);
// ok() is false where the file system does not allow it.
class FrozenDirectory {
  public:
    explicit FrozenDirectory(const std::string& path) : path_(path) { ok_ = Set(true); }
    ~FrozenDirectory() {
        // While the flag is set the directory's entries cannot be deleted, so it has to be cleared
        // before the scratch drives are removed.
        if (ok_) {
            Set(false);
        }
    }
    bool ok() const { return ok_; }

  private:
    // Changes the immutable bit alone and writes the other flags back as read. If reading them
    // fails, the short circuit on done keeps the zero in flags from being written. Setting the bit
    // takes a privilege as well as a file system that knows it, so false is an ordinary result.
    bool Set(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    std::string path_;
    bool ok_ = false;
};

class SetupCheckTest : public ::testing::Test {
  protected:
    SetupCheckTest() : scope_(machine_) { fs::create_directories(drives.c("orvan")); }
    // Clears the hard error handler so that none set during a test carries over into the next.
    ~SetupCheckTest() override { dos::harderr(nullptr); }

    int Run() { return RunTool(setupcheck, {"setupcheck"}); }
    int RunCapturing(std::string& output) {
        ::testing::internal::CaptureStdout();
        const int code = Run();
        output = ::testing::internal::GetCapturedStdout();
        return code;
    }
    // The installation that the diskette carries.
    void Installed(const std::string& id = "ELECTION 2000 CANTON 12\n") {
        // Both sides get the same bytes, so the comparison itself yields 0.
        WriteFile(drives.a("pct1.dsk"), id);
        WriteFile(drives.c("orvan/pct1.dsk"), id);
    }
    // Looks for a file inside, so an empty directory of that name does not count as the moved
    // installation.
    bool HomeAt(const std::string& name) const {
        return FileExists(drives.c(name + "/pct1.dsk")) || FileExists(drives.c(name + "/x"));
    }

    // Declared first and so destroyed last, after the machine that works on these drives.
    testsupport::ScratchDrives drives;
    machine::Machine machine_;
    machine::MachineScope scope_;
};

TEST_F(SetupCheckTest, ComparesTheDisketteWithTheHomeDirectory) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // host path under the drives
        int code;
    };
    // 24 bytes long: substr(0, 23) + "X" changes just the final newline and still compares equal,
    // while a changed first byte or an added 25th byte does not.
    const std::string id = "ELECTION 2000\nCANTON 12\n";
    // The file numbers need not agree: pct2.dsk on the diskette matches pct3.dsk at home. An
    // identification absent from either side counts as different, but two empty ones match.
    // PROV.PC satisfies prov.pc, so case does not matter.
    const std::vector<Case> cases = {
        {"same identification", {{"a/pct1.dsk", id}, {"c/orvan/pct1.dsk", id}}, 0},
        {"last byte differs",
         {{"a/pct1.dsk", id}, {"c/orvan/pct1.dsk", id.substr(0, 23) + "X"}},
         0},
        {"other byte differs", {{"a/pct1.dsk", id}, {"c/orvan/pct1.dsk", "X" + id.substr(1)}}, 2},
        {"other length", {{"a/pct1.dsk", id}, {"c/orvan/pct1.dsk", id + " "}}, 2},
        {"second diskette file, third home file",
         {{"a/pct2.dsk", id}, {"a/pct3.dsk", "other"}, {"c/orvan/pct3.dsk", id}},
         0},
        {"first diskette file wins",
         {{"a/pct1.dsk", "other"}, {"a/pct2.dsk", id}, {"c/orvan/pct1.dsk", id}},
         2},
        {"comm.pc on both",
         {{"a/pct1.dsk", id}, {"c/orvan/pct1.dsk", id}, {"a/comm.pc", ""}, {"c/orvan/comm.pc", ""}},
         0},
        {"comm.pc missing at home",
         {{"a/pct1.dsk", id}, {"c/orvan/pct1.dsk", id}, {"a/comm.pc", ""}, {"c/orvan/prov.pc", ""}},
         2},
        {"prov.pc missing at home",
         {{"a/pct1.dsk", id}, {"c/orvan/pct1.dsk", id}, {"a/prov.pc", ""}},
         2},
        {"prov.pc on both",
         {{"a/pct1.dsk", id}, {"c/orvan/pct1.dsk", id}, {"a/prov.pc", ""}, {"c/orvan/PROV.PC", ""}},
         0},
        {"comm.pc decides before prov.pc",
         {{"a/pct1.dsk", id},
          {"c/orvan/pct1.dsk", id},
          {"a/comm.pc", ""},
          {"a/prov.pc", ""},
          {"c/orvan/comm.pc", ""}},
         0},
        {"empty identification files", {{"a/pct1.dsk", ""}, {"c/orvan/pct1.dsk", ""}}, 0},
        {"no identification on the diskette", {{"c/orvan/pct1.dsk", id}}, 2},
        {"no identification at home", {{"a/pct1.dsk", id}, {"c/orvan/x", ""}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with code 2 leaves orvan.1 behind, which would push the next move to orvan.2, so
        // both drives are rebuilt.
        fs::remove_all(drives.dir() / "a");
        fs::remove_all(drives.dir() / "c");
        fs::create_directories(drives.a());
        fs::create_directories(drives.c("orvan"));
        for (const auto& [path, bytes] : c.files) {
            WriteFile(drives.dir() / path, bytes);
        }
        // The stale marker has to vanish whichever way the comparison ends.
        WriteFile(drives.c("orvan.spa"), "");  // left by an earlier run

        EXPECT_EQ(Run(), c.code);
        EXPECT_FALSE(FileExists(drives.c("orvan.spa")));
        EXPECT_EQ(FileExists(drives.c("orvan")), c.code == 0);
        EXPECT_EQ(FileExists(drives.c("orvan.1")), c.code == 2);
    }
}

TEST_F(SetupCheckTest, MovesTheHomeDirectoryOnlyWhenCHasRoomForIt) {
    struct Case {
        long long freeBytes;
        int code;
        bool marker;
    };
    // The limit lies at exactly 5,000,000 free bytes: one byte less leaves orvan in place and
    // creates the marker. No identification is written, which with enough room gives 2, so the 0
    // comes from the free space.
    for (const Case& c : {Case{4'999'999, 0, true}, Case{5'000'000, 2, false}}) {
        SCOPED_TRACE(c.freeBytes);
        fs::remove_all(drives.c());
        fs::create_directories(drives.c("orvan"));
        WriteFile(drives.c("orvan/x"), "old installation");
        dos::SetFreeSpace('c', c.freeBytes);

        std::string output;
        EXPECT_EQ(RunCapturing(output), c.code);
        EXPECT_EQ(output, "");
        EXPECT_EQ(FileExists(drives.c("orvan.spa")), c.marker);
        if (c.marker) {
            EXPECT_EQ(ReadFile(drives.c("orvan.spa")), "");
        }
        EXPECT_EQ(HomeAt("orvan"), c.marker);
        EXPECT_EQ(HomeAt("orvan.1"), !c.marker);
    }
}

TEST_F(SetupCheckTest, TakesTheLowestFreeNumberedName) {
    fs::create_directories(drives.c("orvan.1"));
    // A plain file in capitals takes number 2 just as a directory would, so the move goes on to
    // orvan.3.
    WriteFile(drives.c("ORVAN.2"), "a file of that name");
    WriteFile(drives.c("orvan/x"), "old installation");
    WriteFile(drives.c("orvan.1/x"), "older installation");

    EXPECT_EQ(Run(), 2);
    EXPECT_FALSE(FileExists(drives.c("orvan")));
    EXPECT_EQ(ReadFile(drives.c("orvan.1/x")), "older installation");
    EXPECT_EQ(ReadFile(drives.c("ORVAN.2")), "a file of that name");
    EXPECT_EQ(ReadFile(drives.c("orvan.3/x")), "old installation");

    // Nothing left to move: the second run moves nothing and says so as well.
    EXPECT_EQ(Run(), 2);
    EXPECT_FALSE(FileExists(drives.c("orvan.4")));
}

TEST_F(SetupCheckTest, AllNumberedNamesTakenIsAFailure) {
    WriteFile(drives.c("orvan/x"), "old installation");
    // Each file holds its own number, so an overwritten one would show. The search ends at 99 and
    // does not try orvan.100.
    for (int n = 1; n <= 99; ++n) {
        WriteFile(drives.c("orvan." + std::to_string(n)), std::to_string(n));
    }
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(ReadFile(drives.c("orvan/x")), "old installation");
    EXPECT_EQ(ReadFile(drives.c("orvan.57")), "57");
    EXPECT_FALSE(FileExists(drives.c("orvan.100")));
}

TEST_F(SetupCheckTest, ReadOnlyTargetIsAFailure) {
    WriteFile(drives.c("orvan/x"), "old installation");
    // Comes after the file is written, as nothing can be created in C:'s root from here on.
    // Renaming orvan needs a change to that root, so the move must fail.
    FrozenDirectory frozen(drives.c());
    if (!frozen.ok()) {
        GTEST_SKIP() << "the file system cannot make a directory read-only for this process";
    }
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(ReadFile(drives.c("orvan/x")), "old installation");
}

TEST_F(SetupCheckTest, AMarkerThatCannotBeCreatedIsAFailure) {
    fs::create_directories(drives.c("orvan.spa"));  // a directory stands in the way
    // Far below the 5,000,000 limit, so the tool takes the marker path and meets the directory.
    dos::SetFreeSpace('c', 100);

    std::string output;
    EXPECT_EQ(RunCapturing(output), 1);
    EXPECT_EQ(output, "Can't create the file: 'c:orvan.spa'");
    EXPECT_TRUE(FileExists(drives.c("orvan")));
}

TEST_F(SetupCheckTest, WaitsForTheDisketteWhenDriveAIsEmpty) {
    Installed();
    const std::string diskette = drives.a();
    dos::RemoveDiskette('a');
    // The operator puts the diskette in a minute later.
    machine_.After(60'000'000, [&] { dos::SetDriveDirectory('a', diskette); });

    // The event fires in virtual time during this call, while its captured locals are still alive.
    // Reaching the minute mark shows that the tool waited for the diskette instead of giving up.
    EXPECT_EQ(Run(), 0);
    EXPECT_GE(machine_.Now(), machine::Micros{60'000'000});
    EXPECT_TRUE(FileExists(drives.c("orvan/pct1.dsk")));
}

}  // namespace
