// The vote store's media: the flash EPROM driver, the bytes of the image files, and the
// whole-image copies, comparisons and backups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EPROM.h"
#include "ERREUR.h"
#include "PCURNE.h"
#include "URNE.h"
#include "box.h"
#include "dosfile.h"
#include "drives.h"
#include "powercut.h"
#include "scratch.h"

namespace {

using boxtest::BlankImage;
using boxtest::Box;
using boxtest::Family;
using testsupport::FileExists;

// An image with a few written bytes, one of them beyond 64 KiB.
std::string SampleImage() {
    std::string image = BlankImage();
    image.replace(100, 15, "001002003150699");
    image[121] = 1;
    image.replace(400, 5, "ORVAN");
    image[70000] = 0x00;
    image[kImageSize - 1] = 0x42;
    return image;
}

class Media : public ::testing::Test {
  protected:
    Box box{Family::Tessario};
};

TEST_F(Media, EpromBytes) {
    char out = 'x';
    EXPECT_EQ(Eprom_Read(&out, kImageSize), 0);
    EXPECT_EQ(out, 'x');
    EXPECT_EQ(Eprom_Read(&out, 5000), 1);
    EXPECT_EQ(out, 0);  // erased reads as 0
    EXPECT_EQ(Eprom_Writed(5000), 0);
    EXPECT_EQ(Eprom_Write('V', 5000), 1);
    EXPECT_EQ(Eprom_Writed(5000), 1);
    EXPECT_EQ(Eprom_Read(&out, 5000), 1);
    EXPECT_EQ(out, 'V');
    EXPECT_EQ(box.flash().cells()[5000], 'V');

    box.flash().faults().programPulses = 5;  // a slow byte takes several pulses
    EXPECT_EQ(Eprom_Write('W', 70000), 1);
    EXPECT_EQ(box.flash().cells()[70000], 'W');
}

TEST_F(Media, AWrittenByteCannotBeWrittenAgainAndTheEpromIsRebuiltFromTheWorkingCopy) {
    std::string ram = SampleImage();
    ram[5000] = 'R';
    box.SetRam(ram);
    box.SetEprom(SampleImage());
    box.flash().faults().erasePulses = 3;
    SUPPORT = 'E';
    EXPECT_EQ(Eprom_Write('Q', 100), 0);  // already written
    EXPECT_EQ(box.Eprom(), ram);
    EXPECT_EQ(box.Line(0), "M006");
    EXPECT_GE(box.flash().erasePulsesGiven(), 3);
    EXPECT_EQ(SUPPORT, 'E');
}

TEST_F(Media, EraseAndBlankCheck) {
    box.SetEprom(SampleImage());
    box.flash().faults().programPulses = 2;
    box.flash().faults().erasePulses = 7;
    EXPECT_EQ(Eprom_Flash(), 1);
    EXPECT_EQ(box.Eprom(), BlankImage());
    EXPECT_EQ(Check_EPROM(), 0);  // no family marker
    std::string marked = BlankImage();
    marked.replace(400, 5, "ORVAN");
    box.SetEprom(marked);
    EXPECT_EQ(Check_EPROM(), 1);
    marked[129000] = 0x7F;
    box.SetEprom(marked);
    EXPECT_EQ(Check_EPROM(), 0);

    box.flash().faults().eraseFails = true;
    const long before = box.flash().erasePulsesGiven();
    EXPECT_EQ(Eprom_Flash(), 0);
    EXPECT_EQ(box.flash().erasePulsesGiven() - before, 3999);

    box.flash().faults().eraseFails = false;
    box.SetEprom(BlankImage());
    box.flash().faults().stuckAddress = 300;  // never reaches 0 in the pre-programming
    EXPECT_EQ(Eprom_Flash(), 0);
}

TEST_F(Media, LoadingTheEprom) {
    // The working copy is missing: logged, no second copy, the EPROM left as it is.
    box.SetEprom(SampleImage());
    EXPECT_EQ(Ram_Eprom_Load(), 0);
    EXPECT_EQ(SUPPORT, 'N');
    EXPECT_EQ(bNoSupMode, 1);
    EXPECT_EQ(box.Eprom(), SampleImage());
    EXPECT_EQ(box.Log(),
              "Error opening file c:FE_Ram in Ram_Eprom_Load function.\n"
              "File source: EPROM\n");

    SUPPORT = 'E';
    box.SetRam(SampleImage());
    EXPECT_EQ(Ram_Eprom_Load(), 1);
    EXPECT_EQ(box.Eprom(), SampleImage());
    EXPECT_EQ(GCOLOR, 0x30);

    // A byte that never verifies stops the erase (it cannot be pre-programmed): the operator
    // goes on with the diskette.
    box.flash().faults().stuckAddress = 121;
    box.Keys("xo");
    EXPECT_EQ(Ram_Eprom_Load(), 0);
    EXPECT_EQ(box.Line(0), "");  // the question was answered and both lines blanked
    EXPECT_EQ(SUPPORT, 'R');
    EXPECT_EQ(box.Disk(), SampleImage());

    // A byte that takes more pulses than loading allows: the operator refuses the diskette.
    SUPPORT = 'E';
    box.flash().faults().stuckAddress = -1;
    box.flash().faults().slowAddress = 70000;
    box.flash().faults().slowPulses = 500;
    box.Keys("nx");
    EXPECT_EQ(Ram_Eprom_Load(), 0);
    EXPECT_EQ(SUPPORT, 'N');
    EXPECT_EQ(bNoSupMode, 1);
    EXPECT_EQ(box.Line(0), "M060");
    EXPECT_EQ(box.Line(1), "M014");
    EXPECT_EQ(GCOLOR, 0x20);
}

TEST_F(Media, FileBytes) {
    std::string image = SampleImage();
    box.SetRam(image);
    FEram = dos::open(Chemin_R, dos::RDWR | dos::BINARY);
    char out = 'x';
    EXPECT_EQ(Ram_Read(&out, 200), 1);
    EXPECT_EQ(out, 0);  // erased
    EXPECT_EQ(Ram_Read(&out, 100), 1);
    EXPECT_EQ(out, '0');
    EXPECT_EQ(Ram_Read(&out, 70000), 1);
    EXPECT_EQ(out, 0);  // written as 0
    EXPECT_EQ(Ram_Writed(70000), 1);
    EXPECT_EQ(Ram_Writed(200), 0);
    EXPECT_EQ(Ram_Write('Z', 200), 1);
    EXPECT_EQ(Ram_Writed(200), 1);
    EXPECT_EQ(Ram_Read(&out, kImageSize), 0);  // past the end
    EXPECT_EQ(out, 0);
    dos::close(FEram);
    image[200] = 'Z';
    EXPECT_EQ(box.Ram(), image);
}

TEST_F(Media, WholeImageCopiesMoveRawBytes) {
    box.SetEprom(SampleImage());
    Eprom_Ram_Load();
    EXPECT_EQ(box.Ram(), SampleImage());
    Ram_Disk_Load();
    EXPECT_EQ(box.Disk(), SampleImage());
    box.SetDisk(BlankImage());
    Disk_Ram_Load();
    EXPECT_EQ(box.Ram(), BlankImage());
    EXPECT_EQ(SUPPORT, 'R');
    EXPECT_EQ(GCOLOR, 0x30);
    EXPECT_FALSE(FileExists(box.drives().c("FE_RAM.BK")));
    EXPECT_FALSE(FileExists(box.Diskette(1) + "/FE_DSK.BK"));
    EXPECT_EQ(box.Log(), "");
}

TEST_F(Media, AShortDisketteImageNeverReplacesTheWorkingCopy) {
    box.SetRam(SampleImage());
    box.SetDisk(BlankImage().substr(0, 50000));
    Disk_Ram_Load();
    EXPECT_EQ(box.Ram(), SampleImage());
    EXPECT_EQ(SUPPORT, 'N');
    EXPECT_EQ(GCOLOR, 0x20);
    EXPECT_EQ(box.Log(),
              "Error reading from the file a:FE_Dsk in Disk_Ram_Load function.\n"
              "File source: EPROM\n");
    box.SetDisk(BlankImage());
    Disk_Ram_Load();  // no second copy any more: nothing is copied
    EXPECT_EQ(box.Ram(), SampleImage());
}

TEST_F(Media, TheWrongDisketteIsAskedForUntilTheRightOneComes) {
    box.SetDisk(SampleImage());  // on diskette 1
    iDiskId = 1;
    box.Insert(2);
    box.machine().After(100'000, [&] { box.Keys("x"); });  // diskette 2 again
    box.machine().After(1'000'000, [&] { box.Insert(1); });
    box.machine().After(1'100'000, [&] { box.Keys("x"); });
    Disk_Ram_Load();
    EXPECT_EQ(box.Ram(), SampleImage());
    EXPECT_EQ(SUPPORT, 'R');

    // The right diskette without an image: logged, no second copy.
    box.Insert(3);
    iDiskId = 3;
    Disk_Ram_Load();
    EXPECT_EQ(SUPPORT, 'N');
    EXPECT_EQ(box.Log(),
              "Error opening file a:FE_Dsk in Disk_Ram_Load function.\n"
              "File source: EPROM\n");
}

TEST_F(Media, AFullDisketteIsReplacedByAnother) {
    box.SetRam(SampleImage());
    dos::SetFreeSpace('a', 60000);
    box.machine().After(100'000, [&] {
        box.Insert(2);
        dos::SetFreeSpace('a', -1);
        box.Keys("x");
    });
    Ram_Disk_Load();
    EXPECT_EQ(iDiskId, 2);
    EXPECT_EQ(box.Disk(), SampleImage());
    EXPECT_FALSE(FileExists(box.Diskette(1) + "/FE_Dsk"));
    EXPECT_FALSE(FileExists(box.Diskette(1) + "/FE_DSK.BK"));  // the partial copy is gone
    EXPECT_EQ(SUPPORT, 'R');

    // Every diskette full: after iMAXDISK attempts in all, no second copy.
    dos::SetFreeSpace('a', 1000);
    iMAXDISK = 3;
    box.machine().After(100'000, [&] {
        box.Insert(3);
        box.Keys("x");
    });
    box.machine().After(200'000, [&] {
        box.Insert(4);
        box.Keys("x");
    });
    Ram_Disk_Load();
    EXPECT_EQ(iDiskId, 4);
    EXPECT_EQ(SUPPORT, 'N');
    EXPECT_EQ(bNoSupMode, 1);
}

