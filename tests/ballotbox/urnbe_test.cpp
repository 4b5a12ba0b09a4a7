/*
 * Checks election diskettes and writes result diskettes through Crc_Rijndael, with scratch
 * directories standing for drives A: and C:. The keys and IVs are globals of the code under test,
 * so a test that checks or enciphers first calls the fixture's Diskette, which writes a generated
 * diskette and unlocks them. Mode "r" lists the files, copies the election table to C: and
 * compares their MAC with be.2; mode "W" enciphers the result table from C: onto A: and writes
 * be.3. Both return 1 or -1, and errors on files go to LOG.ERR on A:. Expected bytes are worked
 * out with OpenSSL and the test helpers.
 */
#include "URNBE.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crypto.h"
#include "diskette.h"
#include "mediasupport.h"
#include "scratch.h"
#include "testelection.h"

namespace {

using testsupport::FileExists;
using testsupport::OnDisk;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Elections of several shapes; the sample shipped with the repository among them.
std::vector<std::string> Descriptions() {
    std::ifstream in(std::string(URNE_SOURCE_DIR) + "/samples/election.txt");
    std::ostringstream sample;
    sample << in.rdbuf();
    // The two elections written out here are a minimal one, with one candidate on one list, and
    // one of three ballots, two of them of the same type.
    return {
        testsupport::kTestElection,
        sample.str(),
        "date: 1.2.1999\naccess-code: 11111111\nlanguage: de\nballot: 7\nlist: A\n"
        "effective: ONE\n",
        "date: 31.12.2030\naccess-code: 87654321\nlanguage: fr\nballot: 2\nlist: A\n"
        "effective: X\nsubstitute: Y\nballot: 7\nlist: B\neffective: Z\nballot: 7\nlist: C\n"
        "effective: W\n",
    };
}

class UrnbeTest : public ::testing::Test {
  protected:
    // Writes diskette `number` into A: and unlocks its keys as the ballot box does at
    // opening: the password key from the access code, Floppy.be unwrapped, the IV of be.2.
    void Diskette(const mkelection::Election& e, int number) {
        // A file left from an earlier diskette would enter the file set and change the MAC; an old
        // LOG.ERR would spoil the log comparisons.
        std::filesystem::remove_all(drives.a());
        std::string error;
        ASSERT_TRUE(mkelection::WriteDiskette(e, keys_ = testsupport::TestKeys(e), number,
                                              drives.a(), error))
            << error;
        unsigned char passwordKey[16];
        ASSERT_EQ(computeKeyFromPassword(passwordKey, e.accessCode.c_str()), 0);
        const std::string block = ReadFile(drives.a("FLOPPY.BE"));
        ASSERT_EQ(decryptKeys(decryptedMacKey, decryptedEncKey,
                              reinterpret_cast<const BYTE*>(block.data()), passwordKey),
                  0);
        // Rfile has to come before MacFileBytes, which gives the bytes it read. The file holds
        // hexadecimal text, 32 digits of IV and 16 of MAC, so the first 16 bytes are the IV.
        ASSERT_EQ(Rfile("a:\\be.2"), 1);
        std::memcpy(iv, urnbe::MacFileBytes(), 16);
        std::memcpy(ivtmp, urnbe::MacFileBytes(), 16);
    }
    int CheckA() { return Crc_Rijndael("r", "2", "a:", "a:"); }
    std::string Log() {
        // A missing log reads as empty, so comparing with "" means that nothing was logged.
        return FileExists(drives.a("LOG.ERR")) ? ReadFile(drives.a("LOG.ERR")) : "";
    }

