#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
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

// A result diskette in A: as the ballot box writes it: the enciphered TABLE.URN and be.3,
// over an election diskette; the output directory c:\OUT.
class TableOpenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(mkelection::WriteDiskette(election, keys, 1, drives.a(), error)) << error;
        std::filesystem::create_directories(drives.c("OUT"));
        WriteResultDiskette(
            mkelection::ResultTable(election, mkelection::SampleCounts(election, 5)));
    }
    // Enciphers with the ballot box's own routine, which reads C: and writes to A:. Its keys and
    // IV are globals, so they must be set before the call; setting them each time keeps a second
    // call in one test from depending on what the first left behind.
    void WriteResultDiskette(const std::string& plain) {
        plain_ = plain;
        WriteFile(drives.c("TABLE.URN"), plain);
        std::memcpy(decryptedMacKey, keys.macKey.data(), 16);
        std::memcpy(decryptedEncKey, keys.dataKey.data(), 16);
        std::memcpy(iv, keys.macIv.data(), 16);
        std::memcpy(ivtmp, keys.macIv.data(), 16);
        ASSERT_EQ(Crc_Rijndael("W", "3", "c:", "a:"), 1);
    }
    // An empty key text is replaced by the right key, so a test that wants a refusal has to pass
    // some other text.
    int Open(const std::string& source = "a:", const std::string& out = "c:\\OUT",
             std::string macKey = "", std::string dataKey = "") {
        return RunTool(tableopen, {"tableopen", source, out,
                                   macKey.empty() ? testsupport::KeyText(keys.macKey) : macKey,
                                   dataKey.empty() ? testsupport::KeyText(keys.dataKey) : dataKey});
    }
    std::string Log() {
        return FileExists(drives.c("OUT/LOG.ERR")) ? ReadFile(drives.c("OUT/LOG.ERR")) : "";
    }

    testsupport::ScratchDrives drives;
    mkelection::Election election = testsupport::TestElection();
    mkelection::KeyMaterial keys = testsupport::TestKeys(election);
    std::string plain_;
};

TEST_F(TableOpenTest, DeciphersTheResultTable) {
    WriteFile(drives.c("OUT/LOG.ERR"), "left by an earlier run");
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(ReadFile(drives.c("OUT/TABLE.URN")), plain_);
    // Host paths work as well.
    EXPECT_EQ(Open(drives.a(), drives.c("OUT")), 0);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(ReadFile(drives.c("OUT/TABLE.URN")), plain_);
}

// The table is enciphered under be.3's IV with bytes 0, 2, 4 and 6 replaced by Minicodage:
// those bytes of be.3 play no part; any other IV byte changes the same byte of the table.
TEST_F(TableOpenTest, IvBytesOfBe3) {
    const std::string be3 = ReadFile(drives.a("be.3"));
    auto withIvByte = [&](int index, char digit) {
        std::string changed = be3;
        // Each IV byte takes two hex digits, and this changes the second: byte 15 is character 31,
        // the last before the MAC. If the digit is already the wanted one it becomes 0, so the
        // text differs in each case.
        changed[2 * index + 1] = changed[2 * index + 1] == digit ? '0' : digit;
        WriteFile(drives.a("be.3"), changed);
        EXPECT_EQ(Open(), 0);
        // The log stays empty although be.3 was changed: the MAC check does not cover its IV
        // digits.
        EXPECT_EQ(Log(), "");
        return ReadFile(drives.c("OUT/TABLE.URN"));
    };
    for (int index : {0, 2, 4, 6}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(withIvByte(index, 'F'), plain_);
    }
    for (int index : {1, 7, 15}) {
        SCOPED_TRACE(index);
        const std::string out = withIvByte(index, 'F');
        ASSERT_EQ(out.size(), plain_.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            // In CBC mode the IV is XORed into the first plain block alone, so a changed IV byte
            // shows at the same index and nowhere else.
            EXPECT_EQ(out[i] != plain_[i], static_cast<int>(i) == index) << i;
        }
    }
}

