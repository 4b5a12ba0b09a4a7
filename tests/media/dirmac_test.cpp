#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crypto.h"
#include "diskette.h"
#include "mediasupport.h"
#include "mediatools.h"
#include "scratch.h"
#include "testelection.h"

namespace {

using testsupport::FileExists;
using testsupport::OnDisk;
using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::WriteFile;

class DirMacTest : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, so no test works on half a diskette.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(mkelection::WriteDiskette(election, keys, 1, drives.a(), error)) << error;
        // The key directory: the key block and the IV for write mode.
        std::filesystem::create_directories(drives.c("KEYS"));
        WriteFile(drives.c("KEYS/Floppy.be"), mkelection::FloppyBe(election, keys));
        WriteFile(drives.c("KEYS/ivmac.be"), testsupport::KeyText(keys.macIv));
    }
    // An empty code stands for the election's own access code, so an empty code itself cannot be
    // passed to the tool through this helper.
    int Dirmac(const std::string& mode, const std::string& set, const std::string& data,
               const std::string& out, const std::string& keyDir, std::string code = "") {
        return RunTool(dirmac, {"dirmac", mode, set, code.empty() ? election.accessCode : code,
                                data, out, keyDir});
    }
    // Verifies diskette A: with its own key block; the log's content, "" when none is left.
    std::string VerifyA(const std::string& code = "") {
        EXPECT_EQ(Dirmac("r", "2", "a:", "c:", "a:", code), 0);
        return FileExists(drives.c("LOG.ERR")) ? ReadFile(drives.c("LOG.ERR")) : "";
    }

    testsupport::ScratchDrives drives;
    // Declared before keys, whose initializer reads it; members are initialized in the order of
    // their declaration.
    mkelection::Election election = testsupport::TestElection();
    mkelection::KeyMaterial keys = testsupport::TestKeys(election);
};

TEST_F(DirMacTest, VerifiesAGeneratedDiskette) {
    WriteFile(drives.c("LOG.ERR"), "dirmacleft by an earlier run");
    EXPECT_EQ(VerifyA(), "");
    // Output and data directory the same: the run's own log is outside the file set.
    EXPECT_EQ(Dirmac("r", "2", "a:", "a:", "a:"), 0);
    EXPECT_FALSE(FileExists(drives.a("LOG.ERR")));
}

// Names made of "be", alone or with an extension, are left out in any mix of case, and so is
// LOG.ERR. Were one of them counted, the check would report a problem.
TEST_F(DirMacTest, ChangesOutsideTheFileSetKeepTheMac) {
    WriteFile(drives.a("be.9"), "another MAC file");
    WriteFile(drives.a("Be.TXT"), "x");
    WriteFile(drives.a("bE"), "y");
    WriteFile(drives.a("LOG.ERR"), "a log of the ballot box");
    EXPECT_EQ(VerifyA(), "");
}

TEST_F(DirMacTest, ChangesInsideTheFileSetGiveProblemCrc) {
    const std::string crc = OnDisk("dirmacproblem CRC.\n");
    for (const char* name : {"MACHVOTC.TBL", "FLOPPY.BE", "1.DSK", "URNE.TBL", "MSG_3"}) {
        SCOPED_TRACE(name);
        const std::string before = ReadFile(drives.a(name));
        std::string changed = before.empty() ? "x" : before;
        changed[changed.size() / 2] ^= 0x20;
        WriteFile(drives.a(name), changed);
        EXPECT_EQ(VerifyA(), crc);
        WriteFile(drives.a(name), before);
        EXPECT_EQ(VerifyA(), "");
    }
    WriteFile(drives.a("EXTRA.TXT"), "");  // an empty file adds no piece
    EXPECT_EQ(VerifyA(), "");
    WriteFile(drives.a("EXTRA.TXT"), "one byte more");
    EXPECT_EQ(VerifyA(), crc);
    std::remove(drives.a("EXTRA.TXT").c_str());

    // A MAC byte of be.2 changed.
    std::string be2 = ReadFile(drives.a("BE.2"));
    be2[40] = be2[40] == '0' ? '1' : '0';
    WriteFile(drives.a("BE.2"), be2);
    EXPECT_EQ(VerifyA(), crc);
}

TEST_F(DirMacTest, AccessCodes) {
    // Wrong check digits: refused at once, the code never written.
    const std::string refused = VerifyA("1234567800");
    EXPECT_EQ(refused, OnDisk("dirmacinvalid access code.\n"));
    EXPECT_EQ(VerifyA("12345"), OnDisk("dirmacinvalid access code.\n"));
    // Another well-formed code unwraps wrong keys.
    char other[11];
    extendPassword(other, "87654321");
    EXPECT_EQ(VerifyA(other), OnDisk("dirmacproblem CRC.\n"));
}

