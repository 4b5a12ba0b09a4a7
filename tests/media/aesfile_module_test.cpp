// The in-process file cipher of the ballot box: its vote-store backup FE_DSK.CRP on drive A:.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto.h"
#include "dosfile.h"
#include "openssl_ref.h"
#include "powercut.h"
#include "scratch.h"
#include "testhex.h"

namespace {

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::ScratchDrives;
using testsupport::WriteFile;

std::string Str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

class BackupModule : public testing::Test {
  protected:
    void SetUp() override {
        const Bytes data = FromHex("22222222222222222222222222222222");
        // A MAC key starting with 00 is an IV like any other.
        const Bytes mac = FromHex("00112233445566778899AABBCCDDEEFF");
        std::memcpy(decryptedEncKey, data.data(), 16);
        std::memcpy(decryptedMacKey, mac.data(), 16);
        image_ = Str(Noise(130048, 42));
        WriteFile(drives_.a("FE_DSK"), image_);
    }

    int Call(const char* mode, const char* file) {
        std::vector<std::string> args = {"aesfile", mode, file};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        return aesfile(static_cast<int>(argv.size()), argv.data());
    }

    std::string Expected(const std::string& plain) const {
        const Bytes key(decryptedEncKey, decryptedEncKey + 16);
        const Bytes iv(decryptedMacKey, decryptedMacKey + 16);
        return Str(Evp(EVP_aes_128_cbc(), true, key, iv, Bytes(plain.begin(), plain.end()), true));
    }

    std::string Log() const {
        return FileExists(drives_.a("LOG.ERR")) ? ReadFile(drives_.a("LOG.ERR")) : "";
    }

    ScratchDrives drives_;
    std::string image_;
};

TEST_F(BackupModule, EnciphersAndRestoresTheImage) {
    ASSERT_EQ(Call("c", "a:fe_dsk"), 1);
    const std::string crp = ReadFile(drives_.a("fe_dsk.crp"));
    EXPECT_EQ(crp.size(), 130064u);
    EXPECT_TRUE(crp == Expected(image_));
    // A second result diskette in the same run gets the same file.
    ASSERT_EQ(Call("C", "a:fe_dsk"), 1);
    EXPECT_TRUE(ReadFile(drives_.a("fe_dsk.crp")) == crp);

    std::filesystem::remove(drives_.a("FE_DSK"));
    ASSERT_EQ(Call("d", "a:fe_dsk.crp"), 1);
    EXPECT_TRUE(ReadFile(drives_.a("fe_dsk")) == image_);
    EXPECT_EQ(Log(), "");
}

TEST_F(BackupModule, OtherModeDoesNothing) {
    EXPECT_EQ(Call("x", "a:fe_dsk"), 1);
    EXPECT_FALSE(FileExists(drives_.a("fe_dsk.crp")));
}

TEST_F(BackupModule, FailuresGoToTheDisketteLog) {
    EXPECT_EQ(Call("c", "a:nothere"), -1);
    EXPECT_EQ(Log(), "Erreur d'ouverture du fichier a:nothere\r\n");

    // Keys of another election fail the padding check of the last chunk.
    WriteFile(drives_.a("FE_DSK.CRP"), Expected(image_));
    decryptedEncKey[0] ^= 1;
    EXPECT_EQ(Call("d", "a:fe_dsk.crp"), -1);
    EXPECT_EQ(Log(),
              "Erreur d'ouverture du fichier a:nothere\r\n"
              "decryption routine returns error code <-8>\r\n");
}

TEST_F(BackupModule, FailedStreamDoesNotSpoilTheNextFile) {
    // 20000 bytes: the first chunk deciphers, the second is no whole number of blocks.
    WriteFile(drives_.a("BAD.CRP"), Str(Noise(20000, 1)));
    EXPECT_EQ(Call("d", "a:bad.crp"), -1);
    WriteFile(drives_.a("FE_DSK.CRP"), Expected(image_));
    std::filesystem::remove(drives_.a("FE_DSK"));
    ASSERT_EQ(Call("d", "a:fe_dsk.crp"), 1);
    EXPECT_TRUE(ReadFile(drives_.a("fe_dsk")) == image_);

    // The same after an enciphering stream that was left open by its caller.
    keyInstance key;
    cipherInstance cipher;
    BYTE buf[32] = {0};
    makeKeyBinary(&key, DIR_ENCRYPT, decryptedMacKey);
    cipherInitBinary(&cipher, nullptr);
    ASSERT_EQ(encryptData2(buf, &cipher, &key, buf, 32, 0), 48);
    ASSERT_EQ(Call("c", "a:fe_dsk"), 1);
    EXPECT_TRUE(ReadFile(drives_.a("fe_dsk.crp")) == Expected(image_));
}

TEST_F(BackupModule, OwnFilesOnlyAreClosed) {
    const int other = dos::open("a:fe_dsk", dos::RDONLY | dos::BINARY);
    ASSERT_GE(other, 0);
    EXPECT_EQ(Call("c", "a:nothere"), -1);
    EXPECT_EQ(handel_Read, -1);
    EXPECT_EQ(handel_Write, -1);
    ASSERT_EQ(Call("c", "a:fe_dsk"), 1);
    char c;
    EXPECT_EQ(dos::read(other, &c, 1), 1);
    EXPECT_EQ(dos::close(other), 0);
}

TEST_F(BackupModule, PowerCutLeavesNothingOpen) {
    power::Arm(4);  // during the chunks of the output
    EXPECT_THROW(Call("c", "a:fe_dsk"), power::Cut);
    power::Disarm();
    EXPECT_EQ(handel_Read, -1);
    EXPECT_EQ(handel_Write, -1);
    // After the restart the backup is written whole, from its own IV.
    ASSERT_EQ(Call("c", "a:fe_dsk"), 1);
    EXPECT_TRUE(ReadFile(drives_.a("fe_dsk.crp")) == Expected(image_));
}

TEST_F(BackupModule, NeverWritesOverItsInput) {
    WriteFile(drives_.a("FE_DSK.CRP"), "not yet enciphered");
    EXPECT_EQ(Call("c", "a:fe_dsk.crp"), -1);
    EXPECT_EQ(ReadFile(drives_.a("FE_DSK.CRP")), "not yet enciphered");
    EXPECT_EQ(Call("d", "a:FE_DSK"), -1);
    EXPECT_TRUE(ReadFile(drives_.a("FE_DSK")) == image_);
    EXPECT_EQ(Log(),
              "Erreur d'ouverture du fichier a:fe_dsk.crp\r\n"
              "Erreur d'ouverture du fichier a:FE_DSK\r\n");
    // Nor the log it writes to.
    EXPECT_EQ(Call("c", "a:\\log.err"), -1);
    EXPECT_FALSE(FileExists(drives_.a("log.crp")));
}

}  // namespace