TEST_F(TableOpenTest, ChangedBytesGiveProblemCrc) {
    const std::string table = ReadFile(drives.a("TABLE.URN"));
    const std::string be3 = ReadFile(drives.a("be.3"));
    struct Case {
        const char* file;
        std::size_t at;
    };
    // The table is hit at its first, middle and last byte. In be.3 the positions 32 and 47 are the
    // first and last of the 16 MAC digits, behind the 32 digits of IV.
    const std::vector<Case> cases = {{"TABLE.URN", 0},
                                     {"TABLE.URN", table.size() / 2},
                                     {"TABLE.URN", table.size() - 1},
                                     {"be.3", 32},
                                     {"be.3", 47}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.at));
        std::string changed = c.file == std::string("be.3") ? be3 : table;
        // A changed MAC character stays a hex digit, A or B, so the value is wrong but the form is
        // right; in the table one bit is flipped.
        changed[c.at] = c.file == std::string("be.3") ? (changed[c.at] == 'A' ? 'B' : 'A')
                                                      : static_cast<char>(changed[c.at] ^ 1);
        WriteFile(drives.a(c.file), changed);
        // Cleared before the run, so that a table found afterwards could come from this run alone.
        std::remove(drives.c("OUT/TABLE.URN").c_str());
        EXPECT_EQ(Open(), 0);
        EXPECT_EQ(Log(), OnDisk("problem CRC.\n"));
        EXPECT_FALSE(FileExists(drives.c("OUT/TABLE.URN")));
        WriteFile(drives.a("TABLE.URN"), table);
        WriteFile(drives.a("be.3"), be3);
    }
    // A wrong MAC key is found the same way.
    EXPECT_EQ(Open("a:", "c:\\OUT", std::string(32, '7')), 0);
    EXPECT_EQ(Log(), OnDisk("problem CRC.\n"));
}

// A wrong data key is found after the MAC check; the enciphered table stays, even when it
// is deciphered into its own directory.
TEST_F(TableOpenTest, WrongDataKeyKeepsTheEncipheredTable) {
    const std::string enciphered = ReadFile(drives.a("TABLE.URN"));
    // Source and output are the same directory here, so the plain table would take the name of the
    // enciphered one. A failed decipherment must not have touched that file.
    EXPECT_EQ(Open("a:", "a:", "", std::string(32, '7')), 0);
    EXPECT_EQ(ReadFile(drives.a("LOG.ERR")),
              OnDisk("Erreur de decryptage du fichier a:\\TABLE.URN\n"));
    EXPECT_EQ(ReadFile(drives.a("TABLE.URN")), enciphered);

    // With the right key the same run replaces it by the plain table.
    EXPECT_EQ(Open("a:", "a:"), 0);
    EXPECT_FALSE(FileExists(drives.a("LOG.ERR")));
    EXPECT_EQ(ReadFile(drives.a("TABLE.URN")), plain_);
}

