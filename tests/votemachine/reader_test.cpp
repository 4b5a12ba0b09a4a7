// The voting machine's reader facade: the ORVAN terminal's reader on its link at 0x300, the
// TESSARIO reader on COM2, against the emulated readers and a scripted one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "CARDORV.h"
#include "ETATMACH.h"
#include "LECTEUR.h"
#include "card_slots.h"
#include "link_peer.h"
#include "machine.h"
#include "orvan_emulator.h"
#include "pc.h"
#include "reader_link.h"
#include "scratch.h"
#include "tessario_emulator.h"
#include "transcod.h"
#include "uart8250.h"

using machine::CardSlots;
using machine::Machine;
using machine::MachineScope;

namespace {

// The PC timer divides 1,193,182 Hz by 65536, which gives about 18.2 ticks a second, or some
// 54,925 microseconds a tick.
constexpr double kTickMicros = 65536.0 / 1193182.0 * 1e6;

double TicksSince(Machine& m, machine::Micros start) {
    return static_cast<double>(m.Now() - start) / kTickMicros;
}

// Returns a copy, so each test hands Lecteur_Init a pointer to its own local and not to the shared
// s_ParametersMachine.
s_Parameters Params() {
    return s_ParametersMachine;
}

// Member order matters: scope_ and link_ are built from m_, so m_ is declared before them and
// outlives them. The destructor body runs before any member goes, so the library's reader is
// destroyed while the machine and its link still exist.
class OrvanTerminalReader : public ::testing::Test {
  protected:
    OrvanTerminalReader() : scope_(m_), link_(m_, 0x300, 5) {}
    ~OrvanTerminalReader() override { DestroyLibCardReader(); }

    // The emulated reader on the link, and the facade's reader initialised.
    machine::OrvanReaderEmulator* Emulator() {
        auto r = std::make_unique<machine::OrvanReaderEmulator>(CardSlots(dir_ / "vm"),
                                                                machine::OrvanTransport::EchoLink);
        // The pointer is taken before the move, which leaves r empty. The link owns the emulator
        // from then on; the test only borrows it. Attaching comes before Init() so that a reader
        // is present when the facade starts.
        machine::OrvanReaderEmulator* e = r.get();
        link_.Attach(std::move(r));
        Init();
        return e;
    }
    // Same steps as Emulator(), but this peer answers only with what the test sends, and its echo
    // can be switched off to provoke time-outs.
    ScriptedReader* Scripted() {
        auto r = std::make_unique<ScriptedReader>();
        ScriptedReader* s = r.get();
        link_.Attach(std::move(r));
        Init();
        return s;
    }
    // The order is fixed: InitLibCardReader creates the reader that Lecteur_Init then sets up.
    // Without one, Lecteur_Init returns kNoCardReader.
    void Init() {
        EXPECT_EQ(InitLibCardReader(PC_ORVAN_VOTE_1), 0);
        s_Parameters p = Params();
        EXPECT_EQ(Lecteur_Init(&p), 0);
    }
    // Usable only after Init(). The cast holds because Init() selects PC_ORVAN_VOTE_1, and without
    // a reader the pointer would be null.
    CCardReaderOrvan& Reader() { return *static_cast<CCardReaderOrvan*>(GetLibCardReader()); }

