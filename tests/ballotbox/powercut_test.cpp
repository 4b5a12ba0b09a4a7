// Power cuts at every write point of the vote store's primitives on a TESSARIO box: whole-image
// copies, a vote record with its control copy, the card counter and a flag. After each cut the
// store holds the old or the new state, and the recovery finds it consistent.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "EPROM.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "box.h"
#include "campaign.h"
#include "dosfile.h"
#include "scratch.h"

namespace {

using boxtest::BlankImage;
using boxtest::Box;
using boxtest::Family;
using testsupport::CutPoint;
using testsupport::CutWriteKept;
using testsupport::FileExists;
using testsupport::PowerCutCampaign;
using testsupport::RunPowerCutCampaign;

constexpr int kLength = 25;  // V = 20

std::string Enciphered(const std::string& vote, int slot) {
    char key[16];
    Generate_Password(key, slot, 1);
    char buf[80];
    std::memcpy(buf, vote.data(), kLength);
    Encrypt_Decrypt(buf, key, kLength);
    return std::string(buf, kLength);
}

std::string Deciphered(const std::string& image, int slot) {
    char key[16];
    Generate_Password(key, slot, 1);
    char buf[80];
    std::memcpy(buf, image.data() + Adresse_Vote(slot), kLength);
    Encrypt_Decrypt(buf, key, kLength);
    return std::string(buf, kLength);
}

const std::string kVoteA = "1F3CN 2123400000000000000";  // its first byte enciphers to 0
const std::string kVoteB = "77A0S 1800000000000000000";
const std::string kVoteC = "0B11N 3000000000000000000";

// An opened store of this election with votes in slots 3 and 1500 and the counter at 2.
std::string OpenedStore() {
    std::string image = BlankImage();
    image.replace(100, 15, "001002003150699");
    image[121] = 1;
    image.replace(500, 10, "0010020031");
    image.replace(2000, 4, "0002");
    image.replace(Adresse_Vote(3), kLength, Enciphered(kVoteB, 3));
    image.replace(Adresse_Vote(1500), kLength, Enciphered(kVoteC, 1500));
    return image;
}

// The slots that hold anything, and what they decipher to.
std::map<int, std::string> Slots(const std::string& image) {
    std::map<int, std::string> slots;
    for (int s = 0; s < kSlots; ++s) {
        const std::string bytes = image.substr(Adresse_Vote(s), kLength);
        if (bytes != std::string(kLength, '\xFF')) {
            slots[s] = Deciphered(image, s);
        }
    }
    return slots;
}

class PowerCut : public ::testing::Test {
  protected:
    PowerCut() { C_VOTE_MAX_BYTE = 20; }
    Box box{Family::Tessario};
};

struct Copy {
    const char* name;
    void (*run)();
    bool toDisk;  // the target: a:FE_Dsk, else c:FE_Ram
    bool blank;   // the new image is a blank one
};

void PrintTo(const Copy& copy, std::ostream* os) {
    *os << copy.name;
}

const Copy kCopies[] = {
    {"Disk_Ram_Load", [] { Disk_Ram_Load(); }, false, false},
    {"Eprom_Ram_Load", [] { Eprom_Ram_Load(); }, false, false},
    {"Ram_Disk_Load", [] { Ram_Disk_Load(); }, true, false},
    {"Backup_Ram_Disk", [] { Backup_Ram_Disk("a:FE_Dsk"); }, true, false},
    {"Init_Disk", [] { Init_Disk(); }, true, true},
};

class WholeImage : public PowerCut, public ::testing::WithParamInterface<Copy> {};

TEST_P(WholeImage, TheTargetIsTheOldImageOrTheNewOne) {
    const Copy& copy = GetParam();
    const std::string oldImage = OpenedStore();
    std::string newImage = OpenedStore();
    newImage.replace(Adresse_Vote(10), kLength, Enciphered(kVoteA, 10));
    const std::string wanted = copy.blank ? BlankImage() : newImage;
    auto target = [&] { return copy.toDisk ? box.Disk() : box.Ram(); };
    PowerCutCampaign c;
    c.prepare = [&] {
        box.PowerOn();
        box.SetRam(copy.toDisk ? newImage : oldImage);
        box.SetDisk(copy.toDisk ? oldImage : newImage);
        box.SetEprom(newImage);
    };
    c.operation = copy.run;
    c.restart = [&] {
        box.PowerOn();
        const std::string found = target();
        EXPECT_TRUE(found == oldImage || found == wanted);
        copy.run();  // the next start copies again, over what the cut left
    };
    c.check = [&](const CutPoint& at) {
        EXPECT_EQ(target(), wanted) << "cut at " << at.at;
        EXPECT_EQ(SUPPORT, 'R');
        EXPECT_FALSE(FileExists(box.Diskette(1) + "/FE_DSK.BK"));
        EXPECT_FALSE(FileExists(box.drives().c("FE_RAM.BK")));
    };
    // The temporary file's create, its 127 blocks, the rename over the target.
    EXPECT_EQ(RunPowerCutCampaign(c), kBlocks + 2);
}

INSTANTIATE_TEST_SUITE_P(Copies, WholeImage, ::testing::ValuesIn(kCopies),
                         [](const auto& info) { return std::string(info.param.name); });

// What the start-up does with a vote a cut left half recorded, its card still in the reader:
// the control file says where the record was going. Whatever it held, none is left (one that
// counts as absent, such as one whose bytes the disk did not keep, included).
void RecoverWithTheCard(const std::string& vote) {
    Recupere_Nb_Cartes();
    if (Test_CtrlVote() == 1) {
        char out[80];
        if (Read_Vote(out) == 0) {
            ASSERT_EQ(Restore_Vote(vote.c_str()), 1);
        }
    } else {
        const int slot = Place_Libre(0);
        ASSERT_GE(slot, 0);
        Encode_Data_Disk(slot, Enciphered(vote, slot).c_str(), kLength, 'V');
    }
    dos::unlink("a:\\CTRLVOTE");
    Switch_Support();
}

// The same without the card: the vote is withdrawn.
void RecoverWithoutTheCard() {
    if (Test_CtrlVote() == 1) {
        ASSERT_EQ(Cancel_Vote(), 1);
    }
    dos::unlink("a:\\CTRLVOTE");
    Switch_Support();
}

TEST_F(PowerCut, AVoteRecordAndItsControlCopy) {
    for (bool card : {true, false}) {
        SCOPED_TRACE(card ? "the card in the reader" : "no card");
        PowerCutCampaign c;
        c.prepare = [&] {
            box.PowerOn();
            box.SetRam(OpenedStore());
            box.SetDisk(OpenedStore());
            dos::unlink("a:\\CTRLVOTE");
        };
        c.operation = [&] { Encode_E_Vote(10, Enciphered(kVoteA, 10).c_str(), kLength); };
        c.restart = [&] {
            box.PowerOn();
            if (card) {
                RecoverWithTheCard(kVoteA);
            } else {
                RecoverWithoutTheCard();
            }
        };
        c.check = [&](const CutPoint& at) {
            const std::string disk = box.Disk();
            std::map<int, std::string> slots = Slots(disk);
            EXPECT_EQ(slots[3], kVoteB) << at.at;
            EXPECT_EQ(slots[1500], kVoteC) << at.at;
            slots.erase(3);
            slots.erase(1500);
            if (at.completed || card) {
                // Recorded once, whole, and nothing else.
                ASSERT_EQ(slots.size(), 1u) << "cut at " << at.at << (at.torn ? " torn" : "");
                EXPECT_EQ(slots.begin()->second, kVoteA) << at.at;
            } else {
                EXPECT_TRUE(slots.empty()) << "cut at " << at.at << (at.torn ? " torn" : "");
            }
            EXPECT_EQ(box.Ram(), disk) << at.at;
            EXPECT_EQ(FileExists(box.Diskette(1) + "/CTRLVOTE"), at.completed);
            EXPECT_EQ(SUPPORT, 'R');
        };
        // The working copy's bytes, the control file's create and write, the diskette's bytes.
        EXPECT_EQ(RunPowerCutCampaign(c), 2 * kLength + 2);
    }
}

TEST_F(PowerCut, TheCardCounter) {
    std::string before = OpenedStore();
    before.replace(Adresse_Vote(10), kLength, Enciphered(kVoteA, 10));  // the third vote
    PowerCutCampaign c;
    c.prepare = [&] {
        box.PowerOn();
        box.SetRam(before);
        box.SetDisk(before);
    };
    c.operation = [] { Write_Counter("0003", 4); };
    c.restart = [&] {
        box.PowerOn();
        Switch_Support();
        Recupere_Nb_Cartes();
        char text[8];
        std::snprintf(text, sizeof text, "%04d", *piNOMBRE_VOTES1);
        if (Read_Counter(1) != *piNOMBRE_VOTES1) {
            Write_Counter(text, 4);
        }
    };
    c.check = [&](const CutPoint& at) {
        std::string after = before;
        after.replace(2000, 4, "0003");
        EXPECT_EQ(box.Disk(), after) << at.at;
        EXPECT_EQ(box.Ram(), after) << at.at;
    };
    EXPECT_EQ(RunPowerCutCampaign(c), 8);
}

TEST_F(PowerCut, AFlag) {
    PowerCutCampaign c;
    c.prepare = [&] {
        box.PowerOn();
        std::string image = OpenedStore();
        image[121] = '\xFF';
        image.replace(100, 15, std::string(15, '\xFF'));
        box.SetRam(image);
        box.SetDisk(image);
    };
    c.operation = [] {
        Encode_E_Variable(kAddrOpened, 1);
        Check_Read_Write();
    };
    c.restart = [&] {
        box.PowerOn();
        Disk_Ram_Load();
    };
    c.check = [&](const CutPoint& at) {
        const char flag = box.Disk()[121];
        EXPECT_TRUE(flag == '\xFF' || flag == 1) << at.at;
        EXPECT_EQ(flag == 1, at.completed || (at.at == 2 && CutWriteKept(at)));
        EXPECT_EQ(box.Ram(), box.Disk());
    };
    EXPECT_EQ(RunPowerCutCampaign(c), 2);
}

}  // namespace
