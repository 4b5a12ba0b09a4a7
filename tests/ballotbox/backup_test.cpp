// The enciphered backup of the vote store on a diskette: a:fe_dsk becomes a:fe_dsk.crp and back;
// a file that does not decipher into a whole image never replaces a good a:fe_dsk, and an
// encipherment that fails keeps a:fe_dsk.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "STORE.h"
#include "URNBE.h"
#include "box.h"
#include "crypto.h"
#include "dosfile.h"
#include "scratch.h"

namespace {

using boxtest::Box;
using boxtest::Family;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

class Backup : public ::testing::Test {
  protected:
    void SetUp() override {
        Keys(0x11);
        image_ = boxtest::BlankImage();
        for (size_t i = 0; i < image_.size(); i += 97) {
            image_[i] = static_cast<char>(i / 97);
        }
        WriteFile(A("FE_Dsk"), image_);
    }
    static void Keys(unsigned char seed) {
        for (int i = 0; i < 16; ++i) {
            decryptedEncKey[i] = static_cast<BYTE>(seed + i);
            decryptedMacKey[i] = static_cast<BYTE>(seed * 3 + i);
        }
    }
    std::string A(const std::string& name) const { return dos::HostPath("a:" + name); }
    // Names on the diskette: nothing of a temporary file may be left.
    bool Leftover() const { return FileExists(A("FE_DSK.BK")); }

    Box box_{Family::Tessario};
    std::string image_;
};

TEST_F(Backup, TheImageGoesIntoItsEncipheredFileAndComesBack) {
    ASSERT_EQ(Encrypte_Fe_Dsk(), 1) << box_.Log();
    EXPECT_FALSE(FileExists(A("FE_Dsk")));
    ASSERT_TRUE(FileExists(A("FE_DSK.CRP")));
    EXPECT_EQ(ReadFile(A("FE_DSK.CRP")).size(), static_cast<size_t>(kImageSize + 16));
    ASSERT_EQ(Decrypte_Fe_Dsk(), 1);
    EXPECT_EQ(ReadFile(A("FE_Dsk")), image_);
    EXPECT_FALSE(FileExists(A("FE_DSK.CRP")));
    EXPECT_FALSE(Leftover());
    EXPECT_EQ(box_.Line(0), "");
}

TEST_F(Backup, AFileThatDoesNotDecipherNeverReplacesAGoodImage) {
    ASSERT_EQ(Encrypte_Fe_Dsk(), 1);
    const std::string good = ReadFile(A("FE_DSK.CRP"));
    struct Case {
        const char* what;
        std::string crp;
        unsigned char keys;
    };
    const Case cases[] = {
        {"torn", good.substr(0, good.size() / 2), 0x11},
        {"cut inside a block", good.substr(0, good.size() - 5), 0x11},
        {"of another key", good, 0x42},
        {"empty", "", 0x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(A("FE_Dsk"), image_);
        WriteFile(A("FE_DSK.CRP"), c.crp);
        std::filesystem::remove(A("LOG.ERR"));
        Keys(c.keys);
        EXPECT_EQ(Decrypte_Fe_Dsk(), 1);
        EXPECT_EQ(ReadFile(A("FE_Dsk")), image_);
        EXPECT_FALSE(Leftover());
        EXPECT_NE(box_.Log().find("The file a:fe_dsk.crp does not decipher into a whole image in "
                                  "Decrypte_Fe_Dsk function; a:fe_dsk is kept.\nFile source: "
                                  "URNBE\n"),
                  std::string::npos);
        Keys(0x11);
    }
    // Without an image to go on from, the box cannot start.
    std::filesystem::remove(A("FE_Dsk"));
    WriteFile(A("FE_DSK.CRP"), good.substr(0, 4000));
    EXPECT_EQ(Decrypte_Fe_Dsk(), -1);
    EXPECT_FALSE(FileExists(A("FE_Dsk")));
    EXPECT_FALSE(Leftover());
}

TEST_F(Backup, AFailedEnciphermentKeepsThePlainImage) {
    // An older enciphered copy is there; the temporary file's name is taken by a directory.
    WriteFile(A("FE_DSK.CRP"), "old");
    std::filesystem::create_directories(A("FE_DSK.BK"));
    EXPECT_EQ(Encrypte_Fe_Dsk(), -1);
    EXPECT_EQ(ReadFile(A("FE_Dsk")), image_);
    EXPECT_FALSE(FileExists(A("FE_DSK.CRP")));
    EXPECT_NE(box_.Log().find("Erreur d'ouverture du fichier a:FE_DSK.BK"), std::string::npos);
}

}  // namespace