TEST_F(DirMacTest, WriteThenVerify) {
    // be.<n> is appended to the output argument as it stands.
    const std::string data = drives.a();
    // This form ends in a slash, so the appended name lands inside the directory, as be.2 on the
    // diskette.
    const std::string out = drives.a("");
    ASSERT_EQ(out.back(), '/');
    // With the generated MAC file gone, the file read back below must come from this run.
    std::remove(drives.a("BE.2").c_str());
    EXPECT_EQ(Dirmac("w", "2", data, out, drives.c("KEYS")), 0);
    EXPECT_FALSE(FileExists(drives.a("LOG.ERR")));
    const std::string written = ReadFile(drives.a("be.2"));
    // 16 bytes of IV and 8 bytes of MAC, two hex digits each.
    EXPECT_EQ(written.size(), 48u);
    // Over an election diskette it is the diskette's be.2 itself.
    std::string be2;
    std::string error;
    ASSERT_TRUE(mkelection::DirectoryMac(drives.a(), keys.macKey, keys.macIv, be2, error));
    EXPECT_EQ(written, be2);

    EXPECT_EQ(Dirmac("r", "2", data, out, drives.c("KEYS")), 0);
    EXPECT_FALSE(FileExists(drives.a("LOG.ERR")));
}

TEST_F(DirMacTest, MacFileNames) {
    // In write mode the files are read from the output directory, and be.<n> is appended to
    // the output argument as it stands: "c:" gives c:be.3, "c:\work" gives c:\workbe.3.
    const auto expected = testsupport::FileSetMac({"table"}, keys.macKey.data());
    const std::string text =
        testsupport::KeyText(keys.macIv) + testsupport::Hex(expected.data(), 8);
    WriteFile(drives.c("TABLE.URN"), "table");
    // Set "31" gives be.3, so just the first character of the argument names the file.
    EXPECT_EQ(Dirmac("W", "31", "c:", "c:", drives.c("KEYS")), 0);
    EXPECT_EQ(ReadFile(drives.c("be.3")), text);

    std::filesystem::create_directories(drives.c("work"));
    WriteFile(drives.c("work/TABLE.URN"), "table");
    EXPECT_EQ(Dirmac("W", "3", "c:\\work", "c:\\work", drives.c("KEYS")), 0);
    EXPECT_EQ(ReadFile(drives.c("workbe.3")), text);
    EXPECT_FALSE(FileExists(drives.c("work/LOG.ERR")));
    EXPECT_FALSE(FileExists(drives.c("work/be.3")));
}