// Whatever fails, the output directory holds no result table from an earlier run beside
// LOG.ERR, where the counting station could take it for this diskette's: none at all, or the
// empty table a failed deciphering leaves.
TEST_F(TableOpenTest, AFailureLeavesNoTableFromBefore) {
    const std::string table = ReadFile(drives.a("TABLE.URN"));
    const std::string be3 = ReadFile(drives.a("be.3"));
    const std::string stale =
        mkelection::ResultTable(election, mkelection::SampleCounts(election, 9));
    ASSERT_NE(stale, plain_);
    // A table cut to 40 bytes, with the be.3 of what is left: its MAC passes.
    const std::string cut = table.substr(0, 40);
    const std::string cutBe3 =
        be3.substr(0, 32) +
        testsupport::Hex(testsupport::FileSetMac({cut}, keys.macKey.data()).data(), 8);
    std::string tampered = table;
    tampered[5] ^= 1;
    const std::string wrongKey(32, '7');
    struct Case {
        const char* what;
        std::string table;  // the enciphered table on the diskette; "-" for none
        std::string be3;    // "-" for none
        std::string macKey, dataKey;
        std::string log;
        bool emptyTable;  // an empty output table is left, else none
    };
    const std::vector<Case> cases = {
        {"wrong MAC key", table, be3, wrongKey, "", OnDisk("problem CRC.\n"), false},
        {"wrong data key", table, be3, "", wrongKey,
         OnDisk("Erreur de decryptage du fichier c:\\OUT\\TABLE.URN\n"), true},
        {"changed table", tampered, be3, "", "", OnDisk("problem CRC.\n"), false},
        {"be.3 of another table", table, cutBe3, "", "", OnDisk("problem CRC.\n"), false},
        {"empty be.3", table, "", "", "", OnDisk("problem CRC.\n"), false},
        {"no be.3", table, "-", "", "", "error opening a:\\be.3", false},
        {"no table", "-", be3, "", "", OnDisk("Erreur d'ouverture du fichier a:\\TABLE.URN -Mac\n"),
         false},
        {"table cut short", cut, cutBe3, "", "",
         OnDisk("Erreur de decryptage du fichier c:\\OUT\\TABLE.URN\n"), true},
        {"data key of 31 digits", table, be3, "", wrongKey.substr(1), OnDisk("invalid data key.\n"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, bytes] : {std::pair{"TABLE.URN", c.table}, {"be.3", c.be3}}) {
            if (bytes == "-") {
                std::remove(drives.a(name).c_str());
            } else {
                WriteFile(drives.a(name), bytes);
            }
        }
        WriteFile(drives.c("OUT/TABLE.URN"), stale);
        EXPECT_EQ(Open("a:", "c:\\OUT", c.macKey, c.dataKey), 0);
        EXPECT_EQ(Log(), c.log);
        if (c.emptyTable) {
            EXPECT_EQ(ReadFile(drives.c("OUT/TABLE.URN")), "");
        } else {
            EXPECT_FALSE(FileExists(drives.c("OUT/TABLE.URN")));
        }
        EXPECT_FALSE(FileExists(drives.c("OUT/TABLE.TMP")));
    }
    // Put right, the next run gives this diskette's table.
    WriteFile(drives.a("TABLE.URN"), table);
    WriteFile(drives.a("be.3"), be3);
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(ReadFile(drives.c("OUT/TABLE.URN")), plain_);
}

// A plain table that cannot be written whole (a full disk) never costs the enciphered table
// it would replace in its own directory.
TEST_F(TableOpenTest, AFailedWriteKeepsTheEncipheredTable) {
    const std::string enciphered = ReadFile(drives.a("TABLE.URN"));
    ASSERT_GT(plain_.size(), 64u);
    {
        testsupport::FullDisk full(64);
        EXPECT_EQ(Open("a:", "a:"), 0);
    }
    EXPECT_EQ(ReadFile(drives.a("LOG.ERR")), OnDisk("Erreur d'\x82"
                                                    "criture du fichier a:\\TABLE.URN\n"));
    EXPECT_EQ(ReadFile(drives.a("TABLE.URN")), enciphered);
    EXPECT_FALSE(FileExists(drives.a("TABLE.TMP")));
}

