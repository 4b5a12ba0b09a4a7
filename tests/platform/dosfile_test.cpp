/*
 * Drives the dos:: file layer through DOS-style calls while scratch host directories stand in for
 * the drives, then checks the result both through that layer and directly on the host files. Drive
 * settings, the critical error handler, an armed power cut and two environment variables outlive a
 * single call, so tests that change them put them back or rely on their fixture. The later tests
 * build on the plain file calls: a handler answers disk errors in the middle of an operation, and
 * a simulated power cut leaves by an exception or by ending a child process. Expected file
 * contents show how far an operation got before it stopped.
 */
#include "dosfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "drives.h"
#include "harderr.h"
#include "powercut.h"
#include "scratch.h"

namespace {

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::ScratchDrives;
using testsupport::WriteFile;

std::string Slurp(const char* dosPath, const char* mode) {
    dos::File* f = dos::fopen(dosPath, mode);
    if (f == nullptr) {
        return "<none>";
    }
    std::string out;
    int c;
    // The int holds the negative end value apart from the characters; narrowing happens only once
    // the loop test has passed.
    while ((c = dos::fgetc(f)) >= 0) {
        out += static_cast<char>(c);
    }
    dos::fclose(f);
    return out;
}

TEST(DosPath, ResolvesDrivesDirectoriesAndCase) {
    ScratchDrives drives;
    std::filesystem::create_directories(drives.c("SUB"));
    WriteFile(drives.c("LOG.ERR"), "x");
    WriteFile(drives.a("Be.2"), "x");
    // Gives drive c: a current directory. Without it "c:be.3" and "c:\\be.3" would name the same
    // place and the table could not tell them apart.
    ASSERT_EQ(dos::chdir("c:\\sub"), 0);

    struct Case {
        const char* dos;
        std::string host;
    };
    // Existing names take the spelling on disk, so c:\log.err gives LOG.ERR, while a missing be.3
    // keeps the caller's spelling. A path with no backslash after the colon starts in the current
    // directory, here SUB. Going up stops at the root of the drive: three ".." on a: still end in
    // the directory of a:, followed by etc/passwd.
    const std::vector<Case> cases = {
        {"c:\\be.3", drives.c("be.3")},
        {"c:be.3", drives.c("SUB/be.3")},
        {"C:\\log.err", drives.c("LOG.ERR")},
        {"c:\\sub\\..\\log.err", drives.c("LOG.ERR")},
        {"a:\\BE.2", drives.a("Be.2")},
        {"a:be.2", drives.a("Be.2")},
        {"a:\\..\\..\\..\\etc\\passwd", drives.a("etc/passwd")},
        {"a:", drives.dir() / "a"},
    };
    for (const Case& c : cases) {
        // Both sides are normalized as text, so doubled separators and "." steps do not count as
        // differences.
        EXPECT_EQ(std::filesystem::path(dos::HostPath(c.dos)).lexically_normal(),
                  std::filesystem::path(c.host).lexically_normal())
            << c.dos;
    }
}

// A path without a drive letter is taken as a host path. Backslashes become slashes and existing
// parts are matched without regard to case, while a name not on disk yet stays as written.
TEST(DosPath, HostPathsAreUsedAsTheyAreWithBackslashes) {
    ScratchDrives drives;
    const std::string base = drives.dir().path();
    std::filesystem::create_directories(base + "/Out");
    WriteFile(base + "/Out/TABLE.URN", "t");
    EXPECT_EQ(dos::HostPath(base + "\\out\\table.urn"), base + "/Out/TABLE.URN");
    EXPECT_EQ(dos::HostPath(base + "/new.txt"), base + "/new.txt");
}

TEST(DosFile, TextModeTranslatesLineEndsAndStopsAtCtrlZ) {
    ScratchDrives drives;
    dos::File* f = dos::fopen("c:\\t.txt", "wt");
    ASSERT_NE(f, nullptr);
    // The count is of characters before translation: "a1\nb\n" is 5, though the two added CRs make
    // 7 bytes on disk.
    EXPECT_EQ(dos::fprintf(f, "a%d\nb\n", 1), 5);
    dos::fclose(f);
    EXPECT_EQ(ReadFile(drives.c("t.txt")), "a1\r\nb\r\n");

    // The file is 5 + 5 + 1 + 4 = 15 bytes. Text mode drops the two CRs and ends at the Ctrl-Z,
    // which leaves 8; binary mode gives back the full 15.
    WriteFile(drives.c("z.txt"), "one\r\ntwo\r\n\x1Atail");
    EXPECT_EQ(Slurp("c:z.txt", "r"), "one\ntwo\n");
    EXPECT_EQ(Slurp("c:z.txt", "rb"), "one\r\ntwo\r\n\x1Atail");

    dos::File* lines = dos::fopen("c:z.txt", "rt");
    char buf[8];
    ASSERT_NE(dos::fgets(buf, sizeof buf, lines), nullptr);
    EXPECT_STREQ(buf, "one\n");
    // A size of 3 leaves room for two characters and the terminator, so the line is cut after "tw"
    // and the next call must go on with "o\n".
    ASSERT_NE(dos::fgets(buf, 3, lines), nullptr);
    EXPECT_STREQ(buf, "tw");
    ASSERT_NE(dos::fgets(buf, sizeof buf, lines), nullptr);
    EXPECT_STREQ(buf, "o\n");
    // The Ctrl-Z is next, so this counts as end of file although "tail" still follows on disk.
    EXPECT_EQ(dos::fgets(buf, sizeof buf, lines), nullptr);
    EXPECT_TRUE(dos::feof(lines));
    dos::fclose(lines);

    // The handle level translates the same way; its length is the length on disk.
    const int h = dos::open("c:z.txt", dos::RDONLY | dos::TEXT);
    // Under DOS, handles 0 to 4 belong to the standard devices, so a file opened by the program
    // gets 5 or above.
    ASSERT_GE(h, 5);
    EXPECT_EQ(dos::filelength(h), 15);
    char raw[32];
    EXPECT_EQ(dos::read(h, raw, sizeof raw), 8);
    EXPECT_EQ(std::string(raw, 8), "one\ntwo\n");
    EXPECT_EQ(dos::read(h, raw, sizeof raw), 0);
    dos::close(h);
}

TEST(DosFile, OpenModes) {
    ScratchDrives drives;
    WriteFile(drives.a("ro.bin"), "abc");
    ::chmod(drives.a("ro.bin").c_str(), 0444);
    // Permission bits do not hold root back, so the refusal to open for writing can be checked
    // only for other users.
    const bool root = ::geteuid() == 0;

    const int ro = dos::open("a:\\RO.BIN", dos::RDONLY | dos::BINARY);
    EXPECT_GE(ro, 0) << "a read-only file opens for reading";
    dos::close(ro);
    if (!root) {
        EXPECT_LT(dos::open("a:\\ro.bin", dos::RDWR | dos::BINARY), 0);
    }

    WriteFile(drives.a("x"), "1");
    EXPECT_LT(dos::open("a:\\x", dos::WRONLY | dos::CREAT | dos::EXCL | dos::BINARY), 0);
    EXPECT_LT(dos::open("a:\\missing", dos::RDONLY), 0);

    // The name on disk is "x". Opening "X" must find it and append; on a host that tells case
    // apart, a plain create would leave a second file beside it.
    dos::File* app = dos::fopen("a:\\X", "ab");
    dos::fputs("23", app);
    dos::fclose(app);
    EXPECT_EQ(ReadFile(drives.a("x")), "123");
    EXPECT_FALSE(FileExists(drives.a("X"))) << "an existing name is reused, not duplicated";

    // Reading then writing on one stream writes where the reader stands.
    dos::File* rw = dos::fopen("a:x", "r+b");
    EXPECT_EQ(dos::fgetc(rw), '1');
    EXPECT_EQ(dos::ftell(rw), 1);
    // The reader stands at 1 after one fgetc, so Z replaces the '2' and "123" becomes "1Z3". A
    // write that went to the end of what had been read ahead would miss this spot.
    dos::fwrite("Z", 1, 1, rw);
    dos::fseek(rw, 0, SEEK_SET);
    EXPECT_EQ(dos::fgetc(rw), '1');
    dos::fclose(rw);
    EXPECT_EQ(ReadFile(drives.a("x")), "1Z3");

    // Opening with "w" and closing at once must already empty the file; no write is needed for it.
    dos::File* w = dos::fopen("a:x", "w");
    dos::fclose(w);
    EXPECT_EQ(ReadFile(drives.a("x")), "");
}

TEST(DosFile, DeleteAndRename) {
    ScratchDrives drives;
    EXPECT_EQ(dos::unlink("a:\\none"), 0) << "a missing file is no error";
    WriteFile(drives.a("OLD"), "o");
    WriteFile(drives.a("taken"), "t");
    // errno is cleared first, so the value checked below can only come from this rename.
    errno = 0;
    // The host's own rename would replace an existing target. Here a taken name is an error, even
    // when it is spelled in another case, and the source stays for the next step.
    EXPECT_EQ(dos::rename("a:\\old", "a:\\TAKEN"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(dos::rename("a:\\old", "a:\\new"), 0);
    errno = 0;
    EXPECT_EQ(dos::rename("a:\\old", "a:\\other"), -1);
    EXPECT_EQ(errno, ENOENT) << "the callers tell a missing file from a taken name";
    EXPECT_EQ(ReadFile(drives.a("new")), "o");
    EXPECT_EQ(dos::unlink("a:\\NEW"), 0);
    EXPECT_FALSE(FileExists(drives.a("new")));
    std::filesystem::create_directories(drives.a("DIR"));
    EXPECT_EQ(dos::unlink("a:\\dir"), -1) << "only files are deleted";
    EXPECT_EQ(dos::rename("a:\\dir", "a:\\dir.1"), 0) << "directories are renamed too";
    EXPECT_TRUE(std::filesystem::is_directory(drives.a("dir.1")));
}

// A search with attribute 0 lists plain files whose names fit DOS, in upper case and sorted. Left
// out are "long-name.text" (nine characters before the dot, four after), the directory and the
// symbolic link.
TEST(DosFile, DirectorySearchShowsNormalFilesAsDosDoes) {
    ScratchDrives drives;
    for (const char* name : {"b.txt", "A.DSK", "be.2", "Floppy.be", "long-name.text", "ctrlvote"}) {
        WriteFile(drives.a(name), name);
    }
    std::filesystem::create_directories(drives.a("SUBDIR"));
    std::filesystem::create_symlink("/etc/passwd", drives.a("LINK"));

    auto list = [](const char* pattern) {
        std::vector<std::string> names;
        dos::ffblk blk;
        // blk carries the search from one call to the next, so findnext must get the same block
        // that findfirst filled. The first nonzero result ends the list.
        for (int r = dos::findfirst(pattern, &blk, 0); r == 0; r = dos::findnext(&blk)) {
            names.push_back(blk.ff_name);
        }
        return names;
    };
    // "*.*" also matches a name without an extension, as CTRLVOTE shows.
    EXPECT_EQ(list("a:*.*"),
              (std::vector<std::string>{"A.DSK", "B.TXT", "BE.2", "CTRLVOTE", "FLOPPY.BE"}));
    EXPECT_EQ(list("a:\\*.dsk"), (std::vector<std::string>{"A.DSK"}));
    // The "?" stands for one character, so BE.2 is not in the result.
    EXPECT_EQ(list("a:\\?.*"), (std::vector<std::string>{"A.DSK", "B.TXT"}));
    EXPECT_EQ(list((drives.a("") + "*.BE").c_str()), (std::vector<std::string>{"FLOPPY.BE"}));
    EXPECT_TRUE(list("a:\\nothing.*").empty());

    dos::ffblk blk;
    ASSERT_EQ(dos::findfirst("a:floppy.be", &blk, 0), 0);
    // Each file was filled with its own name, and "Floppy.be" has 9 characters.
    EXPECT_EQ(blk.ff_fsize, 9);
}

// Two host entries of one DOS name: DOS never holds both, so no operation picks one of them.
TEST(DosFile, TwinNamesAreNeverResolved) {
    ScratchDrives drives;
    // The test needs a host file system that tells case apart; otherwise this pair would be one
    // file and there would be no twins.
    WriteFile(drives.a("MACHVOTL.TBL"), "checked");
    WriteFile(drives.a("machvotl.tbl"), "changed");
    WriteFile(drives.a("URNE.IND"), "x");
    std::filesystem::create_directories(drives.c("SUB"));
    std::filesystem::create_directories(drives.c("sub"));
    WriteFile(drives.c("SUB/F"), "f");
    const std::string host = drives.dir() / "host";
    std::filesystem::create_directories(host);
    WriteFile(host + "/X.TXT", "1");
    WriteFile(host + "/x.txt", "2");
    // Capture starts before the first case because the refusals are reported on stderr, and the
    // report is expected at the first one only.
    testing::internal::CaptureStderr();
    // refused returns true when the operation failed, whichever way that call reports failure: a
    // negative result or a null stream.
    struct Case {
        const char* what;
        std::function<bool()> refused;
    };
    const std::vector<Case> cases = {
        {"open in lower case", [] { return dos::open("a:machvotl.tbl", dos::RDONLY) < 0; }},
        {"open in upper case", [] { return dos::open("a:\\MACHVOTL.TBL", dos::RDONLY) < 0; }},
        {"open in mixed case", [] { return dos::open("A:\\MachVotL.Tbl", dos::RDONLY) < 0; }},
        {"open to write", [] { return dos::open("a:machvotl.tbl", dos::RDWR) < 0; }},
        {"create", [] { return dos::open("a:Machvotl.tbl", dos::WRONLY | dos::CREAT) < 0; }},
        {"stream", [] { return dos::fopen("a:machvotl.tbl", "rb") == nullptr; }},
        {"delete", [] { return dos::unlink("a:machvotl.tbl") < 0; }},
        {"rename from", [] { return dos::rename("a:machvotl.tbl", "a:other") < 0; }},
        {"rename to", [] { return dos::rename("a:URNE.IND", "a:machvotl.tbl") < 0; }},
        {"replace", [] { return dos::replace("a:URNE.IND", "a:MACHVOTL.TBL") < 0; }},
        {"search of all",
         [] {
             dos::ffblk b;
             return dos::findfirst("a:*.*", &b, 0) < 0;
         }},
        {"search of the name",
         [] {
             dos::ffblk b;
             return dos::findfirst("a:\\machvotl.tbl", &b, 0) < 0;
         }},
        {"a directory", [] { return dos::open("c:\\sub\\f", dos::RDONLY) < 0; }},
        {"chdir", [] { return dos::chdir("c:\\SUB") < 0; }},
        {"search below",
         [] {
             dos::ffblk b;
             return dos::findfirst("c:\\sub\\*.*", &b, 0) < 0;
         }},
        {"a host path", [&] { return dos::open((host + "/x.TXT").c_str(), dos::RDONLY) < 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.refused());
    }
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("a:machvotl.tbl: refused, the disk holds two files of one DOS name "
                        "(MACHVOTL.TBL, machvotl.tbl)\n"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("a:*.*: the search fails"), std::string::npos) << told;
    // Looks again from just behind the first hit. Several cases use this same spelling, among them
    // the open to write, the stream and the delete, yet the message may appear only once.
    EXPECT_EQ(told.find("a:machvotl.tbl: refused", told.find("a:machvotl.tbl: refused") + 1),
              std::string::npos)
        << "told once";
    EXPECT_EQ(ReadFile(drives.a("MACHVOTL.TBL")), "checked");
    EXPECT_EQ(ReadFile(drives.a("machvotl.tbl")), "changed");
    // The three entries are the two twins and URNE.IND. A create or rename that got through would
    // change this count or the contents checked above.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drives.a()),
                            std::filesystem::directory_iterator()),
              3)
        << "nothing created, deleted or renamed";
    // Other names of the drive are unaffected.
    dos::ffblk b;
    // The twins do not match *.IND, so this search succeeds where "*.*" on the same drive failed.
    EXPECT_EQ(dos::findfirst("a:*.IND", &b, 0), 0);
    const int h = dos::open("a:urne.ind", dos::RDONLY);
    EXPECT_GE(h, 0);
    dos::close(h);
}

TEST(DosName, Table) {
    struct Case {
        const char* name;
        bool ok;
    };
    // A name has one to eight characters, then optionally a dot and one to three more. ABCDEFGHI
    // fails with nine, A.BCDE with an extension of four, and "name." because nothing follows the
    // dot. Either case is accepted, and so is a byte above 0x7F.
    const std::vector<Case> cases = {
        {"URNE.TBL", true},   {"be.2", true},    {"CTRLVOTE", true},      {"FE_DSK.CRP", true},
        {"ABCDEFGHI", false}, {"A.BCDE", false}, {"..", false},           {"a.b.c", false},
        {"x/y", false},       {"x\\y", false},   {"a b", false},          {"", false},
        {".hidden", false},   {"name.", false},  {"\x82T\x82.TXT", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dos::IsDosName(c.name), c.ok) << c.name;
    }
}

TEST(DosDisk, FreeSpace) {
    ScratchDrives drives;
    dos::dfree df;
    dos::SetFreeSpace('c', 4999999);
    dos::getdfree(3, &df);
    // The three fields must multiply back to the exact byte count. 4999999 is odd, so a fixed
    // sector size of 512 could not express it. The cast keeps the product out of a narrower type.
    EXPECT_EQ(static_cast<long long>(df.df_avail) * df.df_bsec * df.df_sclus, 4999999);
    // Drive 0 means the current drive, which is c: here; 1 is A:, 3 is C: and 17 is Q:.
    dos::getdfree(0, &df);
    EXPECT_EQ(static_cast<long long>(df.df_avail) * df.df_bsec * df.df_sclus, 4999999);

    dos::SetDriveDirectory('q', drives.dir() / "no-such-drive");
    dos::getdfree(17, &df);
    // Failure is reported in the structure itself: 0xFFFF sectors per cluster marks the other
    // fields as unusable.
    EXPECT_EQ(df.df_sclus, 0xFFFFu);
}

// Of the settings tried, only "0" turns syncing off; unset, "1" and an empty value leave it on.
// SyncSetting() and the state after ResetDrives() must agree on this.
TEST(DosSync, OneReadingOfTheSetting) {
    struct Case {
        const char* value;  // null: unset
        bool sync;
    } cases[] = {{nullptr, true}, {"0", false}, {"1", true}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        if (c.value == nullptr) {
            unsetenv("DOS_SYNC");
        } else {
            setenv("DOS_SYNC", c.value, 1);
        }
        EXPECT_EQ(dos::SyncSetting(), c.sync);
        dos::ResetDrives();
        EXPECT_EQ(dos::Durable(), c.sync);
    }
    // The variable belongs to the whole process, so it is removed and the drives are reset again
    // before other tests run.
    unsetenv("DOS_SYNC");
    dos::ResetDrives();
}

TEST(DosFile, NullArgumentsFail) {
    EXPECT_EQ(dos::fopen(nullptr, "r"), nullptr);
    EXPECT_EQ(dos::open(nullptr, dos::RDONLY), -1);
    // 12345 is a handle that was not opened, so both calls on it must fail rather than reach a
    // host descriptor.
    EXPECT_EQ(dos::read(12345, nullptr, 1), -1);
    EXPECT_EQ(dos::close(12345), -1);
    EXPECT_EQ(dos::fclose(nullptr), -1);
    EXPECT_EQ(dos::fgets(nullptr, 3, nullptr), nullptr);
}

}  // namespace

namespace {

// Links a test with the handler: calls is what the handler saw, the other two are what it shall
// do. With answer left at kRetry, operator_acts has to remove the cause, or the retry meets the
// same error again.
struct HandlerLog {
    std::vector<std::pair<int, int>> calls;  // errval, ax
    std::function<void()> operator_acts;     // what the operator does before the answer
    int answer = dos::kRetry;
};
// The handler is a plain function with no context argument, so it finds its log here. It uses the
// pointer unchecked, which means it may be installed only while this is set.
HandlerLog* g_log = nullptr;

// The order matters: the operator acts before the answer is given, so that a retry already finds
// the changed drive.
int RecordingHandler(int errval, int ax, int, int) {
    g_log->calls.emplace_back(errval, ax);
    if (g_log->operator_acts) {
        g_log->operator_acts();
    }
    dos::hardresume(g_log->answer);
    return 0;
}

class CriticalErrors : public ::testing::Test {
  protected:
    void SetUp() override {
        // The log is set before the handler is installed, and TearDown undoes this in reverse, so
        // the handler cannot run with a null g_log.
        g_log = &log;
        dos::harderr(&RecordingHandler);
    }
    void TearDown() override {
        dos::harderr(nullptr);
        g_log = nullptr;
    }
    ScratchDrives drives;
    HandlerLog log;
};

// The open for writing meets the protection, the handler lifts it and answers retry, and the same
// fopen then succeeds. One logged call shows that the retry did not fail again.
TEST_F(CriticalErrors, WriteProtectedDisketteIsRetriedOnceTheOperatorActs) {
    dos::SetWriteProtected('a', true);
    log.operator_acts = [] { dos::SetWriteProtected('a', false); };
    dos::File* f = dos::fopen("a:\\TABLE.URN", "wb");
    ASSERT_NE(f, nullptr);
    dos::fclose(f);
    ASSERT_EQ(log.calls.size(), 1u);
    // The low byte of errval holds the error code. In ax the low byte is the drive counted from 0,
    // bit 8 tells a write from a read, and a clear bit 15 means a disk device.
    EXPECT_EQ(log.calls[0].first & 0xFF, dos::kErrWriteProtect);
    EXPECT_EQ(log.calls[0].second & 0xFF, 0) << "drive A:";
    EXPECT_NE(log.calls[0].second & 0x100, 0) << "a write";
    EXPECT_EQ(log.calls[0].second & 0x8000, 0) << "a disk";

    // Reading a protected diskette needs no answer; a failed write changes nothing.
    testsupport::WriteFile(drives.a(".write-protect"), "");
    log.calls.clear();
    log.operator_acts = nullptr;
    // Nobody lifts the protection from here on, so the answer must be fail; a retry would only
    // raise the same error again.
    log.answer = dos::kFail;
    EXPECT_NE(Slurp("a:table.urn", "rb"), "<none>");
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(dos::unlink("a:\\table.urn"), -1);
    EXPECT_EQ(dos::fopen("a:\\new", "w"), nullptr);
    EXPECT_TRUE(FileExists(drives.a("TABLE.URN")));
    EXPECT_FALSE(FileExists(drives.a("new")));
    // One call each for the unlink and the fopen: a failed answer ends the operation without a
    // second question.
    EXPECT_EQ(log.calls.size(), 2u);
}

TEST_F(CriticalErrors, EmptyDriveWaitsForADiskette) {
    testsupport::ScratchDir second;
    WriteFile(second / "2.DSK", "");
    dos::RemoveDiskette('a');
    log.answer = dos::kFail;
    EXPECT_LT(dos::open("a:\\2.dsk", dos::RDONLY), 0);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first & 0xFF, dos::kErrNotReady);