TEST_F(DirMacTest, MissingFiles) {
    const std::string keys = drives.c("KEYS");
    std::filesystem::create_directories(drives.c("EMPTY"));
    struct Case {
        const char* what;
        std::string mode, data, keyDir, log;
    };
    // EMPTY lacks both key files, yet write mode names ivmac.be: the IV is read before the key
    // block. The last two cases have their keys in place and so get as far as the data directory.
    const std::vector<Case> cases = {
        {"no key block", "r", "a:", drives.c("EMPTY"), "dirmacerror opening Floppy.be"},
        {"no IV file", "w", "a:", drives.c("EMPTY"),
         "dirmacerror opening " + drives.c("EMPTY") + "\\ivmac.be"},
        {"no MAC file", "r", drives.c("EMPTY"), keys,
         "dirmacerror opening " + drives.c("EMPTY") + "\\be.2"},
        {"no file", "w", drives.c("EMPTY"), keys, OnDisk("dirmacAucun fichier \x85 traiter\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Dirmac(c.mode, "2", c.data, "c:", c.keyDir), 0);
        EXPECT_EQ(ReadFile(drives.c("LOG.ERR")), c.log);
    }
}

// Up to 3999 pieces the collection fits dirmac's buffer and the MAC is the plain file-set
// MAC; from 4000 on the fold changes it.
TEST_F(DirMacTest, FoldPast3999Pieces) {
    std::filesystem::create_directories(drives.c("BIG"));
    for (int pieces : {3999, 4000, 4100}) {
        SCOPED_TRACE(pieces);
        // 100 bytes less than full leave the last piece at 924 bytes, which still counts: 3999 *
        // 1024 - 100 bytes are 3999 pieces.
        std::string content(static_cast<std::size_t>(pieces) * 1024 - 100, '\0');
        for (std::size_t i = 0; i < content.size(); ++i) {
            // Without i / 1024 the pattern would repeat every 256 bytes and all full pieces would
            // be equal, so a mix-up of pieces could go unseen.
            content[i] = static_cast<char>(i / 1024 + i);
        }
        WriteFile(drives.c("BIG/DATA.BIN"), content);
        EXPECT_EQ(Dirmac("w", "1", drives.c("BIG"), drives.c("BIG/"), drives.c("KEYS")), 0);
        const std::string be1 = ReadFile(drives.c("BIG/be.1"));
        const auto folded = testsupport::FileSetMac({content}, keys.macKey.data(), true);
        const auto plain = testsupport::FileSetMac({content}, keys.macKey.data(), false);
        // The first 32 characters are the IV; the MAC starts after them.
        EXPECT_EQ(be1.substr(32), testsupport::Hex(folded.data(), 8));
        EXPECT_EQ(folded == plain, pieces <= 3999);
        // Reading has to fold in the same way as writing, or the large sets would fail their own
        // check.
        EXPECT_EQ(Dirmac("r", "1", drives.c("BIG"), "c:", drives.c("KEYS")), 0);
        EXPECT_FALSE(FileExists(drives.c("LOG.ERR")));
    }
}

TEST_F(DirMacTest, FullDiskIsAFailure) {
    {
        testsupport::FullDisk full(40);  // the log fits, the 48 characters of be.2 do not
        EXPECT_EQ(Dirmac("w", "2", "a:", "a:\\", drives.c("KEYS")), 0);
    }
    EXPECT_EQ(ReadFile(drives.a("LOG.ERR")), "dirmacerror writing mac.be");
    // Neither the cut-off new file nor the diskette's earlier BE.2 is left after the failure.
    EXPECT_FALSE(FileExists(drives.a("BE.2")));
}

// The counting station looks for LOG.ERR: a failure that cannot be logged there must not
// pass for success.
TEST_F(DirMacTest, AFailureLogErrCannotTakeGoesToStandardErrorWithExitCode1) {
    std::filesystem::create_directories(drives.c("BLOCKED/LOG.ERR"));  // the log's name is taken
    const std::string table = ReadFile(drives.a("URNE.TBL"));
    std::string tampered = table;
    tampered[tampered.size() / 2] ^= 0x20;
    struct Case {
        const char* name;
        const char* mode;
        std::string output;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"verify, no output directory", "r", "c:\\NONE", "problem CRC."},
        {"verify, LOG.ERR cannot be made", "r", "c:\\BLOCKED", "problem CRC."},
        {"write, no output directory", "w", "c:\\NONE\\", "Erreur d'ouverture du fichier c:\\NONE"},
    };
    WriteFile(drives.a("URNE.TBL"), tampered);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Dirmac(c.mode, "2", "a:", c.output, "c:\\KEYS"), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_FALSE(FileExists(drives.c("NONE")));
    }
    // Where LOG.ERR can be written, the failure keeps its line and exit code 0.
    EXPECT_EQ(VerifyA(), OnDisk("dirmacproblem CRC.\n"));
    // A run that succeeds needs no log.
    WriteFile(drives.a("URNE.TBL"), table);
    EXPECT_EQ(Dirmac("r", "2", "a:", "c:\\NONE", "a:"), 0);
}

TEST_F(DirMacTest, TooFewArguments) {
    // Without an output directory there is no LOG.ERR to tell the failure.
    EXPECT_EQ(RunTool(dirmac, {"dirmac"}), 1);
    EXPECT_EQ(RunTool(dirmac, {"dirmac", "r", "2", election.accessCode, "a:"}), 1);
    EXPECT_EQ(RunTool(dirmac, {"dirmac", "r", "2", election.accessCode, "a:", "c:"}), 0);
    EXPECT_EQ(ReadFile(drives.c("LOG.ERR")), OnDisk("dirmacmissing arguments.\n"));
}

TEST_F(DirMacTest, FilesThatAreOnlyReadMayBeReadOnly) {
    // Holds one lock for each file until the test ends, so the whole diskette is unwritable while
    // VerifyA runs; the log goes to C:.
    std::vector<std::unique_ptr<testsupport::Unwritable>> locks;
    for (const auto& entry : std::filesystem::directory_iterator(drives.a())) {
        locks.push_back(std::make_unique<testsupport::Unwritable>(entry.path().string()));
        if (!locks.back()->ok()) {
            GTEST_SKIP() << "files cannot be made unwritable here";
        }
    }
    EXPECT_EQ(VerifyA(), "");
}

}  // namespace
