// The ballot box's core on an ORVAN box: its keypad and display, the fatal stop with the
// relay off, the start-up choice between the flash EPROM and the diskette, and power cuts
// while the EPROM is written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EPROM.h"
#include "ERREUR.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "box.h"
#include "campaign.h"
#include "dosfile.h"
#include "harderr.h"
#include "liburne.h"
#include "orvan_box.h"
#include "powercut.h"
#include "road.h"
#include "scratch.h"

namespace {

using boxtest::BlankImage;
using boxtest::Box;
using boxtest::Family;
using boxtest::FatalStop;
using testsupport::CutPoint;
using testsupport::CutWriteKept;
using testsupport::FileExists;
using testsupport::PowerCutCampaign;
using testsupport::RunPowerCutCampaign;

// Exercises an ORVAN box's start-up choice, its keypad dialogs and its EPROM writing, with power
// cuts in between. A test lays images into the working copy, the flash EPROM and, where needed,
// the diskette, then lets Switch_Support settle them and compares the contents and globals such as
// SUPPORT. An image made here is a blank one with the identifier at 100, the closed and opened
// flags at 120 and 121, where 0xFF stands for not set, and normally the marker at 400. Globals the
// code depends on are set after the box is built or powered on.
std::string Image(const std::string& id, char closed, char opened, bool marker = true) {
    std::string image = BlankImage();
    image.replace(100, id.size(), id);
    image[120] = closed;
    image[121] = opened;
    if (marker) {
        image.replace(400, 5, "ORVAN");
    }
    return image;
}

// The state expected after a diskette image is turned down: nothing stored, but the marker
// present.
std::string ErasedWithMarker() {
    std::string image = BlankImage();
    image.replace(400, 5, "ORVAN");
    return image;
}

// Gives each test one fresh box. Tests that need a box for each answer build it in their body
// instead.
class Orvan : public ::testing::Test {
  protected:
    Box box{Family::Orvan};
};

TEST_F(Orvan, TheFatalStopSwitchesTheRelayOffAndReadsNoKey) {
    // The relay is switched on and checked first, so that finding it off later proves the stop did
    // it.
    Battery_On();
    machine::OrvanBoxPort* box_ = machine::OrvanStation::Of(box.machine())->box();
    EXPECT_TRUE(box_->relay());
    Affiche(0, "STOP");
    // The stop does not return to its caller; here it leaves by an exception, so the relay and the
    // display can still be examined.
    EXPECT_THROW(Boucle_Erreur(), FatalStop);
    EXPECT_FALSE(box_->relay());
    EXPECT_EQ(box.Line(0), "STOP");
}

TEST_F(Orvan, AccessCodeOnTheKeypad) {
    // The 'O' among the digits is skipped, leaving ten digits.
    box.Keys("12O34567890");
    char code[11] = {};
    EXPECT_EQ(Demande_Identite(code, 1), 1);
    EXPECT_STREQ(code, "1234567890");
    EXPECT_EQ(box.Line(0), "M029");
    EXPECT_EQ(box.Line(1), "     **********");

    // 'N' plays the part of Escape: it aborts an optional entry, while the mandatory one below
    // ignores it and goes on to ten digits.
    box.Keys("12N");
    EXPECT_EQ(Demande_Identite(code, 0), 0);
    box.Keys("N1234567890");
    EXPECT_EQ(Demande_Identite(code, 1), 1);  // not abortable
    EXPECT_STREQ(code, "1234567890");
}

TEST_F(Orvan, DisketteAndDrivePrompts) {
    box.Keys("1");
    // On this display the prompt is M015 and M016; the text passed in does not appear on either
    // line.
    EXPECT_EQ(Change_Disque("Disk 2", 0), 1);
    EXPECT_EQ(box.Line(0), "M015");
    EXPECT_EQ(box.Line(1), "M016");

    dos::harderr(handler);
    dos::SetWriteProtected('a', true);
    // The protection goes 100 ms before the key, so the retry that the key starts can write.
    box.machine().After(2'000'000, [] { dos::SetWriteProtected('a', false); });
    box.machine().After(2'100'000, [&] { box.Keys("5"); });
    Erreur("x\n");
    EXPECT_EQ(box.Log(), "x\n");
    EXPECT_EQ(box.Line(0), "M015");
}

TEST_F(Orvan, StartingWithoutADisketteImage) {
    const std::string stored = Image("001002003150699", '\xFF', 1);
    box.SetEprom(stored);
    box.SetRam(BlankImage());
    Switch_Support();
    EXPECT_EQ(box.Ram(), stored);
    // The EPROM already holds the good image, so it is only read; an erase would put the sole
    // stored copy at risk.
    EXPECT_EQ(box.flash().erasePulsesGiven(), 0);
    EXPECT_EQ(SUPPORT, 'E');
}

TEST(OrvanSupport, ADisketteImageOfAnUnclosedElection) {
    const std::string disk = Image("001002003150699", '\xFF', 1);
    // 'O' takes the diskette image into both the EPROM and the working copy; 'N' leaves both
    // erased with the marker. Either way the diskette file is gone afterwards, so the question
    // cannot come back at the next start.
    for (char answer : {'O', 'N'}) {
        SCOPED_TRACE(std::string("answer ") + answer);
        Box box(Family::Orvan);
        box.SetEprom(Image("001002003150699", '\xFF', '\xFF'));
        box.SetRam(BlankImage());
        box.SetDisk(disk);
        box.Keys(std::string(1, answer));
        Switch_Support();
        EXPECT_EQ(SUPPORT, 'E');
        EXPECT_EQ(bNoSupMode, 0);
        EXPECT_FALSE(FileExists(box.Diskette(1) + "/FE_Dsk"));
        const std::string wanted = answer == 'O' ? disk : ErasedWithMarker();
        EXPECT_EQ(box.Eprom(), wanted) << answer;
        EXPECT_EQ(box.Ram(), wanted) << answer;
    }
}

// No key is queued, because a closed image must not raise the question. Its closed flag is taken
// over into FERMETURE, the file is deleted and the EPROM is left unerased.
TEST_F(Orvan, ADisketteImageOfAClosedElectionIsNotOffered) {
    const std::string disk = Image("001002003150699", 1, 1);
    box.SetEprom(Image("001002003150699", '\xFF', 1));
    box.SetRam(BlankImage());
    box.SetDisk(disk);
    Switch_Support();
    EXPECT_EQ(FERMETURE, 1);
    EXPECT_FALSE(FileExists(box.Diskette(1) + "/FE_Dsk"));
    EXPECT_EQ(box.flash().erasePulsesGiven(), 0);
}

TEST(OrvanSupport, AClosedBoxKeepsItsDisketteImage) {
    // Closed already (read from the EPROM at start): the EPROM is the working copy and the
    // diskette image stays.
    const std::string disk = Image("001002003150699", 1, 1);
    Box closed(Family::Orvan);
    closed.SetEprom(disk);
    closed.SetDisk(Image("001002003150699", '\xFF', 1));
    FERMETURE = 1;
    Switch_Support();
    EXPECT_EQ(closed.Ram(), disk);
    EXPECT_TRUE(FileExists(closed.Diskette(1) + "/FE_Dsk"));
}

TEST_F(Orvan, AnEpromThatCannotBeErased) {
    // Recount mode erases the EPROM; when it fails the operator may go on with the diskette.
    box.SetEprom(Image("001002003150699", '\xFF', 1));
    box.SetRam(BlankImage());
    box.SetDisk(Image("001002003150699", '\xFF', 1));
    // The erase is made to fail, and the 'O' below accepts the diskette as the second copy, which
    // SUPPORT shows as 'R' instead of 'E'.
    box.flash().faults().eraseFails = true;
    bRecount_Mode = 1;
    box.Keys("O");
    Switch_Support();
    EXPECT_EQ(SUPPORT, 'R');
    EXPECT_EQ(bNoSupMode, 0);
    EXPECT_EQ(box.Disk(), BlankImage());  // deleted for the recount, then made anew
    EXPECT_EQ(box.Ram(), BlankImage());
}

TEST(OrvanSupport, RefusingTheDisketteAfterAFailedEraseStopsTheBox) {
    Box refused(Family::Orvan);
    refused.flash().faults().eraseFails = true;
    bRecount_Mode = 1;
    // The other answer: with neither the EPROM nor the diskette to keep a second copy, the box
    // stops with M007 on its display.
    refused.Keys("N");
    EXPECT_THROW(Switch_Support(), FatalStop);
    EXPECT_EQ(refused.Line(0), "M007");
}

TEST_F(Orvan, AnEpromCutWhileItWasRebuiltIsRebuiltAgain) {
    const std::string oldEprom = Image("001002003150699", '\xFF', 1);
    std::string ram = oldEprom;
    // The working copy is one byte ahead of the EPROM, at the start of slot 12, so the two can be
    // told apart after a cut.
    ram[Adresse_Vote(12)] = 0x31;
    long points = 0;
    {
        box.SetEprom(oldEprom);
        box.SetRam(ram);
        // The limit is far beyond the writes of one run, so nothing is cut and the counter just
        // gives the number of write points.
        power::Arm(1 << 30);
        ASSERT_EQ(Ram_Eprom_Load(), 1);
        points = power::Count();
        power::Disarm();
    }
    PowerCutCampaign c;
    // Twelve points spread over the run stand for all of them.
    c.points = testsupport::SpreadPoints(points, 12);
    c.prepare = [&] {
        box.PowerOn();
        box.SetEprom(oldEprom);
        box.SetRam(ram);
    };
    c.operation = [] { Ram_Eprom_Load(); };
    c.restart = [&] {
        box.PowerOn();
        Switch_Support();
    };
    // Wherever the cut fell, the start must bring the EPROM to the working copy's content, the
    // newer of the two, and not the reverse.
    c.check = [&](const CutPoint& at) {
        EXPECT_EQ(box.Eprom(), ram) << "cut at " << at.at;
        EXPECT_EQ(box.Ram(), box.Eprom()) << "cut at " << at.at;
        EXPECT_EQ(SUPPORT, 'E');
    };
    EXPECT_EQ(RunPowerCutCampaign(c), points);
}

TEST_F(Orvan, AVoteRecordOnTheEprom) {
    C_VOTE_MAX_BYTE = 20;
    const std::string stored = Image("001002003150699", '\xFF', 1);
    char record[32];
    // The record is 25 bytes, C_VOTE_MAX_BYTE plus 5. It is encrypted in place with the key made
    // for slot 4 and has no terminator, so it is copied and compared by length.
    std::memcpy(record, "1F3CN 2123400000000000000", 25);
    char key[16];
    Generate_Password(key, 4, 1);
    Encrypt_Decrypt(record, key, 25);
    const long address = Adresse_Vote(4);
    PowerCutCampaign c;
    c.prepare = [&] {
        box.PowerOn();
        C_VOTE_MAX_BYTE = 20;
        box.SetEprom(stored);
        box.SetRam(stored);
    };
    c.operation = [&] { Encode_E_Vote(4, record, 25); };
    // The same order as at a real start: the supports are settled first, then the cards are
    // counted from the result.
    c.restart = [&] {
        box.PowerOn();
        C_VOTE_MAX_BYTE = 20;
        Switch_Support();
        Recupere_Nb_Cartes();
    };
    c.check = [&](const CutPoint& at) {
        const std::string eprom = box.Eprom();
        // Points 1 to 25 are the working copy's bytes and 26 to 50 the EPROM's. A cut at 10 loses
        // the vote, a cut at 30 is completed at the start, and at 25 it depends on whether the
        // last byte was kept.
        const bool whole = eprom.substr(address, 25) == std::string(record, 25);
        // A record cut before its first byte leaves the slot free and erased on the EPROM, so
        // the next vote goes there without a whole-chip erase.
        EXPECT_TRUE(whole || eprom.substr(address, 25) == std::string(25, '\xFF'))
            << "cut at " << at.at;
        // Once the working copy had it whole, the start finishes the EPROM's record.
        EXPECT_EQ(whole, at.completed || at.at > 25 || (at.at == 25 && CutWriteKept(at)))
            << "cut at " << at.at;
        // The counter is rebuilt by the restart, so it is compared only after a cut.
        if (!at.completed) {
            EXPECT_EQ(*piNOMBRE_VOTES1, whole ? 1 : 0) << "cut at " << at.at;
        }
        EXPECT_EQ(box.Ram(), eprom) << "cut at " << at.at;
        EXPECT_FALSE(FileExists(box.Diskette(1) + "/CTRLVOTE"));
        if (!whole) {
            // The slot must take the same vote again with the erase count unchanged.
            const int erases = box.flash().erasePulsesGiven();
            Encode_E_Vote(4, record, 25);
            EXPECT_EQ(box.Eprom().substr(address, 25), std::string(record, 25))
                << "cut at " << at.at;
            EXPECT_EQ(box.flash().erasePulsesGiven(), erases) << "cut at " << at.at;
        }
    };
    EXPECT_EQ(RunPowerCutCampaign(c), 50);  // the working copy's bytes, the EPROM's pulses
}

TEST(Road, AGeneratedElectionOnAnOrvanBox) {
    Box box(Family::Orvan);
    boxtest::StoreVotesOfAGeneratedElection(box);
}

}  // namespace
