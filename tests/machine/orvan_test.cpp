// The ORVAN family's emulated hardware at port level: the reader link and the reader
// emulator on it, the display controller, the LED board, the station and its settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "card_slots.h"
#include "led_board.h"
#include "machine.h"
#include "orvan_emulator.h"
#include "orvan_station.h"
#include "pc.h"
#include "peer.h"
#include "printer_lcd.h"
#include "reader_link.h"
#include "scratch.h"
#include "settings.h"
#include "uart8250.h"
#include "wait.h"

using machine::CardSlots;
using machine::Machine;
using machine::MachineScope;
using machine::OrvanReaderEmulator;
using machine::OrvanTransport;

namespace {

// The host side of the link, polled: IRQ 5 stays masked.
class LinkHost : public ::testing::Test {
  protected:
    LinkHost() : scope_(m_), link_(m_, 0x300, 5) {
        auto r =
            std::make_unique<OrvanReaderEmulator>(CardSlots(dir_ / "r"), OrvanTransport::EchoLink);
        reader_ = r.get();
        link_.Attach(std::move(r));
    }
    // The next byte from the reader, or -1 after `ms` of machine time.
    int Next(int ms = 100) {
        if (!testsupport::WaitFor([&] { return link_.requestRaised(); }, ms, 100))
            return -1;
        return dos::inportb(0x300);
    }
    // Sends a command, checking each echo.
    void Command(const std::string& text) {
        for (char c : text) {
            dos::outportb(0x300, static_cast<unsigned char>(c));
            ASSERT_EQ(Next(), static_cast<unsigned char>(c)) << "echo of " << c;
        }
    }
    // Puts a card into the mouth and takes the reader's announcement, echoing it.
    void Insert(const std::string& name, const std::string& record) {
        reader_->InsertCard(name, record);
        ASSERT_EQ(Next(), 'a');
        dos::outportb(0x300, 'a');
    }
    // The answer, echoing each byte.
    std::string Answer() {
        std::string s;
        for (int b; s.size() < 200 && (b = Next(200)) != -1;) {
            s += static_cast<char>(b);
            dos::outportb(0x300, static_cast<unsigned char>(b));
            if (b == '\r')
                break;
        }
        return s;
    }

