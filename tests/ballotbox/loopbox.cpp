/*
 * Runs the box's real polling loop against emulated card readers, with a text script playing the
 * people who insert cards and press keys. The constructor attaches one emulator per reader, loads
 * a test election and marks the store as opened for it. Tests then write card files, join the
 * script pieces from Cast, Prepare, Keys and Close, and hand them to Run or RunDay. Much of the
 * state is global to the program under test, so InitReaders has to be called before the loop, and
 * again after a power cut, which Restart does. Time limits count the emulated machine's time, and
 * passing one throws LoopTimeout.
 */
#include "loopbox.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "EPROM.h"
#include "LECTEUR.h"
#include "PCURNE.h"
#include "URNE.h"
#include "URNEMAIN.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "cards.h"
#include "diskette.h"
#include "dosfile.h"
#include "graphics_host.h"
#include "liburne.h"
#include "orvan_station.h"
#include "pc_keyboard.h"
#include "psswd.h"
#include "scr_urne.h"
#include "scratch.h"
#include "script.h"
#include "sysconst.h"
#include "transcod.h"
#include "uart8250.h"
#include "video.h"

namespace boxtest {

namespace {

// Messages that the loop formats with a number.
void NumberFormats() {
    // The doubled percent sign leaves a %d in the stored text for the loop to fill in: slot 96
    // becomes "M096 %d", which shows as "M096 2" for a count of two. Scripts wait for exactly such
    // texts.
    for (int n : {88, 89, 96, 98, 110, 111, 113, 114}) {
        std::snprintf(pszMessage_Point[n], kMessageSlotSize, "M%03d %%d", n);
    }
}

}  // namespace

LoopBox::LoopBox(Family family, const char* electionText, machine::Micros timeLimit)
    : box_(family, timeLimit), election_(testsupport::TestElection(electionText)) {
    const std::string readers = dir() + "/readers/";
    urnSlots_ = std::make_unique<machine::CardSlots>(readers + "urn");
    validatorSlots_ = std::make_unique<machine::CardSlots>(readers + "validator");
    machine::Machine& m = box_.machine();
    if (family == Family::Tessario) {
        // The port takes ownership of the emulator, so the plain pointer is taken before the move;
        // it serves later to read commands and queue answers. Urn on port 0 and validator on port
        // 1 must agree with InitReaders.
        auto urn = std::make_unique<machine::TessarioReaderEmulator>(*urnSlots_);
        tesUrn_ = urn.get();
        m.Com(0)->Attach(std::move(urn));
        auto validator = std::make_unique<machine::TessarioReaderEmulator>(*validatorSlots_);
        tesValidator_ = validator.get();
        m.Com(1)->Attach(std::move(validator));
    } else {
        // Here the urn hangs on the station's own link and the validator takes serial port 0,
        // again matching the parameters in InitReaders.
        machine::OrvanStation* station = machine::OrvanStation::Of(m);
        auto urn = std::make_unique<machine::OrvanReaderEmulator>(
            *urnSlots_, machine::OrvanTransport::EchoLink);
        orvanUrn_ = urn.get();
        station->link().Attach(std::move(urn));
        auto validator = std::make_unique<machine::OrvanReaderEmulator>(
            *validatorSlots_, machine::OrvanTransport::Serial);
        orvanValidator_ = validator.get();
        m.Com(0)->Attach(station->TapLeds(std::move(validator)));
    }
    // Must come before the store is filled: it computes JETON_ETENDU, which is written below as
    // the store's identifier.
    LoadElection();

    // The store opened for this election.
    Switch_Support();
    if (SUPPORT == 'E') {
        Encode_E_Var_String(kAddrFamily, "ORVAN", 5);
        Check_Read_Write();
    }
    Encode_E_Variable(kAddrOpened, 1);
    Check_Read_Write();
    Encode_E_Var_String(kAddrIdentifier, JETON_ETENDU, 15);
    Check_Read_Write();
    // The length comes from strlen, so the terminating zero is not part of what is written.
    Encode_E_Var_String(kAddrTable, Buffer_Par, static_cast<int>(std::strlen(Buffer_Par)));
    Check_Read_Write();
    Recupere_Nb_Cartes();
}

LoopBox::~LoopBox() {
    // The screen state lives outside this object, so it is reset here, or the next box in the same
    // process would inherit it.
    if (screen_) {
        graphics::Reset();
        ScreenU_Reset();
    }
}

void LoopBox::ShowScreen() {
    // Does nothing for the other family, so a test can call it without asking which box it runs
    // on.
    if (family() != Family::Tessario) {
        return;
    }
    graphics::Reset();
    ScreenU_Reset();
    Init_Graph();
    Video_Init(1, 1);
    Video_Screen(1);
    screen_ = true;
}

// The election's table, its check code and the access code's card-check key.
void LoopBox::LoadElection() {
    NumberFormats();
    testsupport::WriteFile(box_.drives().c("URNE.TBL"), mkelection::UrneTbl(election_));
    EXPECT_EQ(Lit_Fichier_ARR("c:URNE.TBL"), 0);
    EXPECT_EQ(Lit_Fichier_PCC("c:URNE.TBL"), 0);
    Calcul_Jeton(JETON_ETENDU, JETON);
    const std::string& code = election_.accessCode;
    std::strcpy(CLEF_URNE, code.c_str());
    // Takes characters 0, 2, 4 and 6 of the access code and appends the fixed part: "ABCDEFGH"
    // would give "ACEG" and then that part. The code therefore needs at least seven characters.
    std::snprintf(CMinipassword, sizeof CMinipassword, "%c%c%c%c%s", code[0], code[2], code[4],
                  code[6], sysconst::Minicodage());
    // The key is made from the whole access code, not from the shortened password above. Card
    // checks are computed with it, so it must be set before a card is judged.
    EXPECT_EQ(computeCardCheckKey(decryptedMacKeyMini, code.c_str()), 0);
}

// Unlike the constructor, this writes nothing to the store, so a test sees the votes and the
// opened mark as the power cut left them. The emulators stay attached; only the program's side is
// set up again.
void LoopBox::Restart() {
    box_.PowerOn();
    bRecCard = 0;  // the loop's memory is gone with the power too
    LoadElection();
    InitLibrary(family() == Family::Orvan ? PC_ORVAN_URNE_1 : PC_TESSARIO_URNE_2);
    InitReaders();
}

std::string LoopBox::dir() const {
    return box_.drives().dir().path();
}

void LoopBox::InitReaders() {
    s_Parameters validator{};
    if (family() == Family::Orvan) {
        validator.iComPort = 0;
        validator.iComParam = 9;
        validator.iBaudRate = 10;
        validator.iDtr = 1;
        validator.iRts = 1;
        validator.iHandshake = 0;
        gsParamMgnCdUrne = s_Parameters{};
        gsParamMgnCdUrne.iAddress = 1000;
        gsParamMgnCdUrne.iIrq = 5;
    } else {
        validator.iComPort = 1;
        validator.iComParam = 0xFA;
        // The urn's parameters are a global, so the whole structure is cleared first; nothing set
        // for an earlier box stays behind.
        gsParamMgnCdUrne = s_Parameters{};
        gsParamMgnCdUrne.iComPort = 0;
        gsParamMgnCdUrne.iComParam = 0xFA;
    }
    ASSERT_EQ(Lecteur_1_Init(&validator), 1);
    ASSERT_EQ(Lecteur_2_Init(&gsParamMgnCdUrne), 1);
}

std::string LoopBox::Voted(char category, const std::string& vote) const {
    std::vector<mkelection::BallotVote> votes;
    std::string error;
    // A vote text that does not parse fails the test with the parser's message, but the function
    // still returns, since a fatal assertion cannot be used where a value is returned.
    EXPECT_TRUE(mkelection::ParseVote(election_, vote, votes, error)) << error;
    std::string record;
    EXPECT_TRUE(mkelection::VotedCard(election_, category, votes, record, error)) << error;
    return record;
}

std::string LoopBox::Blank(char category) const {
    return mkelection::BlankCard(election_, category);
}

// Returns the path relative to the station's directory, the form the script steps and CardRecord
// expect. An empty record makes a blank card.
std::string LoopBox::CardFile(const std::string& name, const std::string& record) const {
    std::string stored = record;
    if (family() == Family::Tessario) {
        // The reader's digits, a piece at a time: a record may be longer than a card holds.
        constexpr std::size_t kPiece = CTransCodeTessario::kMaxChars;
        stored.clear();
        // The last piece may be shorter, and an empty record skips the loop. Each result is
        // appended before the next call to the shared encoder.
        for (std::size_t at = 0; at < record.size(); at += kPiece) {
            const char* digits =
                CTransCodeTessario::Instance()->Encoding(record.substr(at, kPiece).c_str());
            EXPECT_NE(digits, nullptr) << record;
            stored += digits ? digits : "";
        }
    }
    std::filesystem::create_directories(dir() + "/cards");
    const std::string path = "cards/" + name;
    machine::CardSlots::WriteCard(dir() + "/" + path, stored);
    return path;
}

std::string LoopBox::CardRecord(const std::string& path) const {
    const auto stored = machine::CardSlots::ReadCard(dir() + "/" + path);
    if (!stored) {
        return "<no card>";
    }
    // A blank card is returned as an empty string without decoding, which keeps it distinct from
    // "<no card>" and "<undecodable>".
    if (family() == Family::Tessario && !stored->empty()) {
        const char* text = CTransCodeTessario::Instance()->Decoding(stored->c_str());
        return text ? text : "<undecodable>";
    }
    return *stored;
}

std::string LoopBox::Cast(const std::string& cardPath, bool handedBack) const {
    std::string s = "insert urn " + cardPath + "\n";
    // Seeing the card inside first shows that the reader drew it in, so the later wait at the
    // mouth means it was handed back. A kept card is instead awaited until it has left the reader.
    if (handedBack) {
        s += "until card urn inside within 20000\n";
        s += "until card urn mouth within 20000\n";
        s += "take urn cards/\n";
    } else {
        s += "until card urn none within 20000\n";
    }
    // The urn goes back to waiting for the next card.
    s += "wait 1500\n";
    return s;
}

std::string LoopBox::Prepare(const std::string& cardPath) const {
    return "insert validator " + cardPath +
           "\n"
           "until card validator inside within 20000\n"
           "until card validator mouth within 20000\n"
           "take validator cards/\n"
           "wait 500\n";
}

std::string LoopBox::Keys(const std::string& keys) const {
    return (family() == Family::Orvan ? "keypad " : "type ") + keys + "\n";
}

std::string LoopBox::Close() const {
    std::string s;
    // A closing key is refused while a reader moves a card, so the key is repeated once a second
    // for twenty seconds. The loop may end at any of these presses.
    for (int i = 0; i < 20; ++i) {
        s += Keys("2") + "wait 1000\n";
    }
    return s;
}

void LoopBox::Run(const std::string& script, unsigned long limitMs) {
    Loop(script, limitMs, false);
}

void LoopBox::RunDay(const std::string& script, unsigned long limitMs) {
    Loop(script, limitMs, true);
}

void LoopBox::Loop(const std::string& script, unsigned long limitMs, bool day) {
    machine::Machine& m = box_.machine();
    machine::ScriptOptions options;
    options.stationDir = dir();
    std::string error;
    script_ = machine::StartScript(m, script, &error, options);
    // A script that does not parse leaves this function at once, so the loop never starts without
    // its driver.
    ASSERT_TRUE(script_) << error;
    s_Definition definition{family() == Family::Orvan ? PC_ORVAN_URNE_1 : PC_TESSARIO_URNE_2,
                            MAGREADER_NONE, LIGHTPEN_NONE, 0};
    Within(limitMs, [&] {
        // With day false the loop runs once and Fermeture_Urne is not called. With day true a
        // result of 0 from it, a closing not carried out, sends control back into the loop.
        do {
            Boucle_Lecteur(&definition);
        } while (day && Fermeture_Urne() == 0);
    });
}

void LoopBox::Within(unsigned long limitMs, const std::function<void()>& fn) {
    machine::Machine& m = box_.machine();
    // The deadline goes however fn ends (a power cut unwinds through it too).
    struct Deadline {
        machine::Machine& m;
        machine::EventClock::EventId id;
        // Cancelling in a destructor keeps the timeout from firing in later code, whether fn
        // returned or threw.
        ~Deadline() { m.Cancel(id); }
    } deadline{m, m.After(machine::Micros{limitMs} * 1000, [] { throw LoopTimeout{}; })};
    fn();
}

void LoopBox::StartUp(const std::function<void()>& fn, unsigned long limitMs) {
    try {
        Within(limitMs, fn);
    } catch (const LoopTimeout&) {
        // Only a timeout becomes a test failure here; other exceptions, such as a power cut, pass
        // through to the caller.
        FAIL() << "a start-up ran past its bound of machine time (" << limitMs
               << " ms, or its polling loop's)";
    }
}

void LoopBox::PressClose() {
    if (family() == Family::Orvan) {
        machine::OrvanStation::Of(box_.machine())->box()->PressKey('2', 150'000);
    } else {
        box_.machine().keyboard().PressKey('2');
    }
}

void LoopBox::RunFor(unsigned long ms) {
    machine::Machine& m = box_.machine();
    // The function is shared because it schedules itself again, and the event number is shared so
    // that the latest one can be cancelled. With ms 5000 the presses come at 5 s, 6 s and so on,
    // until the loop ends.
    auto presses = std::make_shared<std::function<void()>>();
    auto id = std::make_shared<machine::Machine::EventId>(0);
    *presses = [this, &m, presses, id] {
        PressClose();
        *id = m.After(1'000'000, *presses);
    };
    *id = m.After(machine::Micros{ms} * 1000, *presses);
    // The function holds a pointer to itself, so it would never be freed; emptying it breaks that
    // circle. This also happens when Run throws.
    struct Stop {
        machine::Machine& m;
        std::shared_ptr<machine::Machine::EventId> id;
        std::shared_ptr<std::function<void()>> presses;
        ~Stop() {
            m.Cancel(*id);
            *presses = nullptr;
        }
    } stop{m, id, presses};
    Run("", ms + 600'000);
}

int LoopBox::StoredVotes() {
    // Recounts from the store before reading the counter, so the result does not rest on what the
    // loop last left in memory.
    Recupere_Nb_Cartes();
    return *piNOMBRE_VOTES1;
}

std::vector<std::string> LoopBox::Commands(bool urn) const {
    if (family() == Family::Tessario) {
        return (urn ? tesUrn_ : tesValidator_)->commands();
    }
    return (urn ? orvanUrn_ : orvanValidator_)->commands();
}

std::size_t LoopBox::Seen(bool urn, const std::string& command) const {
    std::size_t n = 0;
    for (const std::string& c : Commands(urn)) {
        // Matches the beginning only, so "C63" also counts commands that carry more text after it.
        n += c.rfind(command, 0) == 0 ? 1 : 0;
    }
    return n;
}

void LoopBox::AnswerAfter(bool urn, const std::string& command, const std::string& answer,
                          int times) {
    // Commands sent before this call are counted first, so only a later one triggers the answer.
    Watch(urn, Seen(urn, command), command, answer, times);
}

// Looks at the reader's commands every 200 us of machine time until one more `command` came,
// then queues the answer for the command after it.
void LoopBox::Watch(bool urn, std::size_t seen, std::string command, std::string answer,
                    int times) {
    const std::size_t now = Seen(urn, command);
    if (now > seen) {
        if (family() == Family::Tessario) {
            (urn ? tesUrn_ : tesValidator_)->QueueReplyText(answer);
        } else {
            (urn ? orvanUrn_ : orvanValidator_)->QueueAnswer(answer + "\r");
        }
        // With times 16, sixteen answers are queued, one for each look that finds new commands,
        // and then the watching stops.
        if (--times <= 0) {
            return;
        }
        seen = now;
    }
    box_.machine().After(200, [this, urn, seen, command, answer, times] {
        Watch(urn, seen, command, answer, times);
    });
}

}  // namespace boxtest