    log.answer = dos::kRetry;
    // 2.DSK exists only in the second directory, so the retry has to resolve the path anew in the
    // drive's new directory, not reuse what it found before.
    log.operator_acts = [&] { dos::SetDriveDirectory('a', second.path()); };
    const int h = dos::open("a:\\2.dsk", dos::RDONLY);
    EXPECT_GE(h, 0) << "the diskette put in meanwhile is read";
    dos::close(h);
}

// With no handler installed there is nobody to ask, and the operation fails at once. findfirst
// returns -1, getdfree marks df_sclus.
TEST(CriticalErrorsWithoutHandler, FailTheOperation) {
    ScratchDrives drives;
    dos::RemoveDiskette('a');
    dos::ffblk blk;
    EXPECT_EQ(dos::findfirst("a:*.*", &blk, 0), -1);
    dos::dfree df;
    dos::getdfree(1, &df);
    EXPECT_EQ(df.df_sclus, 0xFFFFu);
}

// The create and each write count as one write point, and the cut comes after the chosen point has
// taken effect. When torn, only half of that write arrives: at point 3, "aaaa" is followed by
// "bb".
TEST(PowerCut, StopsAtTheChosenWritePoint) {
    struct Case {
        long at;
        bool tear;
        std::string left;  // content of the file after the cut
    };
    const std::vector<Case> cases = {
        {1, false, ""},          // the create itself
        {2, false, "aaaa"},      // after the first write
        {3, false, "aaaabbbb"},  // after the second
        {3, true, "aaaabb"},     // the second write torn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cut at write point " + std::to_string(c.at) + (c.tear ? ", torn" : ""));
        ScratchDrives drives;
        power::Arm(c.at, c.tear);
        // Stays 0 if nothing is thrown, which matches no case, so a missing cut fails the check
        // below.
        long cutAt = 0;
        try {
            const int h = dos::open("c:\\img", dos::WRONLY | dos::CREAT | dos::BINARY);
            dos::write(h, "aaaa", 4);
            dos::write(h, "bbbb", 4);
            dos::write(h, "cccc", 4);
            dos::close(h);
        } catch (const power::Cut& cut) {
            cutAt = cut.at;
        }
        // The exception skips dos::close, so the handle is still open here and has to be closed
        // before the next round sets up new drives.
        dos::CloseAllFiles();
        EXPECT_EQ(cutAt, c.at);
        const std::string left =
            FileExists(drives.c("img")) ? ReadFile(drives.c("img")) : "<absent>";
        EXPECT_EQ(left, c.left) << c.at << " " << c.tear;
    }
    // Without this, an armed cut could strike the writes of a later test.
    power::Disarm();
}

// Bytes written one at a time, each after its own seek (the vote store's way), reach the file
// in one piece; whatever looks at the file in between sees every byte written before, at the
// position the program has.
TEST(DosFile, SeeksAndWritesOfABinaryFileAreSeenByAllThatFollows) {
    ScratchDrives drives;
    WriteFile(drives.c("img"), "0123456789");
    const int h = dos::open("c:\\img", dos::RDWR | dos::BINARY);
    auto put = [h](long at, char c) {
        EXPECT_EQ(dos::lseek(h, at, SEEK_SET), at);
        EXPECT_EQ(dos::write(h, &c, 1), 1);
    };
    // Offsets 3 and 4 follow each other and form one run, "ab". The write at 1 does not continue
    // it, and the one at 12 leaves bytes 10 and 11 to be filled with zeros.
    put(3, 'a');
    put(4, 'b');
    put(1, 'c');   // not after the run: the run is written first
    put(12, 'd');  // beyond the end: the gap is filled with zeros, as by the host
    // The position is one past the last byte written, 12 + 1. It and the length must count bytes
    // that may not have reached the host file yet.
    EXPECT_EQ(dos::lseek(h, 0, SEEK_CUR), 13);
    EXPECT_EQ(dos::filelength(h), 13);
    const int other = dos::open("c:\\img", dos::RDONLY | dos::BINARY);
    char seen[16] = {};
    EXPECT_EQ(dos::read(other, seen, sizeof seen), 13);
    dos::close(other);
    // The length is given because the zero bytes would otherwise end the string literal early.
    EXPECT_EQ(std::string(seen, 13), std::string("0c2ab56789\0\0d", 13));
    put(5, 'e');
    char next = 0;
    EXPECT_EQ(dos::read(h, &next, 1), 1);  // the byte after the one just written
    EXPECT_EQ(next, '6');
    // Two back from the end: 13 - 2 = 11.
    EXPECT_EQ(dos::lseek(h, -2, SEEK_END), 11);
    put(0, 'f');
    // A seek before the start fails, and the 'f' just written at 0 must still reach the file on
    // close.
    EXPECT_EQ(dos::lseek(h, -1, SEEK_SET), -1);
    EXPECT_EQ(dos::close(h), 0);
    EXPECT_EQ(ReadFile(drives.c("img")), std::string("fc2abe6789\0\0d", 13));
}

// In the threadsafe style the child runs the test again from its start and would make its own
// scratch directory. Parent and child therefore agree on one directory through the environment,
// where the last argument 0 keeps a value already set.
TEST(PowerCutDeathTest, TheSettingEndsTheRunAtItsWritePoint) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::ScratchDir scratch;
    setenv("URNE_POWERCUT_DIR", scratch.path().c_str(), 0);  // a re-run child keeps the parent's
    const std::string dir = std::getenv("URNE_POWERCUT_DIR");
    // line is a pattern matched against the child's stderr, hence the escaped brackets; left is
    // the file as the parent finds it. With data-lost the name survives but its contents do not;
    // with unsynced-lost the name goes too. The unknown word "half" ends the run with code 2
    // before the file is created.
    struct Case {
        const char* setting;
        int code;
        const char* line;
        const char* left;
    } cases[] = {
        {"3", power::kExitPowerCut, "power cut at write point 3\n", "aaaabbbb"},
        {"3,torn", power::kExitPowerCut, "power cut at write point 3 \\(torn\\)", "aaaabb"},
        {"3,half", 2, "MACHINE_POWER_CUT must be", "<absent>"},
        // The forgetting disk: nothing was synced since the file's create.
        {"3,data-lost", power::kExitPowerCut, "write point 3 \\(data-lost\\)", ""},
        {"3,unsynced-lost", power::kExitPowerCut, "write point 3 \\(unsynced-lost\\)", "<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // Clears what the previous case left, since the open below does not truncate and
        // "<absent>" must mean that the child created nothing.
        std::filesystem::remove(dir + "/img");
        // The block runs in the child, so its drive settings and variable do not reach the parent.
        // Syncing is off there, which leaves the writes open to being lost. exit(0) is reached
        // only if no cut came, and then the exit code does not match.
        EXPECT_EXIT(
            {
                setenv("MACHINE_POWER_CUT", c.setting, 1);
                dos::SetDriveDirectory('c', dir);
                dos::SetDurable(false);
                const int h = dos::open("c:\\img", dos::WRONLY | dos::CREAT | dos::BINARY);
                dos::write(h, "aaaa", 4);
                dos::write(h, "bbbb", 4);
                dos::write(h, "cccc", 4);
                dos::close(h);
                std::exit(0);
            },
            ::testing::ExitedWithCode(c.code), c.line);
        EXPECT_EQ(FileExists(dir + "/img") ? ReadFile(dir + "/img") : "<absent>", c.left);
    }
    unsetenv("URNE_POWERCUT_DIR");
}

TEST(PowerCut, TornDirectoryChangeDoesNotHappen) {
    ScratchDrives drives;
    WriteFile(drives.c("old"), "x");
    // A directory change is one step that cannot be half done: torn, it leaves the old name, while
    // the untorn cut below comes after the delete has taken effect.
    power::Arm(1, true);
    EXPECT_THROW(dos::rename("c:\\old", "c:\\new"), power::Cut);
    EXPECT_TRUE(FileExists(drives.c("old")));
    power::Arm(1, false);
    EXPECT_THROW(dos::unlink("c:\\old"), power::Cut);
    EXPECT_FALSE(FileExists(drives.c("old")));
    power::Disarm();
}

TEST(DosFile, ReplaceSwapsTheTargetInOneStep) {
    ScratchDrives drives;
    WriteFile(drives.a("FE_Dsk"), "old image");
    WriteFile(drives.a("FE_DSK.BK"), "new image");
    power::Arm(1, true);  // a torn directory change leaves the old target
    EXPECT_THROW(dos::replace("a:FE_DSK.BK", "a:fe_dsk"), power::Cut);
    EXPECT_EQ(ReadFile(drives.a("FE_Dsk")), "old image");
    power::Disarm();
    // Unlike rename, replace accepts an existing target. The target is found without regard to
    // case and keeps its spelling FE_Dsk, and the source name is gone afterwards.
    EXPECT_EQ(dos::replace("a:FE_DSK.BK", "a:fe_dsk"), 0);
    EXPECT_EQ(ReadFile(drives.a("FE_Dsk")), "new image");
    EXPECT_FALSE(FileExists(drives.a("FE_DSK.BK")));
    EXPECT_EQ(dos::replace("a:FE_DSK.BK", "a:fe_dsk"), -1);  // no source
    WriteFile(drives.a("x"), "x");
    EXPECT_EQ(dos::replace("a:x", "a:\\new"), 0);  // no target yet
    EXPECT_EQ(ReadFile(drives.a("new")), "x");
}

TEST(DosDisk, AFullDisketteWritesOnlyWhatFits) {
    ScratchDrives drives;
    dos::SetFreeSpace('a', 10);
    const int h = dos::open("a:\\f", dos::RDWR | dos::CREAT | dos::BINARY);
    EXPECT_EQ(dos::write(h, "123456", 6), 6);
    // The first write used 6 of the 10 bytes, so only "abcd" fits and the short count reports it.
    // It is not an error return, and on a full disk the count becomes 0.
    EXPECT_EQ(dos::write(h, "abcdef", 6), 4);  // 4 bytes left
    EXPECT_EQ(dos::write(h, "z", 1), 0);
    dos::lseek(h, 0, SEEK_SET);
    EXPECT_EQ(dos::write(h, "ABCDEF", 6), 6);  // overwriting takes no space
    dos::close(h);
    EXPECT_EQ(ReadFile(drives.a("f")), "ABCDEFabcd");

    dos::File* t = dos::fopen("a:\\t", "w");  // text mode: CR LF needs two bytes
    EXPECT_EQ(dos::fwrite("a\n", 1, 2, t), 0u);
    dos::fclose(t);
    EXPECT_EQ(dos::unlink("a:\\f"), 0);  // gives its 10 bytes back
    t = dos::fopen("a:\\t", "w");
    // The count is of the caller's 4 characters, but two line ends make 6 bytes on disk. Of the 10
    // bytes freed by the delete, 4 remain, as checked below.
    EXPECT_EQ(dos::fwrite("a\nb\n", 1, 4, t), 4u);
    dos::fclose(t);
    dos::dfree df;
    dos::getdfree(1, &df);
    EXPECT_EQ(df.df_avail * df.df_bsec * df.df_sclus, 4u);
}

}  // namespace
