// The ballot box's device facade over both families, against the emulated ORVAN station and
// the TESSARIO family's PC devices.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "card_slots.h"
#include "fake_screen.h"
#include "lcd.h"
#include "led.h"
#include "liburne.h"
#include "machine.h"
#include "orvan_emulator.h"
#include "orvan_station.h"
#include "pc.h"
#include "pc_keyboard.h"
#include "scratch.h"
#include "uart8250.h"
#include "urnorvan.h"
#include "urntes.h"
#include "wait.h"

using machine::CardSlots;
using machine::Machine;
using machine::MachineScope;
using machine::OrvanReaderEmulator;
using machine::OrvanStation;
using machine::OrvanTransport;

namespace {

// Takes the facade's display and serial LED board away, which FreeResource leaves.
struct DeviceReset : CLcd {
    // Deriving from CLcd gives access to its static m_phInst. The pointer is nulled after the
    // delete, so a second call deletes null, which does nothing; the fixture calls this both
    // before and after a test.
    static void All() {
        FreeResource();
        delete m_phInst;
        m_phInst = nullptr;
        CSerialLed::DestroyInst();
    }
};

unsigned char PORT_1 = 1;
unsigned char PORT_2 = 2;

class OrvanFacadeTest : public ::testing::Test {
  protected:
    OrvanFacadeTest() : scope_(m_), station_(m_, OrvanStation::Kind::BallotBox) {
        DeviceReset::All();
        fakescreen::layout = 4;
        // The raw pointer is taken before the move, because the unique_ptr is null afterwards.
        // Tests use urn_ to insert cards and look at the slots.
        auto urn = std::make_unique<OrvanReaderEmulator>(CardSlots(dir_ / "urn"),
                                                         OrvanTransport::EchoLink);
        urn_ = urn.get();
        station_.link().Attach(std::move(urn));
        auto validator = std::make_unique<OrvanReaderEmulator>(CardSlots(dir_ / "validator"),
                                                               OrvanTransport::Serial);
        validator_ = validator.get();
        m_.Com(0)->Attach(station_.TapLeds(std::move(validator)));
        // EXPECT is used because a failing ASSERT returns from its function in a way that a
        // constructor does not allow.
        EXPECT_EQ(InitLibrary(PC_ORVAN_URNE_1), 0);
    }
    ~OrvanFacadeTest() override { DeviceReset::All(); }
    // Kept out of the constructor because the LED test needs the state before the validator is set
    // up. A failed ASSERT here leaves only this helper; the calling test goes on.
    void InitReaders() {
        s_Parameters validator{0, 0, 0, 9, 10, 1, 1, 0};
        ASSERT_EQ(LecteurInit(&PORT_1, &validator), 0);
        s_Parameters urn{1000, 5, 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(LecteurInit(&PORT_2, &urn), 0);
    }
    // One collecting step per pass of a polling loop, until it answers.
    template <typename Step>
    int Poll(unsigned char* port, Step step, int ms = 3000) {
        // -1 means no answer yet, and it is also what comes back when the wait runs out, so
        // callers that compare with 0 fail on a timeout. CheckQueue runs on port 2 in each pass,
        // even while port 1 is polled.
        int r = -1;
        testsupport::WaitFor(
            [&] {
                CheckQueue(&PORT_2);
                r = step(port);
                return r != -1;
            },
            ms);
        return r;
    }

    // Members are built in this order and destroyed in reverse: the directory outlives the
    // emulators whose card slots lie in it, and the machine exists before the scope and the
    // station that take it.
    testsupport::ScratchDir dir_;
    Machine m_;
    MachineScope scope_;
    OrvanStation station_;
    OrvanReaderEmulator* urn_;
    OrvanReaderEmulator* validator_;
    char reply_[100] = {};
};

// Of the bytes tried, 1 alone selects the validator; 0, 7 and 255 fall to the urn's reader just as
// 2 does.
TEST_F(OrvanFacadeTest, PortByteChoosesTheReader) {
    EXPECT_EQ(gucPortValidator, 1);
    EXPECT_EQ(gucPortUrne, 2);
    struct Case {
        unsigned char port;
        bool validator;
    } cases[] = {{1, true}, {2, false}, {0, false}, {7, false}, {255, false}};
    for (Case c : cases) {
        SCOPED_TRACE("port byte " + std::to_string(c.port));
        CCardReaderUrneManager* reader = GetCardReader(&c.port);
        ASSERT_NE(reader, nullptr);
        if (c.validator)
            EXPECT_NE(dynamic_cast<CCardReaderValidatorOrvan*>(reader), nullptr) << int(c.port);
        else
            EXPECT_NE(dynamic_cast<CCardReaderUrneOrvan*>(reader), nullptr) << int(c.port);
    }
    EXPECT_EQ(GetCardReader(&PORT_1)->GetPointerCom(), &gPortValidator);
}

TEST_F(OrvanFacadeTest, BoxDevices) {
    machine::OrvanBoxPort& box = *station_.box();
    machine::PrinterPortLcd& lcd = *station_.lcd();
    Lcd_Init();
    // The arguments are row, column and text. A line reads back padded to 20 characters: the 8 of
    // BUREAU 7 and 12 blanks, or 2 blanks, OK and 16 blanks.
    EXPECT_EQ(Lcd_Affiche(0, 0, "BUREAU 7"), 21);
    EXPECT_EQ(Lcd_Affiche(1, 2, "OK"), 21);
    EXPECT_EQ(lcd.Line(0), "BUREAU 7            ");
    EXPECT_EQ(lcd.Line(1), "  OK                ");

    Light_LED(0x28);
    EXPECT_EQ(box.lamp(), 8);
    EXPECT_TRUE(box.relay());
    Battery_Off();
    EXPECT_FALSE(box.relay());
    EXPECT_EQ(box.lamp(), 0);
    Battery_On();
    EXPECT_TRUE(box.relay());
    // Bit 0x20 works inverted: 0 with the mains present, set when they are gone. The mask leaves
    // the other bits out of the check.
    EXPECT_EQ(ReadBatteryState() & 0x20, 0);
    box.SetMains(false);
    EXPECT_EQ(ReadBatteryState() & 0x20, 0x20) << "the power watch sees the mains gone";
    box.SetMains(true);

    EXPECT_EQ(Kbhit(0x20, 0), 0);
    box.KeyDown('7');
    EXPECT_EQ(Kbhit(0x20, 0), '7');
    box.KeyUp('7');
    // The key press has to be scheduled before Getch, which finds no key at first and waits for
    // one.
    m_.After(300'000, [&box] { box.PressKey('O'); });
    EXPECT_EQ(Getch(0x20), 'O');
    EXPECT_TRUE(box.relay()) << "the keypad keeps the relay on";
}

// The port byte does not pick the line here: the urn's byte and a null pointer both reach the
// board on the validator's line.
TEST_F(OrvanFacadeTest, SerialLedBoardSharesTheValidatorsLine) {
    EXPECT_EQ(Lecteur_Set_Led(&PORT_2, 2), -210) << "no port before the validator is set up";
    InitReaders();
    EXPECT_EQ(Lecteur_Set_Led(&PORT_2, 2), 0);
    EXPECT_EQ(station_.ledBoard()->value(), 2);
    EXPECT_EQ(Lecteur_Set_Led(nullptr, 3), 0);
    EXPECT_EQ(station_.ledBoard()->value(), 3);
    EXPECT_TRUE(validator_->commands().empty()) << "the reader passes the numbers over";
}

TEST_F(OrvanFacadeTest, CardsThroughBothReaders) {
    InitReaders();
    // The validator's replies end in a carriage return and the urn's do not, so the expected texts
    // differ by port.
    EXPECT_EQ(LecteurPutTempo(&PORT_1, reply_), 0);
    EXPECT_STREQ(reply_, "x00\r");
    EXPECT_EQ(LecteurPutTempo(&PORT_2, reply_), 0);
    EXPECT_STREQ(reply_, "x00");

    // The validator prepares a blank card.
    validator_->InsertCard("voter", "");
    // The command call starts the work and a status call collects the result. The feed counts as
    // done at 97; other values become -1, so Poll goes on.
    EXPECT_EQ(Poll(&PORT_1, [](unsigned char* p) { return LecteurStatusFeed(p) == 97 ? 0 : -1; }),
              0);
    EXPECT_EQ(LecteurRead(&PORT_1), 0);
    EXPECT_EQ(Poll(&PORT_1, [&](unsigned char* p) { return LecteurValide(p, reply_); }), 0);
    EXPECT_STREQ(reply_, "x02\r");
    EXPECT_EQ(LecteurWrite(&PORT_1, "RECORD-7"), 0);
    EXPECT_EQ(Poll(&PORT_1, [&](unsigned char* p) { return LecteurStatusWrite(p, reply_); }), 0);
    EXPECT_STREQ(reply_, "x00\r");
    EXPECT_EQ(LecteurEject(&PORT_1, 0), 0);
    EXPECT_EQ(Poll(&PORT_1, [&](unsigned char* p) { return LecteurStatusEject(p, reply_); }), 0);
    // Ejecting with 0 hands the card back, so it can be taken from the slot. With 1, as on the urn
    // below, it ends in the box, which lists it by name.
    std::optional<std::string> card = validator_->slots().Take();
    EXPECT_EQ(card, "RECORD-7");

    // The voter puts it into the urn, which keeps it.
    urn_->InsertCard("voter", *card);
    EXPECT_EQ(Poll(&PORT_2, [](unsigned char* p) { return LecteurStatusFeed(p) == 97 ? 0 : -1; }),
              0);
    EXPECT_EQ(LecteurRead(&PORT_2), 0);
    EXPECT_EQ(Poll(&PORT_2, [&](unsigned char* p) { return LecteurEnregistre(p, reply_); }), 0);
    EXPECT_STREQ(reply_, "RECORD-7");
    EXPECT_EQ(LecteurEject(&PORT_2, 1), 0);
    EXPECT_EQ(Poll(&PORT_2, [&](unsigned char* p) { return LecteurStatusEject(p, reply_); }), 0);
    EXPECT_STREQ(reply_, "x00");
    EXPECT_EQ(LecteurGetPosition(&PORT_2), 0);
    EXPECT_EQ(Poll(&PORT_2, [&](unsigned char* p) { return LecteurVide(p, reply_); }), 0);
    EXPECT_STREQ(reply_, "x80");
    EXPECT_EQ(LecteurDeblock(&PORT_2), 0);
    EXPECT_EQ(Poll(&PORT_2, [&](unsigned char* p) { return LecteurStatusDeblock(p, reply_); }), 0);
    EXPECT_STREQ(reply_, "x00");
    EXPECT_EQ(urn_->slots().Box(), std::vector<std::string>{"voter"});

    EXPECT_EQ(GetVersionCommande(&PORT_2, reply_), 0);
    EXPECT_EQ(GetProtocol(&PORT_1, reply_), 0);
    EXPECT_EQ(Lecteur_CardPosition(&PORT_2), 0);
    EXPECT_EQ(CloseConnection(&PORT_2), 0);
    EXPECT_EQ(CheckQueue(&PORT_2), 0);
    EXPECT_EQ(CheckQueue(&PORT_1), 0);
}

TEST_F(OrvanFacadeTest, Timers) {
    m_.SetTicks(5000);
    EXPECT_EQ(SetTimer(1), CurrentTime());
    EXPECT_EQ(GetTimer(1), 5000u);
    // 2000 ms at about 18.2 ticks a second make some 36 ticks. TimerCompare gives 1 while the
    // limit is not reached, so 30 yields 0 and 40 yields 1.
    dos::delay(2000);
    EXPECT_EQ(SetTimer(2), CurrentTime());
    EXPECT_EQ(TimerCompare(1, 30), 0) << "about 36 ticks since timer 1 was set";
    EXPECT_EQ(TimerCompare(1, 40), 1);
    EXPECT_EQ(TimerCompare(2, 1), 1);
    // Timer 1 would give 0 here, with 36 ticks against a limit of 1, so the result shows that
    // timer 2 was used.
    EXPECT_EQ(TimerCompare(7, 1), 1) << "any other number is timer 2";
}

TEST(TessarioFacade, DevicesOfThePc) {
    Machine m;
    MachineScope scope(m);
    DeviceReset::All();
    fakescreen::layout = 1;
    fakescreen::writes.clear();
    ASSERT_EQ(InitLibrary(PC_TESSARIO_URNE), 0);
    // Both ports give the same class in this family, so the two readers are told apart by their
    // addresses and type characters.
    auto* validator = dynamic_cast<CCardReaderValidatorTes*>(GetCardReader(&PORT_1));
    auto* urn = dynamic_cast<CCardReaderValidatorTes*>(GetCardReader(&PORT_2));
    ASSERT_TRUE(validator && urn);
    EXPECT_NE(validator, urn);
    EXPECT_EQ(validator->GetType(), '1');
    EXPECT_EQ(urn->GetType(), '2');
    EXPECT_EQ(ReadBatteryState(), 0x1F);
    EXPECT_EQ(Lecteur_Set_Led(&PORT_1, 2), 0);
    EXPECT_EQ(Lcd_Affiche(0, 0, "BUREAU"), 0);
    ASSERT_FALSE(fakescreen::writes.empty());
    EXPECT_EQ(fakescreen::writes.back(), (std::pair<int, std::string>{8, "BUREAU"}));
    char reply[100] = {};
    EXPECT_EQ(LecteurPutTempo(&PORT_2, reply), 0);
    EXPECT_STREQ(reply, "x00");
    m.keyboard().PressKey('s');
    EXPECT_EQ(Getch(0), 'S');
    DeviceReset::All();
}

}  // namespace