    testsupport::ScratchDir dir_;
    Machine m_;
    MachineScope scope_;
    machine::ReaderLinkPort link_;
    // Not owned: the link holds the emulator, and the pointer is good for as long as the link
    // keeps it.
    OrvanReaderEmulator* reader_;
};

TEST_F(LinkHost, CommandsAndAnswers) {
    struct Step {
        const char* command;
        const char* answer;
    } steps[] = {
        {"s\r", "x80\r"},  {"r\r", "x01\r"}, {"q\r", "x04\r"},
        {"t2\r", "x00\r"}, {"x\r", "x00\r"},  // nothing to give back is no fault
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        Command(s.command);
        EXPECT_EQ(Answer(), s.answer);
    }
    Insert("c", "");
    Command("r\r");
    EXPECT_EQ(Answer(), "x02\r") << "a blank card";
    Command("wHELLO 42\r");
    EXPECT_EQ(Answer(), "x00\r");
    Command("s\r");
    EXPECT_EQ(Answer(), "x81\r");
    Command("r\r");
    EXPECT_EQ(Answer(), "HELLO 42\r");
    Command("f\r");
    EXPECT_EQ(Answer(), "x00\r");
    Command("s\r");
    EXPECT_EQ(Answer(), "x84\r");
    reader_->CheckSlot();
    EXPECT_EQ(Next(), -1) << "a card given back is not announced again";
    reader_->slots().Take();
    reader_->CheckSlot();  // the mouth is empty again
    reader_->slots().Insert("bad", "AB\x01");
    reader_->CheckSlot();
    EXPECT_EQ(Next(), 'a');
    dos::outportb(0x300, 'a');
    Command("r\r");
    EXPECT_EQ(Answer(), "x03\r") << "not printable";
    Command("w" + std::string(126, 'z') + "\r");
    EXPECT_EQ(Answer(), "x04\r") << "more than the card holds";
    Command("o\r");
    EXPECT_EQ(Answer(), "x00\r");
    EXPECT_EQ(reader_->slots().Box(), std::vector<std::string>{"bad"});
}

// A card the reader gave back lies in its mouth until it is taken, whatever the host asks
// meanwhile; a card pushed in at once after it was taken is announced.
TEST_F(LinkHost, AGivenBackCardStaysInTheMouthUntilTaken) {
    Insert("voter", "CARD");
    Command("r\r");
    EXPECT_EQ(Answer(), "CARD\r");
    Command("x\r");
    EXPECT_EQ(Answer(), "x00\r");
    const machine::Micros ejected = m_.Now();
    while (m_.Now() - ejected < 60'000'000) {
        EXPECT_EQ(Next(5000), -1) << "not announced again";
        Command("r\r");
        ASSERT_EQ(Answer(), "x01\r") << "not drawn in again";
        Command("s\r");
        ASSERT_EQ(Answer(), "x84\r") << "in the mouth";
    }
    std::string name;
    EXPECT_EQ(reader_->slots().Take(&name), "CARD");
    EXPECT_EQ(name, "voter");
    reader_->slots().Insert("next", "NEXT");  // at once, between two looks at the mouth
    EXPECT_EQ(Next(300), 'a');
    dos::outportb(0x300, 'a');
    Command("r\r");
    EXPECT_EQ(Answer(), "NEXT\r");
}

// Each command letter moves the card its own way: "x" and "f" back to the mouth, "o" and "e"
// out at the far side, into the box.
TEST_F(LinkHost, EachEjectLetterMovesTheCardItsWay) {
    const struct {
        char letter;
        bool boxed;
    } letters[] = {{'x', false}, {'f', false}, {'o', true}, {'e', true}};
    for (const auto& l : letters) {
        SCOPED_TRACE(l.letter);
        Insert("card", "TEXT");
        Command("r\r");
        EXPECT_EQ(Answer(), "TEXT\r");
        Command(std::string(1, l.letter) + "\r");
        EXPECT_EQ(Answer(), "x00\r");
        EXPECT_EQ(reader_->slots().Box().size(), l.boxed ? 1u : 0u);
        EXPECT_EQ(reader_->slots().Where(),
                  l.boxed ? CardSlots::Place::None : CardSlots::Place::Slot);
        reader_->slots().Take();
        std::filesystem::remove_all(reader_->slots().BoxDir());
        std::filesystem::create_directories(reader_->slots().BoxDir());
    }
}

// An announcement the host did not take in (no echo: its link was not set up yet) is made
// again until it is.
TEST_F(LinkHost, AnUnheardAnnouncementIsMadeAgain) {
    reader_->InsertCard("voter", "CARD");
    EXPECT_EQ(Next(), 'a');
    EXPECT_EQ(Next(1500), 'a') << "not echoed: announced again";
    dos::outportb(0x300, 'a');
    EXPECT_EQ(Next(3000), -1) << "heard: once";
}

TEST_F(LinkHost, AnswerStopsWhenTheHostDoesNotEcho) {
    Command("s\r");
    // The 'x' is read but deliberately not echoed, which holds back the rest of x80. Within the
    // following second of machine time the reader gives up and counts one missed echo.
    EXPECT_EQ(Next(), 'x');
    EXPECT_EQ(Next(1000), -1) << "no echo, no next byte";
    EXPECT_EQ(reader_->missedEchoes(), 1);
    Command("s\r");
    EXPECT_EQ(Answer(), "x80\r") << "the reader answers the next command afresh";
}

TEST_F(LinkHost, Faults) {
    reader_->QueueJams(1);
    Insert("c", "CARD");
    Command("r\r");
    EXPECT_EQ(Answer(), "x06\r");
    Command("o\r");
    EXPECT_EQ(Answer(), "x06\r") << "jammed until unblocked";
    Command("m\r");
    EXPECT_EQ(Answer(), "x00\r");
    Command("r\r");
    EXPECT_EQ(Answer(), "CARD\r");

    reader_->QueueAnswer("x0");
    Command("s\r");
    EXPECT_EQ(Answer(), "x0") << "a raw answer, as queued";
    reader_->SetNoReply(true);
    Command("s\r");
    EXPECT_EQ(Answer(), "") << "echoed, never answered";
    reader_->SetSilent(true);
    dos::outportb(0x300, 's');
    EXPECT_EQ(Next(), -1) << "silent: not even the echo";
    EXPECT_EQ(reader_->commands().size(), 6u);
}

TEST_F(LinkHost, AReaderPolledAllDayKeepsOnlyItsLastCommands) {
    const std::size_t kept = OrvanReaderEmulator::kKeptCommands;
    reader_->SetNoReply(true);
    for (std::size_t i = 0; i < 3 * kept; ++i)
        Command(i + 1 == 3 * kept ? "q\r" : "s\r");
    EXPECT_GE(reader_->commands().size(), kept);
    EXPECT_LE(reader_->commands().size(), 2 * kept);
    EXPECT_EQ(reader_->commands().back(), "q");
}

// On a serial line the reader speaks only while the host holds DTR on: a card pushed in while
// the host's line was down is announced once it comes up.
TEST(OrvanSerialReader, ACardPushedInWhileTheLineIsDownIsAnnouncedWhenItComesUp) {
    testsupport::ScratchDir dir;
    Machine m;
    MachineScope scope(m);
    auto r =
        std::make_unique<OrvanReaderEmulator>(CardSlots(dir / "validator"), OrvanTransport::Serial);
    OrvanReaderEmulator* reader = r.get();
    m.Com(0)->Attach(std::move(r));
    dos::outportb(0x3FB, 0x80);  // 9600 baud, 8 data bits, odd parity, 1 stop bit
    dos::outportb(0x3F8, 12);
    dos::outportb(0x3F9, 0);
    dos::outportb(0x3FB, 0x0B);
    auto received = [](int ms) {
        return testsupport::WaitFor([] { return (dos::inportb(0x3FD) & 0x01) != 0; }, ms, 100)
                   ? dos::inportb(0x3F8)
                   : -1;
    };
    reader->slots().Insert("voter", "");
    EXPECT_EQ(received(2000), -1) << "DTR off: nobody listens";
    dos::outportb(0x3FC, 0x03);  // DTR and RTS on
    EXPECT_EQ(received(500), 'a');
    EXPECT_EQ(received(2000), -1) << "once";
}

TEST(ReaderLink, LatchOverrunAndInterrupt) {
    Machine m;
    MachineScope scope(m);
    machine::ReaderLinkPort link(m, 0x3E8, 5);
    auto p = std::make_unique<RecordingPeer>();
    RecordingPeer* peer = p.get();
    link.Attach(std::move(p));
    // Both bytes are sent before the host reads any, so the second arrives while the first is
    // still in the latch.
    peer->Send('1');
    peer->Send('2');
    dos::delay(5);
    EXPECT_TRUE(link.requestRaised());
    // IRQ 5 is bit 5 of the first interrupt controller's request register, hence 0x20.
    EXPECT_TRUE(m.pic(0).irr() & 0x20);
    EXPECT_EQ(dos::inportb(0x3E8), '2') << "the unread byte was replaced";
    EXPECT_EQ(link.overruns(), 1);
    EXPECT_FALSE(link.requestRaised());
    EXPECT_EQ(dos::inportb(0x3E8), '2') << "the latch keeps its byte";
    dos::outportb(0x3E8, 'w');
    dos::delay(5);
    ASSERT_EQ(peer->received.size(), 1u);
    EXPECT_EQ(peer->received[0].byte, 'w');
}

TEST(PrinterLcd, Controller) {
    Machine m;
    MachineScope scope(m);
    machine::PrinterPortLcd lcd(m);
    auto send = [](bool command, std::uint8_t byte) {
        dos::outportb(0x378, byte);
        // Bit 1 tells a command (3, 2, 3) from data (1, 0, 1). Bit 0 goes 1, 0, 1, and since the
        // printer port inverts it, the enable line rises on the second write and falls on the
        // third, which takes the byte. The final 3 leaves the lines at rest.
        unsigned char c = command ? 3 : 1;
        for (unsigned char v :
             {static_cast<unsigned char>(c & 3), static_cast<unsigned char>(c & 2),
              static_cast<unsigned char>(c & 3), static_cast<unsigned char>(3)})
            dos::outportb(0x37A, v);
    };
    auto text = [&](const std::string& s) {
        for (char c : s)
            send(false, static_cast<std::uint8_t>(c));
    };
    EXPECT_FALSE(lcd.displayOn());
    send(true, 0x0C);
    EXPECT_TRUE(lcd.displayOn());
    EXPECT_FALSE(lcd.cursorOn());
    text("HELLO");
    EXPECT_EQ(lcd.Line(0), "HELLO               ");
    send(true, 0xC0 | 18);
    text("ABCD");  // runs past the 20th column into memory not shown
    EXPECT_EQ(lcd.Line(1), std::string(18, ' ') + "AB");
    send(true, 0x80 | 0x27);
    text("YZ");  // the end of line 0 runs on into line 1
    EXPECT_EQ(lcd.Line(1), "Z" + std::string(17, ' ') + "AB");
    // The shift moves the visible window and leaves the memory alone, which is why home brings the
    // H back.
    send(true, 0x18);  // display shift left
    EXPECT_EQ(lcd.Line(0), "ELLO                ");
    send(true, 0x02);  // home
    EXPECT_EQ(lcd.Line(0), "HELLO               ");
    send(true, 0x10);  // cursor left from 0 wraps to the end of line 1
    EXPECT_EQ(lcd.address(), 0x67);
    send(true, 0x48);  // character generator: its data is not shown
    text("Q");
    send(true, 0x01);
    EXPECT_EQ(lcd.Line(0), std::string(20, ' '));
    EXPECT_EQ(lcd.address(), 0);
    // Only a falling enable line takes a byte.
    dos::outportb(0x378, 'X');
    // Bit 1 changes but bit 0 stays 1, so the enable line does not move and the X on the data port
    // is ignored.
    dos::outportb(0x37A, 3);
    dos::outportb(0x37A, 1);
    EXPECT_EQ(lcd.Line(0), std::string(20, ' '));
}

TEST(SerialLedBoard, TakesLinesOfDigitsOnly) {
    machine::SerialLedBoard board;
    machine::LineSettings line{9600, 8, 'O', 1};
    auto send = [&](const std::string& s, machine::LineSettings how, std::uint8_t errors = 0) {
        for (char c : s)
            board.Receive(static_cast<std::uint8_t>(c), how, errors);
    };
    // A carriage return closes each line. Only 2, 12 and 0 get through: letters, other line
    // settings, a parity error and an empty line each keep a line out of the values.
    send("2\r", line);
    send("t0\r", line);
    send("r\r", line);
    send("w0123\r", line);
    send("12\r", line);
    send("3\r", {9600, 7, 'E', 1});
    send("4\r", line, machine::kLineParityError);
    send("\r", line);
    send("0\r", line);
    EXPECT_EQ(board.values(), (std::vector<int>{2, 12, 0}));
    EXPECT_EQ(board.value(), 0);
}

TEST(OrvanStation, PanelAndKeys) {
    Machine m;
    MachineScope scope(m);
    EXPECT_EQ(machine::OrvanStation::Of(m), nullptr);
    {
        machine::OrvanStation station(m, machine::OrvanStation::Kind::BallotBox);
        EXPECT_EQ(machine::OrvanStation::Of(m), &station);
        EXPECT_TRUE(station.HandleKey('5'));
        EXPECT_TRUE(station.box()->Held('5'));
        // The key is matched without regard to case here: a small 'n' holds down 'N'.
        EXPECT_TRUE(station.HandleKey('n'));
        EXPECT_TRUE(station.box()->Held('N'));
        EXPECT_FALSE(station.HandleKey('q'));
        EXPECT_TRUE(station.HandleKey('p'));
        EXPECT_FALSE(station.box()->mains());
        EXPECT_TRUE(station.HandleKey('b'));
        EXPECT_FALSE(station.box()->batteryFitted());
        dos::delay(500);
        EXPECT_FALSE(station.box()->Held('5')) << "a person's key goes up again";
        // No display byte was written, so both rows are blank. The lamp and relay come from this
        // port write, the mains and battery states from the keys 'p' and 'b' above.
        dos::outportb(0x3E0, 0x38);
        EXPECT_EQ(station.PanelText(), "|" + std::string(20, ' ') + "|\n|" + std::string(20, ' ') +
                                           "|\nlamp 24, relay on, mains off, battery out\n");
    }
    EXPECT_EQ(machine::OrvanStation::Of(m), nullptr);
    // The block above has ended the first station, so the machine is free for another. This kind
    // has no ballot box, and the digit key that worked there is refused.
    machine::OrvanStation terminal(m, machine::OrvanStation::Kind::VotingTerminal);
    EXPECT_EQ(terminal.link().port(), 0x300);
    EXPECT_EQ(terminal.box(), nullptr);
    EXPECT_FALSE(terminal.HandleKey('5'));
}

TEST(OrvanSettings, DeviceTexts) {
    testsupport::ScratchDir dir;
    // Set before the readers are made, because their card directories lie under it, as readers/
    // plus the name in the device text.
    setenv("STATION_DIR", dir.path().c_str(), 1);
    Machine m;
    std::string error;
    auto peer = machine::MakeSerialPeer(m, "orvan:validator,jam=2,late=50", &error);
    ASSERT_TRUE(peer) << error;
    auto* reader = static_cast<OrvanReaderEmulator*>(peer.get());
    EXPECT_EQ(reader->transport(), OrvanTransport::Serial);
    // The text gives milliseconds and the option holds microseconds: late=50 becomes 50,000.
    EXPECT_EQ(reader->options().lateBy, 50'000u);
    EXPECT_EQ(reader->slots().dir(), dir.path() + "/readers/validator");
    auto link = machine::MakeLinkPeer("orvan:urn,silent", &error);
    ASSERT_TRUE(link) << error;
    EXPECT_EQ(static_cast<OrvanReaderEmulator*>(link.get())->transport(), OrvanTransport::EchoLink);
    // "none" is a valid choice and also returns null, so a caller has to look at the error text to
    // tell it from a bad device text.
    EXPECT_FALSE(machine::MakeLinkPeer("none", &error));
    EXPECT_TRUE(error.empty());
    for (const char* wrong : {"orvan:", "orvan:a/b", "orvan:urn,jam=x", "orvan:urn,loud"}) {
        EXPECT_FALSE(machine::MakeSerialPeer(m, wrong, &error)) << wrong;
        EXPECT_FALSE(error.empty()) << wrong;
        EXPECT_FALSE(machine::MakeLinkPeer(wrong, &error)) << wrong;
        EXPECT_FALSE(error.empty()) << wrong;
    }
    EXPECT_FALSE(machine::MakeLinkPeer("tessario:urn", &error));
    EXPECT_FALSE(error.empty());
    unsetenv("STATION_DIR");
}

}  // namespace
