// The named contents of the vote store: flags, strings, vote records and their keys, the card
// counter, the slot table and the counters in three copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EPROM.h"
#include "PCURNE.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "box.h"
#include "dosfile.h"
#include "road.h"
#include "scratch.h"

namespace {

using boxtest::BlankImage;
using boxtest::Box;
using boxtest::Family;

// A vote as the box keeps it (V + 5 characters) for V = 20.
std::string Vote(char category, const std::string& tail = "1") {
    // Four characters in the CRC's place, the category at index 4, the list code " 3", then the
    // tail, filled up with zeros to 20 + 5 characters.
    std::string v = std::string("A1B2") + category + " 3" + tail;
    v.resize(25, '0');
    return v;
}

// The vote enciphered as the store keeps it in a slot, worked out from the layout (V = 20:
// slot n at 5100 + 25 n) and the box's short password.
std::string Enciphered(const std::string& vote, int slot) {
    return boxtest::RecordCipher(vote, 5100 + 25L * slot, CMinipassword);
}

class Variables : public ::testing::Test {
  protected:
    // The member box is constructed before this body runs, so both media can be blanked here and
    // each test starts from an erased store.
    Variables() {
        box.SetRam(BlankImage());
        box.SetDisk(BlankImage());
    }
    Box box{Family::Tessario};
};

TEST_F(Variables, OnlyTheTwoFlagsAreOneByteVariables) {
    // Address 122 lies just behind the two flags. The write is dropped on both media, and the read
    // at 400 leaves the caller's variable as it was.
    Encode_E_Variable(122, 1);
    char out = 'x';
    Recupere_E_Variable(400, &out, 1);
    EXPECT_EQ(out, 'x');
    EXPECT_EQ(box.Ram(), BlankImage());
    EXPECT_EQ(box.Disk(), BlankImage());

    Encode_E_Variable(kAddrOpened, 1);
    Check_Read_Write();
    EXPECT_EQ(box.Ram()[121], 1);
    EXPECT_EQ(box.Disk()[121], 1);
    Recupere_E_Variable(kAddrOpened, &out, 1);
    EXPECT_EQ(out, 1);
    Recupere_E_Variable(kAddrClosed, &out, 1);
    EXPECT_EQ(out, 0);  // erased reads as 0
}

TEST_F(Variables, AReadFromTheDisketteRebuildsTheWorkingCopy) {
    std::string disk = BlankImage();
    disk.replace(100, 15, "001002003150699");
    disk[120] = 1;
    box.SetDisk(disk);
    char id[16];
    // A last argument of 1 reads the working copy and 0 reads the diskette. An erased string comes
    // back empty.
    Recupere_E_Var_String(kAddrIdentifier, id, 15, 1);
    EXPECT_STREQ(id, "");  // from the working copy
    Recupere_E_Var_String(kAddrIdentifier, id, 15, 0);
    EXPECT_STREQ(id, "001002003150699");
    // Reading one string from the diskette carried over the whole image, the flag at 120 included.
    EXPECT_EQ(box.Ram(), disk);

    // Without a support there is nothing to read, but the result is still set, so the caller does
    // not go on with the old text.
    SUPPORT = 'N';
    std::strcpy(id, "stale");
    Recupere_E_Var_String(kAddrIdentifier, id, 15, 1);
    EXPECT_STREQ(id, "");
}

TEST_F(Variables, ARecordIsEncipheredWithTheKeyOfItsAddress) {
    C_VOTE_MAX_BYTE = 20;
    EXPECT_EQ(Adresse_Vote(3), 5175);
    EXPECT_EQ(Adresse_Vote(4), 5200);
    char bySlot[16];
    char byAddress[16];
    Generate_Password(bySlot, 3, 1);
    Generate_Password(byAddress, 5175, 0);
    EXPECT_STREQ(bySlot, byAddress);
    EXPECT_STREQ(bySlot, "103050752177158");  // password and address digits alternate
    const std::string vote = Vote('N');
    const std::string at3 = Enciphered(vote, 3);
    const std::string at4 = Enciphered(vote, 4);
    EXPECT_NE(at3, at4);
    // The box's cipher gives the bytes the layout gives.
    char buf[80];
    std::memcpy(buf, vote.data(), vote.size());
    EXPECT_EQ(Encrypt_Decrypt(buf, bySlot, 25), 25u);
    EXPECT_EQ(std::string(buf, 25), at3);
    for (char c : at3) {
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    }
    EXPECT_NE(at3[4], 0);

    Encode_E_Vote(3, at3.c_str(), 25);
    EXPECT_EQ(box.Ram().substr(5175, 25), at3);
    EXPECT_EQ(box.Disk().substr(5175, 25), at3);
    EXPECT_EQ(box.Ram()[5174], '\xFF');
    EXPECT_EQ(box.Ram()[5200], '\xFF');
    const std::string control = testsupport::ReadFile(box.Diskette(1) + "/CTRLVOTE");
    ASSERT_EQ(control.size(), 79u);
    EXPECT_EQ(control.substr(0, 4), std::string("\x37\x14\0\0", 4));  // 5175, little-endian
    EXPECT_EQ(control.substr(4, 25), at3);
    EXPECT_EQ(bEncodeV, 0);

    char back[80];
    Recupere_E_Vote(3, back, 25);
    char key[16];
    Generate_Password(key, 5175, 0);
    Encrypt_Decrypt(back, key, 25);
    EXPECT_EQ(std::string(back), vote);
    Recupere_E_Vote(4, back, 25);
    Generate_Password(key, 5200, 0);
    Encrypt_Decrypt(back, key, 25);
    EXPECT_NE(std::string(back), vote);
    EXPECT_EQ(Est_Valide_E_Vote(3), 'N');
    EXPECT_EQ(Est_Valide_E_Vote(4), 0);

    // The widest vote the box accepts still leaves the last slot inside the image.
    C_VOTE_MAX_BYTE = kVoteStringMax;
    EXPECT_LE(Adresse_Vote(kSlots - 1) + kVoteStringMax + 5, kImageSize);
}

TEST_F(Variables, CounterCopiesAreRepairedByMajority) {
    struct Case {
        int16_t a, b, c;
        int16_t repaired;
        int errors;
    };
    const Case cases[] = {
        {5, 5, 5, 5, 0}, {5, 5, 7, 5, 0}, {5, 7, 5, 5, 0}, {7, 5, 5, 5, 0}, {5, 6, 7, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.c));
        MULTI_ELEC = 'N';
        *piERROR_COUNT_VOTE = 0;
        *piNOMBRE_VOTES1 = c.a;
        *piNOMBRE_VOTES2 = c.b;
        *piNOMBRE_VOTES3 = c.c;
        Check_Vote_Counters();  // a bad triple is recounted from the (empty) store
        EXPECT_EQ(*piNOMBRE_VOTES1, c.repaired);
        EXPECT_EQ(*piNOMBRE_VOTES2, c.repaired);
        EXPECT_EQ(*piNOMBRE_VOTES3, c.repaired);
        EXPECT_EQ(*piERROR_COUNT_VOTE, c.errors);
    }

