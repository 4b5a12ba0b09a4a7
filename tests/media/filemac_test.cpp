/*
 * Runs filemac against files on a scratch drive and checks three results: the exit code, the MAC
 * file and the error file, which take the input's base name with .be and .err. Mode w stores the
 * MAC as 16 hexadecimal characters, and mode r succeeds when the stored text matches the file and
 * key. A verifying test therefore writes the MAC first or plants a .be file itself. Expected
 * values come from the test support code or computeMac, except for one fixed literal.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crypto.h"
#include "mediasupport.h"
#include "mediatools.h"
#include "scratch.h"

namespace {

using testsupport::FileExists;
using testsupport::OnDisk;
using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::WriteFile;

// The same key in two forms: kKeyText goes on the command line, kKey into the expected MAC. Change
// both together.
constexpr char kKeyText[] = "000102030405060708090A0B0C0D0E0F";
constexpr unsigned char kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Multiplying by 7 repeats every 256 bytes, so without i / 1024 all full 1024-byte pieces would be
// alike. With it, byte 0 is 0 and byte 1024 is 1, so neighbouring pieces differ.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>((i * 7 + i / 1024) & 0xFF);
    }
    return s;
}

class FileMacTest : public ::testing::Test {
  protected:
    // Returns filemac's exit code, where 1 is success and 0 is failure, the reverse of the usual
    // convention.
    int Run(const std::string& file, const char* mode, const std::string& key = kKeyText) {
        return RunTool(filemac, {"filemac", file, mode, key});
    }
    // Holds only for runs with the default key, since it computes with kKey.
    std::string Expected(const std::string& content) {
        const auto mac = testsupport::FileSetMac({content}, kKey);
        return testsupport::Hex(mac.data(), 8);
    }
    testsupport::ScratchDrives drives;
};

TEST_F(FileMacTest, WritesThenVerifiesBesideTheFile) {
    const std::string content = Pattern(2500);
    WriteFile(drives.c("table.urn"), content);
    // The stale error file must be gone after a successful run.
    WriteFile(drives.c("table.err"), "left by an earlier run");

    EXPECT_EQ(Run(drives.c("table.urn"), "w"), 1);
    EXPECT_EQ(ReadFile(drives.c("table.be")), Expected(content));  // 16 characters, no line end
    EXPECT_FALSE(FileExists(drives.c("table.err")));
    EXPECT_EQ(Run(drives.c("table.urn"), "r"), 1);
    EXPECT_FALSE(FileExists(drives.c("table.err")));
    EXPECT_EQ(ReadFile(drives.c("table.urn")), content);

    // DOS paths name the same files.
    EXPECT_EQ(Run("c:\\TABLE.URN", "v"), 1);
    EXPECT_EQ(Run("c:table.urn", "W"), 1);
    EXPECT_EQ(ReadFile(drives.c("table.be")), Expected(content));
}

// Golden bytes: a change of the MAC, the hash constants or the MAC file's form shows here.
TEST_F(FileMacTest, GoldenMacFile) {
    WriteFile(drives.c("T.URN"), "table");
    EXPECT_EQ(Run(drives.c("T.URN"), "w"), 1);
    EXPECT_EQ(ReadFile(drives.c("T.be")), "5AF61770CB406520");
}

TEST_F(FileMacTest, EmptyFileHasTheMacOfAnEmptyCollection) {
    WriteFile(drives.c("EMPTY.DAT"), "");
    EXPECT_EQ(Run(drives.c("EMPTY.DAT"), "w"), 1);
    unsigned char mac[9];
    // An empty file contributes no piece, so the expected value is the MAC over zero bytes.
    computeMac(mac, 8, nullptr, 0, kKey);
    EXPECT_EQ(ReadFile(drives.c("EMPTY.be")), testsupport::Hex(mac, 8));
}

TEST_F(FileMacTest, VerifyFailuresLeaveOneMessage) {
    const std::string content = Pattern(3000);
    const std::string file = drives.c("DATA.TXT");
    const std::string macFile = drives.c("DATA.be");
    const std::string bad = "Bad macResult '" + macFile + "'";
    struct Case {
        const char* what;
        std::string content;  // the file when verified
        std::string macText;  // the MAC file when verified; "-" for none
        std::string key;
        std::string message;
    };
    // Same value, different text: the MAC file is compared with case. This needs at least one
    // letter among the MAC's digits.
    std::string lower = Expected(content);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string changed = content;
    // 3000 bytes make two full pieces and one of 952. Byte 2049 lies in that last, short piece, so
    // a MAC that skipped it would miss the change.
    changed[2049] ^= 0x01;
    // The other key differs in its last byte alone. The G replaces a digit, so that key keeps its
    // 32 characters and must fail on content, not length.
    const std::vector<Case> cases = {
        {"changed byte", changed, Expected(content), kKeyText, bad},
        {"other key", content, Expected(content), "000102030405060708090A0B0C0D0E10", bad},
        {"lower-case MAC file", content, lower, kKeyText, bad},
        {"short MAC file", content, Expected(content).substr(0, 15), kKeyText, bad},
        {"missing MAC file", content, "-", kKeyText, "error opening " + macFile},
        {"key of 31 digits", content, Expected(content), std::string(kKeyText).substr(1),
         OnDisk("invalid MAC key.\n")},
        {"key with a non-digit", content, Expected(content), "G00102030405060708090A0B0C0D0E0F",
         OnDisk("invalid MAC key.\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, c.content);
        // The previous case left a MAC file behind, so it has to be removed here.
        if (c.macText == "-") {
            std::remove(macFile.c_str());
        } else {
            WriteFile(macFile, c.macText);
        }
        EXPECT_EQ(Run(file, "r", c.key), 0);
        // All cases share one error file, so an exact match also shows that messages do not pile
        // up.
        EXPECT_EQ(ReadFile(drives.c("DATA.err")), c.message);
    }
}

TEST_F(FileMacTest, MissingFileAndBadKeyWriteNothing) {
    EXPECT_EQ(Run(drives.c("NONE.TXT"), "w"), 0);
    EXPECT_EQ(ReadFile(drives.c("NONE.err")),
              OnDisk("Erreur d'ouverture du fichier " + drives.c("NONE.TXT") + "\n"));
    EXPECT_FALSE(FileExists(drives.c("NONE.be")));

    WriteFile(drives.c("DATA.TXT"), "abc");
    // A refused key must leave an existing MAC file untouched.
    WriteFile(drives.c("DATA.be"), "kept");
    EXPECT_EQ(Run(drives.c("DATA.TXT"), "w", "0123"), 0);
    EXPECT_EQ(ReadFile(drives.c("DATA.be")), "kept");
    const std::string log = ReadFile(drives.c("DATA.err"));
    EXPECT_EQ(log, OnDisk("invalid MAC key.\n"));
}

TEST_F(FileMacTest, InputNamedLikeItsOwnMacOrErrorFileIsRefused) {
    // Here the MAC file or the error file would be the input itself, in either letter case, and
    // writing it would destroy the input.
    for (const char* name : {"x.be", "X.BE", "y.err", "Y.Err"}) {
        SCOPED_TRACE(name);
        WriteFile(drives.c(name), "precious");
        EXPECT_EQ(Run(drives.c(name), "w"), 0);
        EXPECT_EQ(Run(drives.c(name), "r"), 0);
        EXPECT_EQ(ReadFile(drives.c(name)), "precious");
    }
    EXPECT_FALSE(FileExists(drives.c("x.err")));
}

// A failure the error file cannot take still ends with exit code 0 (failure), and its line
// goes to standard error.
TEST_F(FileMacTest, AFailureTheErrorFileCannotTakeGoesToStandardError) {
    WriteFile(drives.c("TABLE.URN"), Pattern(100));
    ASSERT_EQ(Run(drives.c("TABLE.URN"), "w"), 1);
    // The stored MAC covers 100 bytes; one more byte makes it stale.
    WriteFile(drives.c("TABLE.URN"), Pattern(101));              // the file changed since
    std::filesystem::create_directories(drives.c("TABLE.err"));  // the error file's name is taken
    struct Case {
        const char* name;
        std::string file;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"changed file", drives.c("TABLE.URN"), "Bad macResult '" + drives.c("TABLE.be") + "'"},
        {"no such directory", drives.c("NONE/TABLE.URN"),
         "Erreur d'ouverture du fichier " + drives.c("NONE/TABLE.URN")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Run(c.file, "r"), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
    }
}

TEST_F(FileMacTest, TooFewArguments) {
    EXPECT_EQ(RunTool(filemac, {"filemac"}), 0);
    EXPECT_EQ(RunTool(filemac, {"filemac", drives.c("A.TXT"), "w"}), 0);
}

// More pieces than a 24000-byte collection holds: the collection grows and the MAC covers all.
TEST_F(FileMacTest, FileOfMoreThan3000Pieces) {
    // 3001 full pieces and one of 5 bytes make 3002, and at 8 bytes each they need 24016 bytes.
    const std::string content = Pattern(3001 * 1024 + 5);
    WriteFile(drives.c("BIG.DAT"), content);
    EXPECT_EQ(Run(drives.c("BIG.DAT"), "w"), 1);
    EXPECT_EQ(ReadFile(drives.c("BIG.be")), Expected(content));
    EXPECT_EQ(Run(drives.c("BIG.DAT"), "r"), 1);
}

TEST_F(FileMacTest, FullDiskIsAFailure) {
    WriteFile(drives.c("T.URN"), "table");
    {
        // Ten bytes cannot hold the 16 characters of the MAC, and no partial MAC file may remain.
        testsupport::FullDisk full(10);
        EXPECT_EQ(Run(drives.c("T.URN"), "w"), 0);
    }
    EXPECT_FALSE(FileExists(drives.c("T.be")));
    // The error file is cut by the same limit; its start shows the message.
    EXPECT_EQ(ReadFile(drives.c("T.err")), std::string("error writing ").substr(0, 10));
}

TEST_F(FileMacTest, FilesThatAreOnlyReadMayBeReadOnly) {
    WriteFile(drives.c("RO.DAT"), Pattern(100));
    // The MAC file must exist before both files are locked, because verifying should need read
    // access only.
    ASSERT_EQ(Run(drives.c("RO.DAT"), "w"), 1);
    testsupport::Unwritable input(drives.c("RO.DAT"));
    testsupport::Unwritable mac(drives.c("RO.be"));
    if (!input.ok() || !mac.ok()) {
        GTEST_SKIP() << "files cannot be made unwritable here";
    }
    EXPECT_EQ(Run(drives.c("RO.DAT"), "r"), 1);
    EXPECT_FALSE(FileExists(drives.c("RO.err")));
}

}  // namespace