// A whole image goes into a temporary file beside the old one, which it replaces only once
// it is whole: a diskette without room for that second image is refused before anything is
// written on it, and the next diskette is asked for.
TEST_F(Media, ADisketteWithoutRoomForASecondImageIsRefusedBeforeAnyWrite) {
    box.SetRam(SampleImage());
    box.SetDisk(BlankImage());
    dos::SetFreeSpace('a', kImageSize - 1);
    iMAXDISK = 1;
    // The write points of one log line, the only writes the refusal makes.
    power::Arm(1 << 30);
    Erreur("probe\n");
    const long logLine = power::Count();
    power::Disarm();
    dos::unlink("a:\\LOG.ERR");
    power::Arm(1 << 30);
    Ram_Disk_Load();
    EXPECT_EQ(power::Count(), logLine) << "nothing else written, created or deleted";
    power::Disarm();
    EXPECT_EQ(SUPPORT, 'N');
    EXPECT_EQ(box.Disk(), BlankImage());
    EXPECT_EQ(box.Log(),
              "Not enough room beside the file a:FE_Dsk for a second image of 130048 bytes in "
              "Ram_Disk_Load function.\nFile source: EPROM\n");

    // Room for exactly one more image: copied.
    SUPPORT = 'R';
    bNoSupMode = 0;
    dos::SetFreeSpace('a', kImageSize);
    Ram_Disk_Load();
    EXPECT_EQ(SUPPORT, 'R');
    EXPECT_EQ(box.Disk(), SampleImage());

    // A backup and a fresh image are checked alike; the prompt asks for the next diskette.
    dos::SetFreeSpace('a', 1000);
    box.machine().After(100'000, [&] {
        box.Insert(2);
        dos::SetFreeSpace('a', -1);
        box.Keys("x");
    });
    Backup_Ram_Disk("a:FE_Dsk");
    EXPECT_EQ(box.Disk(), SampleImage());
    EXPECT_NE(testsupport::ReadFile(box.Diskette(1) + "/LOG.ERR")
                  .find("a:FE_Dsk for a second image of 130048 bytes in Backup_Ram_Disk"),
              std::string::npos);
}