    // Several ballots: the categories must add up to the stored votes.
    MULTI_ELEC = 'P';
    *piERROR_COUNT_VOTE = 0;
    Encode_E_Vote(10, Enciphered(Vote('N'), 10).c_str(), 25);
    Encode_E_Vote(11, Enciphered(Vote('S'), 11).c_str(), 25);
    *piNOMBRE_VOTES1 = *piNOMBRE_VOTES2 = *piNOMBRE_VOTES3 = 2;
    *piNOMBRE_NATIO_VOTES1 = *piNOMBRE_NATIO_VOTES2 = *piNOMBRE_NATIO_VOTES3 = 2;
    *piNOMBRE_STR_VOTES1 = *piNOMBRE_STR_VOTES2 = *piNOMBRE_STR_VOTES3 = 1;
    Check_Vote_Counters();
    EXPECT_EQ(*piERROR_COUNT_VOTE, 1);
    EXPECT_EQ(*piNOMBRE_NATIO_VOTES1, 1);
    EXPECT_EQ(*piNOMBRE_STR_VOTES3, 1);
    EXPECT_EQ(*piNOMBRE_VOTES2, 2);
    EXPECT_EQ(Table[10], 1);
    EXPECT_EQ(Table[11], 1);
    EXPECT_EQ(Table[12], 0);
}

TEST_F(Variables, TheCardCounter) {
    std::string ram = BlankImage();
    ram.replace(2000, 4, "0012");
    std::string disk = BlankImage();
    disk.replace(2000, 4, "0011");
    box.SetRam(ram);
    box.SetDisk(disk);
    // The counter is four digits at byte 2000; 0 reads the diskette and 1 the working copy. Unlike
    // the strings, a counter read from the diskette leaves the working copy alone, as the 12 on
    // the next line shows.
    EXPECT_EQ(Read_Counter(0), 11);
    EXPECT_EQ(Read_Counter(1), 12);
    EXPECT_EQ(box.Disk(), ram);  // the working copy wins
    box.SetDisk(BlankImage());
    EXPECT_EQ(Read_Counter(0), 0);  // erased
    dos::unlink("a:FE_Dsk");
    // A missing file gives -1, which keeps it apart from the 0 of an erased counter. Reading the
    // working copy next writes the diskette image anew.
    EXPECT_EQ(Read_Counter(0), -1);
    EXPECT_EQ(Read_Counter(1), 12);
    EXPECT_EQ(box.Disk(), ram);

    Write_Counter("0013", 4);
    EXPECT_EQ(box.Ram().substr(2000, 4), "0013");
    EXPECT_EQ(box.Disk().substr(2000, 4), "0013");
    // Writes to the diskette alone; with 'C', offset 0 is the place of the counter at 2000.
    Encode_Data_Disk(0, "0099", 4, 'C');
    EXPECT_EQ(box.Disk().substr(2000, 4), "0099");
    EXPECT_EQ(box.Ram().substr(2000, 4), "0013");
}

