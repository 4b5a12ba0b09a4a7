/*
 * Checks that drv() settles on a drive whose directory exists: C: while D: to J: lack one, F: once
 * it has one.
 */
#include "drv.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dosfile.h"
#include "drives.h"
#include "scratch.h"

namespace {

TEST(Drv, SelectsTheHighestDriveFromJDown) {
    testsupport::ScratchDrives drives;
    for (char d = 'd'; d <= 'j'; ++d) {
        dos::SetDriveDirectory(d, drives.dir() / std::string("none-") + d);
    }
    EXPECT_EQ(dos::getdisk(), 2) << "C: at start";
    dos::setdisk(0);
    EXPECT_EQ(drv(), 0);
    EXPECT_EQ(dos::getdisk(), 2);

    // The mapping stays as it was; F: counts as 5 from A: = 0.
    std::filesystem::create_directories(drives.dir() / "none-f");
    EXPECT_EQ(drv(), 0);
    EXPECT_EQ(dos::getdisk(), 5);
    dos::dfree space;
    dos::getdfree(0, &space);
    EXPECT_NE(space.df_sclus, 0xFFFFu) << "drive 0 is the current drive";
}

}  // namespace