    testsupport::ScratchDrives drives;
    mkelection::KeyMaterial keys_;
};

TEST_F(UrnbeTest, VerifiesEveryDisketteTheGeneratorWrites) {
    for (const std::string& text : Descriptions()) {
        const mkelection::Election e = testsupport::TestElection(text.c_str());
        for (int number : mkelection::DisketteNumbers(e)) {
            SCOPED_TRACE(mkelection::Identifier(e) + " diskette " + std::to_string(number));
            Diskette(e, number);
            EXPECT_EQ(std::memcmp(decryptedMacKey, keys_.macKey.data(), 16), 0);
            // Without this, a table copied by the check of the previous diskette could pass for
            // the copy made by this one.
            std::remove(drives.c("urne.tbl").c_str());
            EXPECT_EQ(CheckA(), 1);
            EXPECT_EQ(Log(), "");
            EXPECT_EQ(ReadFile(drives.c("urne.tbl")), ReadFile(drives.a("URNE.TBL")));
        }
    }
}

TEST_F(UrnbeTest, FileSetOfAnElectionDiskette) {
    Diskette(testsupport::TestElection(), 2);
    // Names the ballot box keeps beside the election's files, and MAC files: outside.
    for (const char* name : {"TABLE.URN", "FE_DSK.BK", "FE_DSK", "FE_DSK.CRP", "LOG.ERR",
                             "CTRLVOTE", "be.3", "Be.X", "BEE"}) {
        // BEE is left out although it has no dot: no name beginning with BE, in either case, is in
        // the expected set. LOG.ERR has to stay out too, since the box itself writes it to A: and
        // the next check would otherwise fail.
        WriteFile(drives.a(name), std::string("content of ") + name);
    }
    // Names sorted by byte value: '1' < 'B' < '_'.
    for (const char* name : {"A_", "AB", "A1"}) {
        // The MAC covers contents and not names, so these empty files join the set and the check
        // against the unchanged be.2 still succeeds.
        WriteFile(drives.a(name), "");
    }
    EXPECT_EQ(CheckA(), 1);
    const std::vector<std::string> expected = {
        "2.DSK",        "A1",           "AB",           "A_",       "FLOPPY.BE", "MACHVOTC.TBL",
        "MACHVOTL.TBL", "MACHVOTS.IND", "MACHVOTS.TBL", "MESSAGEA", "MESSAGEF",  "MESSAGEN",
        "MSG_1",        "MSG_2",        "MSG_3",        "URNE.IND", "URNE.TBL"};
    EXPECT_EQ(urnbe::FileSet(), expected);

    // The MAC follows that order.
    std::vector<std::string> contents;
    for (const std::string& name : expected) {
        contents.push_back(ReadFile(drives.a(name)));
    }
    const auto mac = testsupport::FileSetMac(contents, decryptedMacKey);
    EXPECT_EQ(std::memcmp(macResult, mac.data(), 8), 0);
    // These are MACHVOTC.TBL and MACHVOTL.TBL; swapping two empty files would leave the MAC as it
    // was.
    std::swap(contents[5], contents[6]);
    EXPECT_NE(testsupport::FileSetMac(contents, decryptedMacKey), mac);

    // A name that is only close to a kept one is covered.
    WriteFile(drives.a("TABLE.UR"), "x");
    EXPECT_EQ(CheckA(), -1);
}

TEST_F(UrnbeTest, ChangedDisketteFailsTheCheck) {
    Diskette(testsupport::TestElection(), 1);
    for (const char* name : {"URNE.TBL", "MACHVOTC.TBL", "MESSAGEN", "FLOPPY.BE", "1.DSK"}) {
        SCOPED_TRACE(name);
        const std::string before = ReadFile(drives.a(name));
        // An empty file gains a byte and any other loses its first, so the content changes in both
        // cases.
        WriteFile(drives.a(name), before.empty() ? "x" : before.substr(1));
        EXPECT_EQ(CheckA(), -1);
        WriteFile(drives.a(name), before);
        // Success after restoring shows that the failure came from this file alone and left
        // nothing behind for the next check.
        EXPECT_EQ(CheckA(), 1);
    }
    std::string be2 = ReadFile(drives.a("BE.2"));
    // A be.2 cut after its IV: the MAC of the earlier, whole read does not linger.
    EXPECT_EQ(CheckA(), 1);
    // The first 32 characters are the IV in hexadecimal; the 16 digits of the MAC are cut off.
    WriteFile(drives.a("BE.2"), be2.substr(0, 32));
    EXPECT_EQ(CheckA(), -1);
    // The digits are compared as text, so the same MAC in lower case is refused. This needs at
    // least one letter among the MAC's digits.
    std::transform(be2.begin(), be2.end(), be2.begin(), ::tolower);
    WriteFile(drives.a("BE.2"), be2);
    EXPECT_EQ(CheckA(), -1);
    EXPECT_EQ(Log(), "");
}

TEST_F(UrnbeTest, LogLines) {
    Diskette(testsupport::TestElection(), 1);
    std::remove(drives.a("BE.2").c_str());
    EXPECT_EQ(CheckA(), -1);
    EXPECT_EQ(Log(), OnDisk("Error opening file a:\\be.2 in Rfile.\nFile source URNBE\n"));
    std::remove(drives.a("LOG.ERR").c_str());

    // BE.2 is still missing, yet only MoveTbl logs an error: the table is copied before be.2 is
    // read, and a failed copy ends the check.
    std::remove(drives.a("URNE.TBL").c_str());
    EXPECT_EQ(CheckA(), -1);
    EXPECT_EQ(Log(),
              OnDisk("Error opening file A:urne.tbl in MoveTbl function.\nFile source URNBE\n"));
    std::remove(drives.a("LOG.ERR").c_str());

    EXPECT_EQ(Crc_Rijndael("W", "3", "c:", "a:"), -1);  // no c:\TABLE.URN
    EXPECT_EQ(
        Log(),
        OnDisk("Error opening file c:\\TABLE.URN in Encrypte function.\nFile source URNBE\n"));
    std::remove(drives.a("LOG.ERR").c_str());

    std::filesystem::create_directories(drives.c("EMPTY"));
    EXPECT_EQ(Crc_Rijndael("r", "2", "c:\\EMPTY", "a:"), -1);
    EXPECT_EQ(Log(), OnDisk("Files not found in Remplit function.\nFile source URNBE\n"));
}

// The election table is copied whole, also when it is longer than one 1024-byte read.
TEST_F(UrnbeTest, MoveTblCopiesTheWholeTable) {
    std::string table(3000, 'x');
    // The digits repeat every 10 bytes and 1024 is no multiple of 10, so a piece lost, repeated or
    // misplaced would break the sequence. The 3000 bytes take two full reads and one of 952.
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<char>('0' + i % 10);
    }
    WriteFile(drives.a("urne.tbl"), table);
    WriteFile(drives.c("URNE.TBL"), "an older, longer table of another election ...........");
    EXPECT_EQ(MoveTbl(), 1);
    EXPECT_EQ(ReadFile(drives.c("urne.tbl")), table);
}

