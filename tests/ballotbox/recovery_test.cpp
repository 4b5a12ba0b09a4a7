// The control file a:\CTRLVOTE and the operations that settle a vote a power failure left half
// done, and the index file a:urne.Ind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EPROM.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "box.h"
#include "dosfile.h"
#include "scratch.h"

namespace {

using boxtest::BlankImage;
using boxtest::Box;
using boxtest::Family;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr int kSlot = 7;
constexpr int kLength = 25;  // V = 20

// Fixture around one vote in slot 7: its plain text, its enciphered record, and a working copy and
// diskette that both start blank. Each test then chooses which copies hold the record and what
// state the control file is in.
class Recovery : public ::testing::Test {
  protected:
    Recovery() {
        address = Adresse_Vote(kSlot);
        // The last argument tells how the number is read: 0 goes with an address, as here, and 1
        // with a slot number. The key depends on the address, so the same vote enciphers
        // differently in another slot.
        char key[16];
        Generate_Password(key, address, 0);
        char buf[80];
        std::memcpy(buf, vote.data(), kLength);
        Encrypt_Decrypt(buf, key, kLength);
        // The length is passed explicitly because the record starts with a 0x00 byte; assigning it
        // as a C string would give an empty record.
        record.assign(buf, kLength);
        box.SetRam(BlankImage());
        box.SetDisk(BlankImage());
    }

    // The control file as the record's write leaves it (`size` bytes of it).
    void Control(std::size_t size = 79) {
        // Layout: the address in bytes 0 to 3, low byte first, then the record in bytes 4 to 28.
        // Two address bytes are enough here: slot 7 lies at 5100 + 7 * 25 = 5275, so bytes 2 and 3
        // stay zero.
        std::string c(79, '\0');
        c[0] = static_cast<char>(address & 0xFF);
        c[1] = static_cast<char>(address >> 8);
        c.replace(4, kLength, record);
        WriteFile(box.Diskette(1) + "/CTRLVOTE", c.substr(0, size));
    }
    // Lays the record into a copy of the image as an interrupted write could leave it. Byte 0 is
    // handled apart because it is written last: 12 with `firstToo` false gives bytes 1 to 11 and
    // leaves byte 0 erased.
    std::string WithRecord(std::string image, std::size_t bytes = kLength, bool firstToo = true) {
        for (std::size_t i = 1; i < bytes; ++i) {
            image[address + i] = record[i];
        }
        if (firstToo) {
            image[address] = record[0];
        }
        return image;
    }
    bool ControlExists() { return FileExists(box.Diskette(1) + "/CTRLVOTE"); }

    Box box{Family::Tessario};
    // Byte 0 of this vote enciphers to 0x00 (it equals the key's first character).
    std::string vote = "1F3CN 2123400000000000000";
    long address = 0;
    std::string record;
};

TEST_F(Recovery, ARecordThatNeverReachedTheDisketteIsRewrittenAtItsAddress) {
    // The tests on raw comparison depend on this: if the vote or key changed so that byte 0 were
    // not 0x00, they would still pass but no longer cover the hard case.
    ASSERT_EQ(record[0], '\0');
    box.SetRam(WithRecord(BlankImage()));
    Control();
    char out[80];
    EXPECT_EQ(Test_CtrlVote(), 1);
    // The result 0 says the record is not on the diskette; the vote is still deciphered from the
    // control file into `out`.
    EXPECT_EQ(Read_Vote(out), 0);
    EXPECT_EQ(std::string(out), vote);
    EXPECT_EQ(Restore_Vote("1F3CN 2999900000000000000"), 0);  // another card's vote
    EXPECT_EQ(box.Disk(), BlankImage());
    EXPECT_EQ(Restore_Vote(vote.c_str()), 1);
    EXPECT_EQ(box.Disk(), WithRecord(BlankImage()));
    EXPECT_EQ(Read_Vote(out), 1);
    EXPECT_TRUE(ControlExists());  // its removal is the caller's
}

TEST_F(Recovery, ARecordCutBeforeItsFirstByteIsNotWhole) {
    // The first byte is written last and enciphers to 0: a single-byte read could not tell
    // it from an erased byte, so the bytes are compared raw.
    box.SetDisk(WithRecord(BlankImage(), kLength, false));
    Control();
    char out[80];
    EXPECT_EQ(Read_Vote(out), 0);
    // Disk_Writed takes no handle, so the test must open the global FEdsk before the call and
    // close it afterwards.
    FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
    EXPECT_EQ(Disk_Writed(address), 0);  // and the slot still reads as free
    dos::close(FEdsk);
    EXPECT_EQ(Restore_Vote(vote.c_str()), 1);
    EXPECT_EQ(Read_Vote(out), 1);
}

TEST_F(Recovery, ATornControlFileCountsAsAbsent) {
    // 28 bytes, one short of the 4 + 25 that hold the address and the whole record.
    Control(4 + kLength - 1);
    EXPECT_EQ(Test_CtrlVote(), 0);
    EXPECT_FALSE(ControlExists());
    struct Operation {
        const char* name;
        int (*run)();
    };
    // Each operation gets a fresh torn file, since each must discard it by itself without relying
    // on an earlier Test_CtrlVote.
    const Operation operations[] = {{"Read_Vote",
                                     [] {
                                         char out[80];
                                         return Read_Vote(out);
                                     }},
                                    {"Cancel_Vote", [] { return Cancel_Vote(); }},
                                    {"Check_vote", [] { return Check_vote(); }},
                                    {"Restore_Vote", [] { return Restore_Vote(""); }}};
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        Control(10);
        operation.run();
        EXPECT_FALSE(ControlExists());
        EXPECT_EQ(SUPPORT, 'R');
    }
    // The file is written again before each call because the previous one removed it. Cancel_Vote
    // reports 1 here, as there is nothing to cancel, whereas a missing control file gives 0.
    Control(10);
    char out[80];
    EXPECT_EQ(Read_Vote(out), 0);
    Control(10);
    EXPECT_EQ(Cancel_Vote(), 1);
    Control(10);
    EXPECT_EQ(Check_vote(), 0);
    Control(4 + kLength);  // a short file that holds the whole record is good
    EXPECT_EQ(Test_CtrlVote(), 1);
    EXPECT_EQ(Read_Vote(out), 0);
}

