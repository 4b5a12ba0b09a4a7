// A second file whose name differs only in case from the election table: DOS holds one file
// of a name, so neither copy is read.
#include <gtest/gtest.h>

#include <string>

#include "PCURNE.h"
#include "box.h"
#include "scratch.h"

namespace {

using boxtest::Box;
using boxtest::Family;
using testsupport::WriteFile;

TEST(TwinNames, TheElectionTableIsNotRead) {
    Box box(Family::Tessario);
    const std::string table = boxtest::Table("001002003150699", 1, {{5, 2}});
    std::string changed = table;
    changed[20] ^= 0x01;
    WriteFile(box.drives().c("URNE.TBL"), table);
    WriteFile(box.drives().c("urne.tbl"), changed);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Lit_Fichier_PCC("c:URNE.TBL"), 6) << "as for a table that cannot be opened";
    EXPECT_EQ(Lit_Fichier_PCC("c:urne.tbl"), 6);
    WriteFile(box.Diskette(1) + "/URNE.TBL", table);
    WriteFile(box.Diskette(1) + "/Urne.Tbl", changed);
    EXPECT_EQ(Lit_Fichier_ARR("A:URNE.TBL"), 6);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("c:URNE.TBL: refused, the disk holds two files of one DOS name "
                        "(URNE.TBL, urne.tbl)"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("(URNE.TBL, Urne.Tbl)"), std::string::npos) << told;
}

}  // namespace