std::string OpenSslCbc(const std::string& plain, const unsigned char* key,
                       const unsigned char* iv) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
    // CBC padding adds 1 to 16 bytes, a whole block when the text already ends on a block
    // boundary, so 16 spare bytes are enough.
    std::string out(plain.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

TEST_F(UrnbeTest, ResultDisketteIsTheEncipheredTableAndBe3) {
    const mkelection::Election e = testsupport::TestElection();
    Diskette(e, 1);
    const std::string be2 = ReadFile(drives.a("BE.2"));
    // The table's IV: be.2's with bytes 0, 2, 4 and 6 replaced by Minicodage.
    unsigned char tableIv[16];
    std::memcpy(tableIv, ivtmp, 16);
    for (int i = 0; i < 4; ++i) {
        tableIv[2 * i] = static_cast<unsigned char>(sysconst::Minicodage()[i]);
    }
    const std::string full = mkelection::ResultTable(e, mkelection::SampleCounts(e, 3));
    struct Case {
        std::string plain;
        std::size_t enciphered;
    };
    // Padding is always added: 31 bytes fill two blocks, while 32 bytes need a third and give 48.
    for (const Case& c : {Case{full.substr(0, 31), 32}, Case{full.substr(0, 32), 48},
                          Case{full, 16 * (full.size() / 16 + 1)}}) {
        SCOPED_TRACE(c.plain.size());
        WriteFile(drives.c("TABLE.URN"), c.plain);
        // The expected IV is computed once, before the loops, so each run must start from the same
        // IV and not from where the previous chaining ended.
        for (int diskette = 0; diskette < 2; ++diskette) {  // a second diskette: the same
            ASSERT_EQ(Crc_Rijndael("W", "3", "c:", "a:"), 1);
            const std::string table = ReadFile(drives.a("TABLE.URN"));
            EXPECT_EQ(table.size(), c.enciphered);
            EXPECT_EQ(table, OpenSslCbc(c.plain, keys_.dataKey.data(), tableIv));
            // The MAC is taken over the enciphered table, not the plain one. The IV digits of be.3
            // are those of be.2, without the Minicodage bytes.
            const auto mac = testsupport::FileSetMac({table}, keys_.macKey.data());
            EXPECT_EQ(ReadFile(drives.a("be.3")),
                      be2.substr(0, 32) + testsupport::Hex(mac.data(), 8));
        }
    }
    EXPECT_EQ(Log(), "");
}

std::vector<unsigned char> g_lamps;
void RecordLamp(unsigned char code) {
    g_lamps.push_back(code);
}

TEST_F(UrnbeTest, LampAlternatesWithEveryPiece) {
    Diskette(testsupport::TestElection(), 1);
    std::size_t pieces = 0;
    for (const auto& entry : std::filesystem::directory_iterator(drives.a())) {
        if (entry.path().filename() != "BE.2") {
            // Rounds up to pieces of 1024 bytes: 1025 bytes count as two, an empty file as none.
            // BE.2 is skipped because it is outside the file set.
            pieces += (entry.file_size() + 1023) / 1024;
        }
    }
    g_lamps.clear();
    urnbe::SetLamp(RecordLamp);
    EXPECT_EQ(CheckA(), 1);
    // The lamp function outlives this test, so it is taken out again before other tests run.
    urnbe::SetLamp(nullptr);
    ASSERT_EQ(g_lamps.size(), pieces);
    for (std::size_t i = 0; i < pieces; ++i) {
        // The alternation runs on from one file to the next and does not restart with each file.
        EXPECT_EQ(g_lamps[i], i % 2 == 0 ? 0x28 : 0x30);
    }
}

// A changed copy whose name differs only in case: DOS holds one file of a name, so the
// diskette is refused, and the changed table never reaches c:urne.tbl.
TEST_F(UrnbeTest, ASecondFileOfOneDosNameRefusesTheDiskette) {
    Diskette(testsupport::TestElection(), 1);
    const std::string table = ReadFile(drives.a("URNE.TBL"));
    std::string changed = table;
    // One flipped bit keeps the length, so the two tables differ in content only. Both names can
    // exist side by side only on a case-sensitive file system.
    changed[changed.size() / 2] ^= 0x01;
    WriteFile(drives.a("urne.tbl"), changed);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckA(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("(URNE.TBL, urne.tbl)"),
              std::string::npos);
    // The refusal comes while the files are listed, before MoveTbl runs, which is why C: has no
    // table afterwards.
    EXPECT_EQ(Log(), OnDisk("Files not found in Remplit function.\nFile source URNBE\n"));
    EXPECT_FALSE(FileExists(drives.c("urne.tbl")));
    std::remove(drives.a("LOG.ERR").c_str());
    EXPECT_EQ(MoveTbl(), -1) << "not copied either when asked alone";
    EXPECT_EQ(Log(),
              OnDisk("Error opening file A:urne.tbl in MoveTbl function.\nFile source URNBE\n"));
    std::remove(drives.a("urne.tbl").c_str());
    EXPECT_EQ(CheckA(), 1);
    EXPECT_EQ(ReadFile(drives.c("urne.tbl")), table);
}

}  // namespace