// The control file lies outside every MAC: an address that is not a vote slot's makes it no
// control file at all, whatever bytes it holds, and no store byte there is touched.
TEST_F(Recovery, AControlFileWhoseAddressIsNoVoteSlotCountsAsAbsent) {
    std::string image = BlankImage();
    image.replace(kAddrIdentifier, 15, "001002003150699");
    image[kAddrClosed] = 0;
    image[kAddrOpened] = 1;
    image = WithRecord(image);
    // In order: an address in the header, one byte past the start of slot 7, a slot number out of
    // range, and an address beyond the end of the image.
    const long addresses[] = {kAddrIdentifier, address + 1, Adresse_Vote(2000), 0xFFFFFFFFL};
    for (const long at : addresses) {
        SCOPED_TRACE("address " + std::to_string(at));
        box.SetRam(image);
        box.SetDisk(image);
        dos::unlink("a:\\LOG.ERR");
        // The address and, where the image has bytes there, those bytes as its record.
        std::string c(79, '\0');
        for (int i = 0; i < 4; ++i) {
            c[i] = static_cast<char>((static_cast<unsigned long>(at) >> (8 * i)) & 0xFF);
        }
        // Storing the image's own bytes as the record makes a comparison with the store succeed,
        // so the address check alone keeps Cancel_Vote and Check_vote from erasing them. The last
        // address has no bytes to copy, and substr would throw there.
        if (at + kLength <= kImageSize) {
            c.replace(4, kLength, image.substr(static_cast<std::size_t>(at), kLength));
        }
        WriteFile(box.Diskette(1) + "/CTRLVOTE", c);
        // Filled beforehand so that the empty string expected below must have been written by
        // Read_Vote.
        char out[80] = "x";
        EXPECT_EQ(Test_CtrlVote(), 0);
        EXPECT_EQ(Read_Vote(out), 0);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(Cancel_Vote(), 1);
        EXPECT_EQ(Check_vote(), 0);
        // A refused control file gives -1, distinct from the 0 returned when the card's vote does
        // not match.
        EXPECT_EQ(Restore_Vote(vote.c_str()), -1);
        EXPECT_EQ(box.Ram(), image);
        EXPECT_EQ(box.Disk(), image);
        EXPECT_EQ(SUPPORT, 'R');
        // One entry per call, in the order of the calls above. Five refusals also show that the
        // file stays in place between calls, unlike a torn one, which is deleted.
        std::string log;
        for (const char* op :
             {"Test_CtrlVote", "Read_Vote", "Cancel_Vote", "Check_vote", "Restore_Vote"}) {
            log += "Control file a:\\CTRLVOTE refused (address " + std::to_string(at) +
                   " is no vote slot) in " + op + " function.\nFile source EPROM\n";
        }
        EXPECT_EQ(box.Log(), log);
    }
}