TEST_F(Variables, AFailedMediumIsRebuiltFromTheOther) {
    dos::unlink("a:FE_Dsk");
    // The write fails on the diskette but reaches the working copy, and bErrRead records which
    // medium to rebuild. Check_Read_Write has to follow, as it does the copying.
    Encode_E_Var_String(kAddrIdentifier, "001002003150699", 15);
    EXPECT_EQ(bErrRead, 1);
    Check_Read_Write();
    EXPECT_EQ(box.Disk().substr(100, 15), "001002003150699");
    EXPECT_EQ(box.Log(),
              "Error opening file a:FE_Dsk in Encode_E_Var_String function.\n"
              "File source: VARIABLE\n");

    dos::unlink("c:FE_Ram");
    // The same the other way round: bErrRead_Ram marks the working copy, which is rebuilt from the
    // diskette with the new flag in it.
    Encode_E_Variable(kAddrClosed, 1);
    EXPECT_EQ(bErrRead_Ram, 1);
    Check_Read_Write();
    EXPECT_EQ(box.Ram(), box.Disk());
    EXPECT_EQ(box.Ram()[120], 1);

    // Both failed: no second copy any more, said once with a key.
    dos::unlink("c:FE_Ram");
    dos::unlink("a:FE_Dsk");
    // The key is queued beforehand so that the message has one to take.
    box.Keys("x");
    Encode_E_Variable(kAddrOpened, 1);
    Check_Read_Write();
    EXPECT_EQ(SUPPORT, 'N');
    EXPECT_EQ(box.Line(0), "M060");
}

TEST_F(Variables, RecountAndSlotSearch) {
    C_VOTE_MAX_BYTE = 20;
    MULTI_ELEC = 'P';
    Encode_E_Vote(0, Enciphered(Vote('N'), 0).c_str(), 25);
    // 1999 is the last slot, so the search from it below has to wrap. Slot 0 is used as well,
    // which leaves 1 as the first free one.
    Encode_E_Vote(1999, Enciphered(Vote('S'), 1999).c_str(), 25);
    Recupere_Nb_Cartes();
    EXPECT_EQ(*piNOMBRE_VOTES1, 2);
    EXPECT_EQ(*piNOMBRE_NATIO_VOTES2, 1);
    EXPECT_EQ(*piNOMBRE_STR_VOTES3, 1);
    EXPECT_EQ(Place_Libre(1999), 1);  // wraps past the used slots
    EXPECT_EQ(Place_Libre(0), 1);
    EXPECT_EQ(Place_Libre(500), 500);
    for (int s = 0; s < kSlots; ++s) {
        Table[s] = 1;
    }
    // With all slots used, the search ends after one round instead of going on.
    EXPECT_EQ(Place_Libre(7), -1);
    SUPPORT = 'N';
    std::memset(Table, 0, sizeof Table);
    EXPECT_EQ(Place_Libre(7), -1);  // no store: no search
}

TEST_F(Variables, OnTheEpromASlotWithoutCategoryCountsInNoCategory) {
    SUPPORT = 'E';
    MULTI_ELEC = 'P';
    std::string image = BlankImage();
    // A slot counts as a vote once its first byte is written, but its category comes from byte 4.
    // Slot 5 therefore adds to the total and to neither category: 2 votes, 0 and 1.
    image[Adresse_Vote(5)] = 0x21;  // byte 0 written, category byte still erased
    const std::string whole = Enciphered(Vote('S'), 6);
    image.replace(Adresse_Vote(6), 25, whole);
    box.SetEprom(image);
    Recupere_Nb_Cartes();
    EXPECT_EQ(*piNOMBRE_VOTES1, 2);
    EXPECT_EQ(*piNOMBRE_NATIO_VOTES1, 0);
    EXPECT_EQ(*piNOMBRE_STR_VOTES1, 1);

    // Records on the EPROM go to both copies; the working copy first.
    Encode_E_Vote(7, Enciphered(Vote('N'), 7).c_str(), 25);
    EXPECT_EQ(box.Eprom().substr(Adresse_Vote(7), 25), Enciphered(Vote('N'), 7));
    EXPECT_EQ(box.Ram().substr(Adresse_Vote(7), 25), Enciphered(Vote('N'), 7));
    // On the EPROM a record is stored without the control file that the diskette support writes to
    // A:.
    EXPECT_FALSE(testsupport::FileExists(box.Diskette(1) + "/CTRLVOTE"));
}

}  // namespace