TEST_F(TableOpenTest, KeyTextsThatAreNotKeysAreRefused) {
    const std::string good = testsupport::KeyText(keys.macKey);
    struct Case {
        std::string macKey, dataKey, log;
    };
    // MAC keys of 31 and 33 digits and one of the right length with a Z, then a data key of 10
    // digits. An empty field lets Open() put in the right key.
    const std::vector<Case> cases = {
        {good.substr(1), "", "invalid MAC key.\n"},
        {good + "0", "", "invalid MAC key.\n"},
        {"Z" + good.substr(1), "", "invalid MAC key.\n"},
        {"", "0123456789", "invalid data key.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macKey + " " + c.dataKey);
        EXPECT_EQ(Open("a:", "c:\\OUT", c.macKey, c.dataKey), 0);
        EXPECT_EQ(Log(), OnDisk(c.log));
        EXPECT_FALSE(FileExists(drives.c("OUT/TABLE.URN")));
    }
}

TEST_F(TableOpenTest, MissingFiles) {
    std::remove(drives.a("be.3").c_str());
    // The bad MAC key is not mentioned because the missing be.3 ends the run before the key is
    // looked at.
    EXPECT_EQ(Open("a:", "c:\\OUT", "not a key"), 0);  // be.3 is looked for first
    EXPECT_EQ(Log(), "error opening a:\\be.3");
    // An empty be.3 is enough to get past the first check; the missing table is reported before
    // the content of be.3 matters.
    WriteFile(drives.a("be.3"), "");
    std::remove(drives.a("TABLE.URN").c_str());
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Log(), OnDisk("Erreur d'ouverture du fichier a:\\TABLE.URN -Mac\n"));
}

// The ballot box never writes a table this long, but one is deciphered whole.
TEST_F(TableOpenTest, TableLongerThan24000Bytes) {
    std::string big = plain_;
    // Each round adds 32 characters, eight fields of four, so the table ends at 30000 bytes or a
    // little more.
    while (big.size() < 30000) {
        big += "   1   2   3   4   5   6   7   8";
    }
    WriteResultDiskette(big);
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(ReadFile(drives.c("OUT/TABLE.URN")), big);
}

// The counting station looks for LOG.ERR: a failure that cannot be logged there must not
// pass for success.
TEST_F(TableOpenTest, AFailureLogErrCannotTakeGoesToStandardErrorWithExitCode1) {
    std::filesystem::create_directories(drives.c("BLOCKED/LOG.ERR"));  // the log's name is taken
    std::string table = ReadFile(drives.a("TABLE.URN"));
    const std::string good = table;
    table[table.size() / 2] ^= 1;
    struct Case {
        const char* name;
        std::string table;
        std::string output;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"tampered table, no output directory", table, "c:\\NONE", "problem CRC."},
        {"tampered table, LOG.ERR cannot be made", table, "c:\\BLOCKED", "problem CRC."},
        {"good table, no output directory", good, "c:\\NONE",
         "Erreur d'ouverture du fichier c:\\NONE\\TABLE.URN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(drives.a("TABLE.URN"), c.table);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Open("a:", c.output), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_FALSE(FileExists(drives.c("NONE")));
    }
    // Where LOG.ERR can be written, the failure keeps its line and exit code 0.
    WriteFile(drives.a("TABLE.URN"), table);
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Log(), OnDisk("problem CRC.\n"));
}

TEST_F(TableOpenTest, TooFewArguments) {
    // Without an output directory there is no LOG.ERR to tell the failure.
    EXPECT_EQ(RunTool(tableopen, {"tableopen"}), 1);
    EXPECT_EQ(RunTool(tableopen, {"tableopen", "a:"}), 1);
    EXPECT_EQ(RunTool(tableopen, {"tableopen", "a:", "c:\\OUT", "00"}), 0);
    EXPECT_EQ(Log(), OnDisk("missing arguments.\n"));
    EXPECT_EQ(RunTool(tableopen, {"tableopen", "a:", "c:\\NONE", "00"}), 1);
}

TEST_F(TableOpenTest, FilesThatAreOnlyReadMayBeReadOnly) {
    // Locks the two files the tool reads; its output goes to C:, so a run that opens them just for
    // reading must succeed.
    testsupport::Unwritable table(drives.a("TABLE.URN"));
    testsupport::Unwritable be3(drives.a("be.3"));
    if (!table.ok() || !be3.ok()) {
        GTEST_SKIP() << "files cannot be made unwritable here";
    }
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(ReadFile(drives.c("OUT/TABLE.URN")), plain_);
}

}  // namespace