    testsupport::ScratchDir dir_;
    Machine m_;
    MachineScope scope_;
    machine::ReaderLinkPort link_;
};

TEST_F(OrvanTerminalReader, AnswersBecomeResults) {
    machine::OrvanReaderEmulator* e = Emulator();
    struct Case {
        const char* what;
        const char* answer;  // what the reader sends in place of its own answer
        int (*operation)(char* card);
        int result;
        const char* card;  // what the read leaves in the card buffer
    };
    const std::string longCard(80, 'K');
    // The same status digit means different results per operation: "x00" is 0 for a write but 1
    // for an eject, and "x01" makes an eject return 20. In a read, 'a' counts as 10 and the
    // unknown 'z' becomes 4; in a write, '7' is reported as 6, like a jam. The closing \r never
    // reaches the card buffer, while a trailing space in the card's text does.
    const std::vector<Case> cases = {
        {"read: blank card", "x02\r", [](char* c) { return CardReaderRead(c); }, 2, "x02"},
        {"read: a card's text", "4Z2C70ABCDN \r", [](char* c) { return CardReaderRead(c); }, 0,
         "4Z2C70ABCDN "},
        {"read: damaged", "x03\r", [](char* c) { return CardReaderRead(c); }, 3, "x03"},
        {"read: status 'a'", "x0a\r", [](char* c) { return CardReaderRead(c); }, 10, "x0a"},
        {"read: status 'z'", "x0z\r", [](char* c) { return CardReaderRead(c); }, 4, "x0z"},
        {"write: done", "x00\r", [](char*) { return CardReaderWrite("12"); }, 0, nullptr},
        {"write: jammed", "x06\r", [](char*) { return CardReaderWrite("12"); }, 6, nullptr},
        {"write: status '7'", "x07\r", [](char*) { return CardReaderWrite("12"); }, 6, nullptr},
        {"eject: done", "x00\r", [](char*) { return CardReaderEject(0); }, 1, nullptr},
        {"eject: no card", "x01\r", [](char*) { return CardReaderEject(0); }, 20, nullptr},
        {"status: no card", "x80\r", [](char*) { return CardReaderStatus(); }, 0, nullptr},
        {"tempo", "x00\r", [](char*) { return CardReaderTempo(); }, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e->QueueAnswer(c.answer);
        // A fresh zeroed buffer per case keeps the text of an earlier read from satisfying the
        // comparison.
        char card[kCardBuffer] = {};
        EXPECT_EQ(c.operation(card), c.result);
        if (c.card != nullptr) {
            EXPECT_STREQ(card, c.card);
        }
    }
    e->QueueAnswer("x81\r");
    EXPECT_NE(CardReaderStatus(), 0);

    // A card text of 80 characters is cut to 74.
    e->QueueAnswer(longCard + "\r");
    char card[kCardBuffer] = {};
    EXPECT_EQ(CardReaderRead(card), 0);
    EXPECT_EQ(std::string(card), longCard.substr(0, 74));
}

TEST_F(OrvanTerminalReader, CardCycleOnTheEmulatedReader) {
    machine::OrvanReaderEmulator* e = Emulator();
    EXPECT_EQ(CardReaderWaitCard(), 1);
    e->InsertCard("voter", "4Z2C70ABCDN ");
    int state = 1;
    // Each poll returns at once, so the delay is what moves the machine's clock on and lets the
    // reader's byte arrive. The bound of 1000 polls turns a card that is never announced into a
    // failed check instead of an endless loop.
    for (int i = 0; i < 1000 && state != 97; ++i) {
        state = CardReaderWaitCard();
        dos::delay(1);
    }
    EXPECT_EQ(state, 97);
    char card[kCardBuffer] = {};
    EXPECT_EQ(CardReaderRead(card), 0);
    EXPECT_STREQ(card, "4Z2C70ABCDN ");
    EXPECT_EQ(CardReaderWrite("4Z2C71ABCDN 1"), 0);
    EXPECT_NE(CardReaderStatus(), 0);  // a card inside
    EXPECT_EQ(CardReaderEject(0), 1);
    EXPECT_EQ(*e->slots().Take(), "4Z2C71ABCDN 1");
    EXPECT_EQ(CardReaderStatus(), 0);
    // The voter's card goes back to the mouth: "f", not "e", which sends it out at the far side.
    EXPECT_EQ(e->commands(), (std::vector<std::string>{"r", "w4Z2C71ABCDN 1", "s", "f", "s"}));
}

TEST_F(OrvanTerminalReader, WaitCardTakesOneByte) {
    // Both bytes are on the link before the first call, so the results show that a call consumes
    // one byte and leaves the next. 97 is the character 'a', the sign of a card; another byte or
    // none gives 1.
    ScriptedReader* s = Scripted();
    s->Send("ba");
    dos::delay(20);
    EXPECT_EQ(CardReaderWaitCard(), 1);   // the 'b', gone
    EXPECT_EQ(CardReaderWaitCard(), 97);  // then the 'a'
    EXPECT_EQ(CardReaderWaitCard(), 1);
}

TEST_F(OrvanTerminalReader, AfterAMissingEchoTheCommandWaitsForTheNextCall) {
    ScriptedReader* s = Scripted();
    s->echo = false;
    EXPECT_NE(CardReaderStatus(), 0);  // nothing answered: an empty reply, not "x80"
    // The missing echo is reported to the next call, whose command stays queued.
    s->echo = true;
    // Clears the first call's command, so the text checked at the end holds only what went out
    // after the echo came back.
    s->received.clear();
    const machine::Micros before = m_.Now();
    EXPECT_EQ(CardReaderStatus(), 4);
    // Under two ticks means the second call did not wait for an answer; it only passed on the
    // earlier failure. Its "s" goes out with the next call, ahead of that call's own "t2".
    EXPECT_LT(TicksSince(m_, before), 2.0);
    EXPECT_EQ(CardReaderTempo(), 0);
    EXPECT_EQ(s->Text(), "s\rt2\r");
}

TEST_F(OrvanTerminalReader, AnswerTimeOutAcrossMidnight) {
    ScriptedReader* s = Scripted();
    s->echo = true;  // echoes, never answers
    // The BIOS tick count restarts at midnight. Set 100 ticks before it, the wait ends on the same
    // day; set 10 before, it crosses over, and a plain end-minus-start would go negative. Both
    // must last equally long.
    for (std::uint32_t before : {100u, 10u}) {
        SCOPED_TRACE(std::to_string(before) + " ticks before midnight");
        dos::biostime(1, static_cast<long>(machine::kTicksPerDay - before));
        const machine::Micros start = m_.Now();
        // The time-out does not show in the result, which is 0 as for a good answer; only the
        // empty reply tells them apart.
        EXPECT_EQ(CardReaderTempo(), 0);
        EXPECT_EQ(Reader().Reply()[0], 0);
        // The 57 ticks of the wait, whether or not midnight falls inside them.
        EXPECT_NEAR(TicksSince(m_, start), 58.0, 1.5);
    }
}

TEST(ReaderFacade, WithoutAReader) {
    // Readers are held globally by the library, so any left by an earlier test is removed first.
    // PC_ORVAN_URNE_1 then yields none.
    DestroyLibCardReader();
    char card[kCardBuffer] = {};
    s_Parameters p = Params();
    EXPECT_EQ(InitLibCardReader(PC_ORVAN_URNE_1), -1);
    EXPECT_EQ(GetLibCardReader(), nullptr);
    EXPECT_EQ(Lecteur_Init(&p), kNoCardReader);
    EXPECT_EQ(CardReaderRead(card), kNoCardReader);
    EXPECT_EQ(CardReaderWrite("x"), kNoCardReader);
    EXPECT_EQ(CardReaderEject(0), kNoCardReader);
    EXPECT_EQ(CardReaderStatus(), kNoCardReader);
    EXPECT_EQ(CardReaderTempo(), kNoCardReader);
    EXPECT_EQ(CardReaderWaitCard(), kNoCardReader);
    // These two do not use kNoCardReader: the queue check reports 0 and the direct command a null
    // pointer.
    EXPECT_EQ(CardReaderCheckQueue(), 0);
    EXPECT_EQ(CardReaderCommandDirect('1', '0', nullptr), nullptr);
}

class TessarioMachineReader : public ::testing::Test {
  protected:
    TessarioMachineReader() : scope_(m_) {
        auto r = std::make_unique<machine::TessarioReaderEmulator>(CardSlots(dir_ / "vm"));
        emu_ = r.get();
        // Ports count from zero, so Com(1) is COM2. The port takes ownership and emu_ stays a
        // borrowed pointer.
        m_.Com(1)->Attach(std::move(r));
        EXPECT_EQ(InitLibCardReader(PC_TESSARIO_VOTE), 0);
        s_Parameters p = Params();
        EXPECT_EQ(Lecteur_Init(&p), 0);
    }
    ~TessarioMachineReader() override { DestroyLibCardReader(); }

    testsupport::ScratchDir dir_;
    Machine m_;
    MachineScope scope_;
    machine::TessarioReaderEmulator* emu_;
};

TEST_F(TessarioMachineReader, EjectWaitsUntilTheCardIsTaken) {
    // This reader's cards hold encoded digits, so the test encodes the text before inserting it,
    // and the read must return the plain text again.
    const std::string digits = CTransCodeTessario::Instance()->Encoding("4Z2C70ABCDN ");
    emu_->slots().Insert("voter", digits);
    EXPECT_EQ(CardReaderWaitCard(), 97);
    char card[kCardBuffer] = {};
    EXPECT_EQ(CardReaderRead(card), 0);
    EXPECT_STREQ(card, "4Z2C70ABCDN ");

    // Taken after two seconds: the eject ends then.
    m_.After(2'000'000, [this] { emu_->slots().Take(); });
    machine::Micros start = m_.Now();
    EXPECT_EQ(CardReaderEject(0), 1);
    EXPECT_NEAR(static_cast<double>(m_.Now() - start) / 1e6, 2.0, 0.3);

    // Never taken: five attempts of about 100 ticks, then 21.
    emu_->slots().Insert("voter", digits);
    EXPECT_EQ(CardReaderRead(card), 0);
    // Forgets the commands of the first eject, which would otherwise be counted among the five
    // below. 500 ticks are about 27.5 seconds of machine time.
    emu_->ResetCounts();
    start = m_.Now();
    EXPECT_EQ(CardReaderEject(0), kEjectCardInMouth);
    EXPECT_NEAR(TicksSince(m_, start), 500.0, 15.0);
    int ejects = 0;
    for (const std::string& c : emu_->commands())
        ejects += c == "C30";
    EXPECT_EQ(ejects, 5);
    // Without a card the eject answers "no card" (1) at once.
    emu_->slots().Take();
    EXPECT_EQ(CardReaderEject(0), 1);
    // An empty TESSARIO reader reports 1 here, whereas the ORVAN reader's status is 0 without a
    // card.
    EXPECT_EQ(CardReaderStatus(), 1);
}

}  // namespace
