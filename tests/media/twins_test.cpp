// A second file whose name differs only in case from one of a MAC's files: DOS never holds
// two files of one name, so every tool that checks a MAC refuses the medium instead of
// checking one of them and reading the other.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "URNBE.h"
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

// An election diskette in A:, its key block in c:\KEYS; a result diskette (TABLE.URN
// enciphered, be.3) in c:\RES, the output directory c:\OUT; a file with its MAC file in c:\F.
class TwinNames : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(mkelection::WriteDiskette(election, keys, 1, drives.a(), error)) << error;
        std::filesystem::create_directories(drives.c("KEYS"));
        std::filesystem::create_directories(drives.c("OUT"));
        std::filesystem::create_directories(drives.c("RES"));
        std::filesystem::create_directories(drives.c("F"));
        WriteFile(drives.c("KEYS/Floppy.be"), mkelection::FloppyBe(election, keys));
        WriteFile(drives.c("TABLE.URN"),
                  mkelection::ResultTable(election, mkelection::SampleCounts(election, 5)));
        std::memcpy(decryptedMacKey, keys.macKey.data(), 16);
        std::memcpy(decryptedEncKey, keys.dataKey.data(), 16);
        std::memcpy(iv, keys.macIv.data(), 16);
        std::memcpy(ivtmp, keys.macIv.data(), 16);
        ASSERT_EQ(Crc_Rijndael("W", "3", "c:", "c:\\RES"), 1);
        WriteFile(drives.c("F/URNE.TBL"), ReadFile(drives.a("URNE.TBL")));
        ASSERT_EQ(FileMac("w"), 1);
    }
    int Dirmac() {
        return RunTool(dirmac, {"dirmac", "r", "2", election.accessCode, "a:", "c:", "a:"});
    }
    int TableOpen() {
        return RunTool(tableopen,
                       {"tableopen", "c:\\RES", "c:\\OUT", testsupport::KeyText(keys.macKey),
                        testsupport::KeyText(keys.dataKey)});
    }
    int FileMac(const char* mode) {
        return RunTool(
            filemac, {"filemac", drives.c("F/URNE.TBL"), mode, testsupport::KeyText(keys.macKey)});
    }
    static std::string LogOf(const std::string& path) {
        return FileExists(path) ? ReadFile(path) : "";
    }

    testsupport::ScratchDrives drives;
    mkelection::Election election = testsupport::TestElection();
    mkelection::KeyMaterial keys = testsupport::TestKeys(election);
};

TEST_F(TwinNames, EveryToolThatChecksAMacRefusesTheDiskette) {
    struct Case {
        const char* what;
        std::string dir;       // where the file is
        const char* original;  // a file of the set
        const char* twin;      // its second host entry, a changed copy
        std::function<int()> run;
        std::string log;  // the log file and what it holds afterwards
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"dirmac, a table", drives.a(), "URNE.TBL", "urne.tbl", [&] { return Dirmac(); },
         drives.c("LOG.ERR"), OnDisk("dirmacAucun fichier \x85 traiter\n")},
        {"dirmac, its MAC file", drives.a(), "BE.2", "be.2", [&] { return Dirmac(); },
         drives.c("LOG.ERR"), "dirmacerror opening a:\\be.2"},
        {"tableopen, the table", drives.c("RES/"), "TABLE.URN", "table.urn",
         [&] { return TableOpen(); }, drives.c("OUT/LOG.ERR"),
         OnDisk("Erreur d'ouverture du fichier c:\\RES\\TABLE.URN -Mac\n")},
        {"tableopen, its MAC file", drives.c("RES/"), "be.3", "BE.3", [&] { return TableOpen(); },
         drives.c("OUT/LOG.ERR"), "error opening c:\\RES\\be.3"},
        {"filemac", drives.c("F/"), "URNE.TBL", "urne.tbl", [&] { return FileMac("r"); },
         drives.c("F/URNE.err"),
         OnDisk("Erreur d'ouverture du fichier " + drives.c("F/URNE.TBL") + "\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the twin the check passes.
        std::remove(c.log.c_str());
        c.run();
        EXPECT_EQ(LogOf(c.log), "");
        std::string changed = ReadFile(c.dir + c.original);
        ASSERT_FALSE(changed.empty());
        changed[changed.size() / 2] ^= 0x01;
        WriteFile(c.dir + c.twin, changed);
        testing::internal::CaptureStderr();
        c.run();
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(LogOf(c.log), c.expected);
        EXPECT_NE(told.find(std::string("two files of one DOS name (") +
                            (std::strcmp(c.original, c.twin) < 0 ? c.original : c.twin)),
                  std::string::npos)
            << told;
        std::remove((c.dir + c.twin).c_str());
    }
}

}  // namespace