TEST_F(Recovery, CancellingTakesTheRecordFromTheDiskette) {
    const std::string disk = WithRecord(BlankImage());
    struct Case {
        const char* name;
        std::string diskette;
        int result;
    };
    // The result is 1 in every case: it means that the diskette no longer holds the record, not
    // that something was erased.
    const Case cases[] = {
        {"the record on the diskette", disk, 1},
        {"no record: nothing to do", BlankImage(), 1},
        {"a record cut while written: erased too", WithRecord(BlankImage(), 12, false), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.SetDisk(c.diskette);
        Control();
        EXPECT_EQ(Cancel_Vote(), c.result);
        EXPECT_EQ(box.Disk(), BlankImage());
    }
    std::string other = BlankImage();
    other.replace(address, kLength, std::string(kLength, 'Q'));  // another vote is left alone
    box.SetDisk(other);
    EXPECT_EQ(Cancel_Vote(), 1);
    EXPECT_EQ(box.Disk(), other);
    dos::unlink("a:FE_Dsk");
    EXPECT_EQ(Cancel_Vote(), 0);
    // With no control file there is no address to work from, so the record on the diskette must
    // stay as it is.
    dos::unlink("a:\\CTRLVOTE");
    box.SetDisk(disk);
    EXPECT_EQ(Cancel_Vote(), 0);
    EXPECT_EQ(box.Disk(), disk);
    // Just the two failed opens are logged; the successful cancellations before them leave no
    // entry.
    EXPECT_EQ(box.Log(),
              "Error opening file a:FE_Dsk in Cancel_Vote function.\nFile source: EPROM\n"
              "Error opening file a:\\CTRLVOTE in Cancel_Vote function.\n"
              "File source EPROM\n");
}

TEST_F(Recovery, WithdrawingAVoteFromBothCopies) {
    const std::string with = WithRecord(BlankImage());
    struct Case {
        const char* name;
        std::string ram, disk;
        int result;
    };
    // The result follows the diskette first: 2 if the record was there, whatever the working copy
    // held, 1 if it was in the working copy alone, 0 if in neither. Both copies end up blank each
    // time.
    const Case cases[] = {
        {"in both copies", with, with, 2},
        {"in the working copy only", with, BlankImage(), 1},
        {"on the diskette only", BlankImage(), with, 2},
        {"in neither", BlankImage(), BlankImage(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.SetRam(c.ram);
        box.SetDisk(c.disk);
        Control();
        EXPECT_EQ(Check_vote(), c.result);
        EXPECT_EQ(box.Ram(), BlankImage());
        EXPECT_EQ(box.Disk(), BlankImage());
    }
    dos::unlink("a:FE_Dsk");
    EXPECT_EQ(Check_vote(), -2);
    // Both store files are now missing, and -1 replaces -2: the failure on the working copy takes
    // precedence over the one on the diskette.
    dos::unlink("c:FE_Ram");
    EXPECT_EQ(Check_vote(), -1);
    dos::unlink("a:\\CTRLVOTE");
    EXPECT_EQ(Check_vote(), -1);
}

TEST_F(Recovery, TheIndexFile) {
    std::string image = BlankImage();
    const std::string table = "001002003150699Commune        1702\n00500\n";
    image.replace(kAddrTable, table.size(), table);
    box.SetRam(image);
    Down_Load_Ind();
    // 31 characters are kept: the 15 of the identifier, the name padded to 15, and the first digit
    // of 1702. A line end is then added.
    EXPECT_EQ(ReadFile(box.Diskette(1) + "/urne.Ind"), table.substr(0, 31) + "\r\n");

    // An erased byte ends the text early: with 0xFF at offset 20, just the 20 characters before it
    // are written.
    image[kAddrTable + 20] = '\xFF';
    box.SetRam(image);
    Down_Load_Ind();
    EXPECT_EQ(ReadFile(box.Diskette(1) + "/urne.Ind"), table.substr(0, 20) + "\r\n");

    SUPPORT = 'E';
    box.SetEprom(image);
    dos::unlink("a:urne.Ind");
    Down_Load_Ind();
    EXPECT_EQ(ReadFile(box.Diskette(1) + "/urne.Ind"), table.substr(0, 20) + "\r\n");

    // With this support no table text is copied, yet the file is still rewritten, so the earlier
    // contents do not survive.
    SUPPORT = 'N';
    Down_Load_Ind();
    EXPECT_EQ(ReadFile(box.Diskette(1) + "/urne.Ind"), "\r\n");
}

}  // namespace
