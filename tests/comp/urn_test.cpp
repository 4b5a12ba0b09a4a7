// The ballot box's TESSARIO reader: the reply vocabulary, the pairing of Send and collect,
// and one card carried from the validator to a voting machine and into the urn.
#include <gtest/gtest.h>

#include <cstring>

#include "cardtes.h"
#include "reader_fixture.h"
#include "urntes.h"

namespace {

TEST(ReplyVocabulary, BothReaderTypes) {
    struct Case {
        int code;
        const char* validatorText;
        int validatorResult;
        const char* urnText;  // "-" leaves the text unchanged
        int urnResult;
    } cases[] = {
        {0, "x00", 0, "x00", 0},      {1, "x00", 0, "x00", 0},      {97, "x00", 0, "x00", 0},
        {200, "x00", 0, "x00", 0},    {20, "x01", 1, "x01", 1},     {2, "x02", 2, "x02", 2},
        {3, "x03", 3, "x03", 3},      {10, "x0c0", 10, "x0c0", 10}, {-160, "x0d0", 9, "x0d0", 9},
        {-162, "x0d0", 9, "x0d0", 9}, {-163, "x0d0", 9, "x0d0", 9}, {-165, "x0e", 0, "x0e", 0},
        {-100, "x01", 20, "x0d0", 9}, {-130, "x01", 20, "-", 0},    {-120, "x01", 20, "-", 0},
        {-174, "x01", 20, "-", 0},    {5, "x01", 20, "-", 0},       {4, "x01", 20, "-", 0},
    };
    CCardReaderValidatorTes validator, urn;
    validator.SetType('1');
    urn.SetType('2');
    for (const Case& c : cases) {
        char text[16] = "-";
        EXPECT_EQ(validator.TestRetour(c.code, text), c.validatorResult) << c.code;
        EXPECT_STREQ(text, c.validatorText) << c.code;
        std::strcpy(text, "-");
        EXPECT_EQ(urn.TestRetour(c.code, text), c.urnResult) << c.code;
        EXPECT_STREQ(text, c.urnText) << c.code;
    }
}

class UrnReaderTest : public ::testing::Test {
  protected:
    UrnReaderTest() : bench_(dir_ / "urn") {
        urn_.SetType('2');
        s_Parameters p{};
        p.iComPort = 0;
        p.iComParam = 0xFA;
        EXPECT_EQ(urn_.LecteurInit(&p), 0);
        em_ = bench_.emulator;
    }
    testsupport::ScratchDir dir_;
    ReaderBench bench_;
    CCardReaderValidatorTes urn_;
    machine::TessarioReaderEmulator* em_;
};

TEST_F(UrnReaderTest, StatusReadAndPairing) {
    char text[100];
    EXPECT_EQ(urn_.SendStatusCommande(), 1);
    EXPECT_EQ(urn_.StatusCommande(text), 0);
    EXPECT_STREQ(text, "x82");
    em_->slots().Insert("v", "0102");
    EXPECT_EQ(urn_.WaitCard(), 97);
    urn_.SendStatusCommande();
    urn_.StatusCommande(text);
    EXPECT_STREQ(text, "x84");

    EXPECT_EQ(urn_.SendReadCommande(nullptr), 0);
    EXPECT_EQ(urn_.ReadCommande(text), 0);
    EXPECT_STREQ(text, "12");
    std::strcpy(text, "same");
    EXPECT_EQ(urn_.ReadCommande(text), 0) << "no pending Send: nothing";
    EXPECT_STREQ(text, "same");

    // A second Send before the collecting call is refused and sends nothing.
    em_->ResetCounts();
    EXPECT_EQ(urn_.SendEjectCommande(0), 97);
    EXPECT_EQ(urn_.SendEjectCommande(1), 0);
    EXPECT_EQ(em_->counts().frames, 1);
    EXPECT_EQ(urn_.EjectCommande(text), 0);
    EXPECT_STREQ(text, "x00");
    EXPECT_EQ(urn_.Tempo(text), 0);
    EXPECT_STREQ(text, "x00");
}

TEST_F(UrnReaderTest, FailedReadGivesAVocabularyTextNeverOldCardData) {
    char text[100];
    em_->slots().Insert("v", "0102");
    ASSERT_EQ(urn_.SendReadCommande(nullptr), 0);
    ASSERT_EQ(urn_.ReadCommande(text), 0);
    ASSERT_STREQ(text, "12");
    // The next command is a write, collected as a read: the card data of the earlier read
    // must not come back as this command's answer.
    ASSERT_EQ(urn_.SendWriteCommande("34"), 0);
    std::strcpy(text, "");
    EXPECT_EQ(urn_.ReadCommande(text), 0);
    EXPECT_STRNE(text, "12");

    // A read whose exchange fails is an unexpected answer: "x0e", no card data.
    em_->SetFrameFault(machine::FrameAnswer::Silence);
    EXPECT_EQ(urn_.SendReadCommande(nullptr), -165);
    urn_.ReadCommande(text);
    EXPECT_STREQ(text, "x0e");
}

// One card travels: prepared by the validator of the ballot box, voted at a voting machine
// (another machine, another process in the station), kept by the urn reader.
TEST(CardJourney, ValidatorVotingMachineUrn) {
    testsupport::ScratchDir dir;
    const std::string blank = "blank.card";
    const std::string prepared = "ABC12 0 N";
    const std::string voted = "ABC12 1 N0123";

    ReaderBench box(dir / "urn", 0);
    machine::TessarioReaderEmulator* urnReader = box.emulator;
    machine::TessarioReaderEmulator* validatorReader = box.Add(dir / "validator", 1);
    CCardReaderValidatorTes validator, urn;
    validator.SetType('1');
    urn.SetType('2');
    s_Parameters com2{0, 0, 1, 0xFA, 0, 0, 0, 0}, com1{0, 0, 0, 0xFA, 0, 0, 0, 0};
    ASSERT_EQ(validator.LecteurInit(&com2), 0);
    ASSERT_EQ(urn.LecteurInit(&com1), 0);

    char text[100];
    validatorReader->slots().Insert(blank, "");
    ASSERT_EQ(validator.WaitCard(), 97);
    validator.SendReadCommande(nullptr);
    validator.ReadCommande(text);
    EXPECT_STREQ(text, "x02");
    ASSERT_EQ(validator.SendWriteCommande(prepared.c_str()), 0);
    validator.WriteCommande(text);
    EXPECT_STREQ(text, "x00");
    ASSERT_EQ(validator.SendEjectCommande(0), 97);
    validator.EjectCommande(text);
    std::string name;
    std::optional<std::string> card = validatorReader->slots().Take(&name);
    ASSERT_TRUE(card);
    EXPECT_EQ(name, blank);

    {
        machine::Machine vm;
        machine::MachineScope scope(vm);
        auto r = std::make_unique<machine::TessarioReaderEmulator>(machine::CardSlots(dir / "vm"));
        machine::TessarioReaderEmulator* vmReader = r.get();
        vm.Com(1)->Attach(std::move(r));
        CCardReaderTes reader;  // the voting machine's settings
        ASSERT_EQ(reader.LecteurInit(&com2), 0);
        vmReader->slots().Insert(name, *card);
        ASSERT_EQ(reader.WaitCard(), 97);
        ASSERT_EQ(reader.ReadCommande(text), 0);
        EXPECT_EQ(std::string(text), prepared);
        ASSERT_EQ(reader.WriteCommande(voted.c_str()), 0);
        ASSERT_EQ(reader.ReadCommande(text), 0);
        EXPECT_EQ(std::string(text), voted);
        EXPECT_EQ(reader.EjectCommande(0), 97);
        card = vmReader->slots().Take(&name);
        ASSERT_TRUE(card);
    }

    urnReader->slots().Insert(name, *card);
    ASSERT_EQ(urn.WaitCard(), 97);
    ASSERT_EQ(urn.SendReadCommande(nullptr), 0);
    urn.ReadCommande(text);
    EXPECT_EQ(std::string(text), voted);
    ASSERT_EQ(urn.SendEjectCommande(1), 1);
    urn.EjectCommande(text);
    EXPECT_STREQ(text, "x00");
    EXPECT_EQ(urnReader->slots().Box(), std::vector<std::string>{blank});
    EXPECT_EQ(urnReader->slots().Where(), machine::CardSlots::Place::None);
}

}  // namespace
