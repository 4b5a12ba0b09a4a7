// The start-up choice of the vote store's support on a TESSARIO box: what the diskette image
// is worth, and which image becomes the working copy.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "EPROM.h"
#include "URNE.h"
#include "box.h"
#include "road.h"
#include "scratch.h"

namespace {

using boxtest::BlankImage;
using boxtest::Box;
using boxtest::Family;

// Puts the identifier at byte 100, the closed flag at 120 and the opened flag at 121 of a blank
// image. A flag of 0xFF is an erased byte and reads as 0.
std::string Image(const std::string& id, char closed, char opened) {
    std::string image = BlankImage();
    image.replace(100, id.size(), id);
    image[120] = closed;
    image[121] = opened;
    return image;
}

TEST(SupportChoice, TessarioDecisionTable) {
    const std::string thisElection = "001002003150699";
    const std::string opened = Image(thisElection, '\xFF', 1);
    const std::string closed = Image(thisElection, 1, 1);
    // The last six digits are day, month and year. An image dated 14.06.99 is refused, while those
    // of 15.06.99 and 16.06.99 are kept.
    const std::string dayBefore = Image("001002003140699", '\xFF', 1);
    const std::string later = Image("001002003160699", '\xFF', 1);
    std::string stray = BlankImage();
    // One written byte far from the identifier is enough for an image without an election to stop
    // counting as blank.
    stray[70000] = 0x12;
    struct Case {
        const char* name;
        std::optional<std::string> disk;
        bool recount;
        int check;  // Check_DISK on the image, -1: not asked
        std::string used;
    };
    // Refused, cut and absent images all end as a blank store on both media. Recount mode starts
    // blank too, even from an image that would otherwise be kept.
    const std::vector<Case> cases = {
        {"opened here", opened, false, 1, opened},
        {"closed here", closed, false, 1, closed},
        {"a later election", later, false, 1, later},
        {"the day before", dayBefore, false, 0, BlankImage()},
        {"a stray byte", stray, false, 0, BlankImage()},
        {"blank", BlankImage(), false, 1, BlankImage()},
        {"not whole", opened.substr(0, 3000), false, 0, BlankImage()},
        {"no image", std::nullopt, false, -1, BlankImage()},
        {"recount", opened, true, -1, BlankImage()},
    };
    for (const Case& c : cases) {
        Box box(Family::Tessario);
        // The working copy starts with another election's identifier, so anything left over from
        // it would show in the comparison of both media.
        box.SetRam(Image("999999999999999", 1, 1));
        if (c.disk) {
            box.SetDisk(*c.disk);
        }
        if (c.check >= 0) {
            EXPECT_EQ(Check_DISK(), c.check) << c.name;
            // Check_DISK rebuilds the working copy from the diskette, so both media are put back
            // before Switch_Support makes its own choice.
            box.SetRam(Image("999999999999999", 1, 1));
            if (c.disk) {
                box.SetDisk(*c.disk);
            }
        }
        bRecount_Mode = c.recount ? 1 : 0;
        Switch_Support();
        EXPECT_EQ(SUPPORT, 'R') << c.name;
        EXPECT_EQ(box.Disk(), c.used) << c.name;
        EXPECT_EQ(box.Ram(), c.used) << c.name;
    }
}

TEST(SupportChoice, CheckDiskReadsTheFlags) {
    Box box(Family::Tessario);
    box.SetRam(BlankImage());
    // Closed is 1 and opened is erased, an unusual pair that shows each flag is read from its own
    // byte: FERMETURE from 120, OUVERTURE from 121.
    box.SetDisk(Image("001002003150699", 1, '\xFF'));
    EXPECT_EQ(Check_DISK(), 1);
    EXPECT_EQ(FERMETURE, 1);
    EXPECT_EQ(OUVERTURE, 0);
    EXPECT_EQ(box.Ram(), box.Disk());  // each read from the diskette rebuilt the working copy
    // An identifier with an erased byte is not one of this election's images.
    box.SetDisk(Image("00100200315069", 1, 1));
    // Fourteen characters fill bytes 100 to 113, so byte 114 keeps the 0xFF of the blank image.
    EXPECT_EQ(Check_DISK(), 0);
}

TEST(Road, AGeneratedElectionOnATessarioBox) {
    Box box(Family::Tessario);
    boxtest::StoreVotesOfAGeneratedElection(box);
}

}  // namespace