TEST_F(Media, InitDiskWritesABlankImage) {
    box.SetDisk(SampleImage());
    Init_Disk();
    EXPECT_EQ(box.Disk(), BlankImage());
    EXPECT_EQ(SUPPORT, 'R');
    dos::SetFreeSpace('a', 10);
    iMAXDISK = 1;
    box.Keys("x");
    Init_Disk();
    EXPECT_EQ(SUPPORT, 'N');
    EXPECT_EQ(box.Line(0), "M060");
    EXPECT_EQ(box.Disk(), BlankImage());  // the old image stays whole
}

TEST_F(Media, Backups) {
    box.SetRam(SampleImage());
    Backup_Ram_Disk("a:FE_Dsk");
    EXPECT_EQ(box.Disk(), SampleImage());
    box.SetEprom(BlankImage());
    Backup_Eprom_Disk("a:FE_Dsk");
    EXPECT_EQ(box.Disk(), BlankImage());

    // Three failed attempts: message 34 with the medium, and back to the caller.
    dos::SetFreeSpace('a', 0);
    box.Keys("xx");
    Backup_Ram_Disk("a:FE_Dsk");
    EXPECT_EQ(box.Line(0), "M034 RAM");
    EXPECT_EQ(box.Disk(), BlankImage());
    box.Keys("xx");
    Backup_Eprom_Disk("a:FE_Dsk");
    EXPECT_EQ(box.Line(0), "M034 EPROM");

    // No working copy: logged, no other diskette asked for.
    dos::SetFreeSpace('a', -1);
    dos::unlink("c:FE_Ram");
    Backup_Ram_Disk("a:FE_Dsk");
    EXPECT_NE(box.Log().find("Error opening file c:FE_Ram in Backup_Ram_Disk function.\n"
                             "File source: EPROM\n"),
              std::string::npos);
    EXPECT_EQ(SUPPORT, 'R');
}

TEST_F(Media, Comparisons) {
    std::string image = SampleImage();
    box.SetRam(image);
    box.SetDisk(image);
    box.SetEprom(image);
    EXPECT_EQ(Compare_Ram_Disk(), 0);
    EXPECT_EQ(Compare_Ram_Eprom(), 0);
    image[70001] = 0x33;  // just after a zero byte
    box.SetDisk(image);
    box.SetEprom(image);
    EXPECT_EQ(Compare_Ram_Disk(), 1);
    EXPECT_EQ(Compare_Ram_Eprom(), 1);
    box.SetDisk(image.substr(0, 1000));
    EXPECT_EQ(Compare_Ram_Disk(), -1);
    dos::unlink("c:FE_Ram");
    EXPECT_EQ(Compare_Ram_Eprom(), -1);
    EXPECT_EQ(box.Log(),
              "Error reading from the file a:FE_Dsk in Compare_Ram_Disk function.\n"
              "File source: EPROM\n"
              "Error opening file c:FE_Ram in Compare_Ram_Eprom function.\n"
              "File source: EPROM\n");
}

}  // namespace
