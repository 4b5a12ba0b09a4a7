// The TESSARIO reader emulator at byte level, and its card files.
#include <gtest/gtest.h>

#include <filesystem>

#include "card_slots.h"
#include "machine.h"
#include "pc.h"
#include "scratch.h"
#include "settings.h"
#include "tessario_emulator.h"
#include "uart8250.h"
#include "wait.h"

using machine::CardSlots;
using machine::Machine;
using machine::MachineScope;

namespace {

// Talks to an emulated card reader through BIOS serial calls on port index 1 and compares the raw
// bytes it answers, while card files are inserted, taken or moved in a scratch directory. Frame
// wraps a text in 0x02 and 0x03 and adds a check byte from the emulator's own Bcc, for outgoing
// commands and expected replies alike. Exchange is the usual path: it sends a frame, collects the
// acknowledgment, sends 0x05 and collects the reply. Tests of faults use Send and Collect
// directly, and the last test builds readers from settings texts instead of the fixture.
std::string Frame(const std::string& text) {
    return "\x02" + text + "\x03" + static_cast<char>(machine::TessarioReaderEmulator::Bcc(text));
}

class ReaderEmulatorTest : public ::testing::Test {
  protected:
    ReaderEmulatorTest() : scope_(m_) {
        auto r = std::make_unique<machine::TessarioReaderEmulator>(CardSlots(dir_ / "r"));
        // The port takes ownership in the next statement, so this pointer is fetched first and
        // stays a plain observer that is usable while m_ holds the reader.
        reader_ = r.get();
        m_.Com(1)->Attach(std::move(r));
        // 0xFA sets 9600 baud, even parity, one stop bit and 7 data bits, which is why received
        // characters are masked with 0x7F.
        dos::bioscom(0, 0xFA, 1);
    }
    void Send(const std::string& bytes) {
        for (char c : bytes)
            dos::bioscom(1, static_cast<unsigned char>(c), 1);
    }
    // Everything that arrives until the line is quiet (a receive times out).
    std::string Collect() {
        std::string got;
        // Bit 15 of the result is the BIOS time-out and ends the collection; otherwise one
        // character is added and the next is asked for. An empty string therefore means that the
        // reader stayed silent.
        bool quiet = testsupport::WaitFor(
            [&] {
                int r = dos::bioscom(2, 0, 1);
                if (r & 0x8000)
                    return true;
                got += static_cast<char>(r & 0x7F);
                return false;
            },
            10'000, 0);
        EXPECT_TRUE(quiet) << "the reader kept talking";
        return got;
    }
    // The line must fall quiet before 0x05 goes out, so the result is the acknowledgment followed
    // directly by the reply frame.
    std::string Exchange(const std::string& text) {
        Send(Frame(text));
        std::string ack = Collect();
        Send("\x05");
        return ack + Collect();
    }
    testsupport::ScratchDir dir_;
    Machine m_;
    MachineScope scope_;
    machine::TessarioReaderEmulator* reader_;
};

TEST_F(ReaderEmulatorTest, ReadsWritesEjectsAndCaptures) {
    EXPECT_EQ(Exchange("C0200402001210"), "\x06" + Frame("P0200002"));
    // A reply is P or N, the two command characters and a result: N6300 here refuses command 63
    // because there is no card, while N6320 and N6322 below tell a blank card from a bad text.
    EXPECT_EQ(Exchange("C63"), "\x06" + Frame("N6300"));
    reader_->slots().Insert("voter.card", "");
    EXPECT_EQ(Exchange("C10"), "\x06" + Frame("P1002"));
    EXPECT_EQ(Exchange("C63"), "\x06" + Frame("N6320")) << "a blank card";
    EXPECT_EQ(Exchange("C730102991011"), "\x06" + Frame("P7301"));
    EXPECT_EQ(Exchange("C63"), "\x06" + Frame("P63010102991011"));
    // Reading drew the card in, so its file now lies under inside with its name unchanged.
    EXPECT_EQ(CardSlots::ReadCard(dir_ / "r/inside/voter.card"), "0102991011");
    EXPECT_EQ(Exchange("C30"), "\x06" + Frame("P3002"));
    std::string name;
    EXPECT_EQ(reader_->slots().Take(&name), "0102991011");
    EXPECT_EQ(name, "voter.card");
    EXPECT_EQ(Exchange("C30"), "\x06" + Frame("P3000"));
    reader_->slots().Insert("voter.card", "42");
    EXPECT_EQ(Exchange("C31"), "\x06" + Frame("P3100"));
    EXPECT_EQ(reader_->slots().Box(), std::vector<std::string>{"voter.card"});
    reader_->slots().Insert("bad.card", "12AB");
    EXPECT_EQ(Exchange("C63"), "\x06" + Frame("N6322")) << "not a digit text";
    EXPECT_EQ(Exchange("C99"), "\x06" + Frame("N9904"));
    // The test makes eleven exchanges, and each sends one frame and one 0x05; adding an exchange
    // changes both counts.
    EXPECT_EQ(reader_->counts().frames, 11);
    EXPECT_EQ(reader_->counts().enqs, 11);
}

// A card the reader ejected lies in its mouth until it is taken: the position answers show it
// there, but the wait for a card does not count it and a read does not draw it in again. A card
// pushed in at once after it was taken, or the same card taken out and put back, is seen.
TEST_F(ReaderEmulatorTest, AnEjectedCardStaysInTheMouthUntilTaken) {
    reader_->slots().Insert("voter", "0102");
    EXPECT_EQ(Exchange("C:0"), "\x06" + Frame("P:002"));
    EXPECT_EQ(Exchange("C63"), "\x06" + Frame("P63010102"));
    EXPECT_EQ(Exchange("C30"), "\x06" + Frame("P3002"));
    const machine::Micros ejected = m_.Now();
    // Counts machine time in microseconds, 60 seconds in all. Each round delays at least 2
    // seconds, so there are at most 30 rounds.
    while (m_.Now() - ejected < 60'000'000) {
        ASSERT_EQ(Exchange("C:0"), "\x06" + Frame("P:000")) << "no new card";
        ASSERT_EQ(Exchange("C63"), "\x06" + Frame("N6300")) << "not drawn in again";
        ASSERT_EQ(Exchange("C31"), "\x06" + Frame("P3102")) << "not captured";
        ASSERT_EQ(Exchange("C11"), "\x06" + Frame("P1102")) << "still in the mouth";
        dos::delay(2000);
    }
    std::string name;
    EXPECT_EQ(reader_->slots().Take(&name), "0102");
    EXPECT_EQ(name, "voter");
    // No command runs between Take and Insert, so the reader is never asked while its mouth is
    // empty and must still see this as a new card.
    reader_->slots().Insert("next", "0304");
    EXPECT_EQ(Exchange("C:0"), "\x06" + Frame("P:002")) << "a card swapped in at once";
    EXPECT_EQ(Exchange("C63"), "\x06" + Frame("P63010304"));
    EXPECT_EQ(Exchange("C30"), "\x06" + Frame("P3002"));
    const std::string mouth = reader_->slots().SlotDir() + "/next";
    std::filesystem::rename(mouth, dir_ / "next");
    // This command between the two moves lets the reader find the mouth empty; the same file then
    // counts as new when it returns.
    EXPECT_EQ(Exchange("C:0"), "\x06" + Frame("P:000"));
    std::filesystem::rename(dir_ / "next", mouth);
    EXPECT_EQ(Exchange("C:0"), "\x06" + Frame("P:002")) << "taken out and put back";
}

// Card files put in and taken out by hand, as from a shell, even with the reader's folders
// removed and made again, are seen at the reader's next command.
TEST_F(ReaderEmulatorTest, CardsMovedByHandAreSeenAtTheNextCommand) {
    namespace fs = std::filesystem;
    const std::string slot = reader_->slots().SlotDir();
    EXPECT_EQ(Exchange("C10"), "\x06" + Frame("P1000"));
    testsupport::WriteFile(slot + "/by-hand", "0102\n");
    EXPECT_EQ(Exchange("C10"), "\x06" + Frame("P1002"));
    fs::remove(slot + "/by-hand");
    EXPECT_EQ(Exchange("C10"), "\x06" + Frame("P1000"));
    // With the whole tree gone the reader must still answer, and report no card.
    fs::remove_all(dir_ / "r");
    EXPECT_EQ(Exchange("C10"), "\x06" + Frame("P1000"));
    fs::create_directories(slot);
    testsupport::WriteFile(slot + "/again", "0304\n");
    EXPECT_EQ(Exchange("C10"), "\x06" + Frame("P1002"));
    // Only the slot folder was made again above. Reading moves the card file into the inside
    // folder, so that has to exist before C63.
    fs::create_directories(reader_->slots().InsideDir());
    EXPECT_EQ(Exchange("C63"), "\x06" + Frame("P63010304"));
}

TEST_F(ReaderEmulatorTest, DamagedFrameIsRefusedAndEnqRepeatsTheReply) {
    std::string bad = Frame("C10");
    // Flips one bit of the check byte and leaves the text intact, so the refusal can come only
    // from the check.
    bad.back() ^= 0x01;
    Send(bad);
    EXPECT_EQ(Collect(), "\x15");
    EXPECT_EQ(reader_->counts().badFrames, 1);
    EXPECT_EQ(Exchange("C10"), "\x06" + Frame("P1000"));
    // A bare 0x05 brings the last reply again, without a new acknowledgment since no frame was
    // sent.
    Send("\x05");
    EXPECT_EQ(Collect(), Frame("P1000"));
    Send("\x10\x04");
    EXPECT_EQ(Collect(), "\x10\x04");
    EXPECT_EQ(reader_->counts().dleEots, 1);
}

TEST_F(ReaderEmulatorTest, InjectedFaults) {
    // Queued answers are used up in order, one for each frame, so the exchanges further down are
    // acknowledged normally again.
    reader_->QueueFrameAnswers(
        {machine::FrameAnswer::Nak, machine::FrameAnswer::Silence, machine::FrameAnswer::DleEot});
    Send(Frame("C10"));
    EXPECT_EQ(Collect(), "\x15");
    Send(Frame("C10"));
    EXPECT_EQ(Collect(), "");
    Send(Frame("C10"));
    EXPECT_EQ(Collect(), "\x10\x04");

    // These apply to replies, one for each 0x05. The command is sent once, and the three later
    // requests ask again for its reply.
    reader_->QueueReplyAnswers({machine::ReplyAnswer::Damaged, machine::ReplyAnswer::NoBcc,
                                machine::ReplyAnswer::ZeroBcc, machine::ReplyAnswer::Garbage});
    std::string damaged = Frame("P1000");
    damaged.back() ^= 0x01;
    EXPECT_EQ(Exchange("C10"), "\x06" + damaged);
    Send("\x05");
    // Frame("P1000") has 8 bytes, so the first 7 are everything but the check byte.
    EXPECT_EQ(Collect(), Frame("P1000").substr(0, 7));
    Send("\x05");
    std::string zero = Collect();
    ASSERT_EQ(zero.size(), 8u);
    EXPECT_EQ(zero.back(), '\0');
    // Positions 2 and 3, the command characters after P, are deliberately not compared, because
    // this answer may alter them; the result at 4 and 5 must stay.
    EXPECT_EQ(zero.substr(0, 2), "\x02P");
    EXPECT_EQ(zero.substr(4, 2), "00") << "only the two free characters change";
    Send("\x05");
    // Without 0x02 a host finds no start of a frame in the noise.
    EXPECT_EQ(Collect().find('\x02'), std::string::npos);
}

TEST_F(ReaderEmulatorTest, GarbageKeepsComingAndSilenceIsSilent) {
    reader_->SetFrameFault(machine::FrameAnswer::Garbage);
    Send(Frame("C10"));
    machine::Micros t0 = m_.Now();
    std::string noise = Collect();
    EXPECT_GE(m_.Now() - t0, 1'500'000u);
    EXPECT_GT(noise.size(), 50u);
    EXPECT_EQ(noise.find_first_not_of('?'), std::string::npos);
}

TEST_F(ReaderEmulatorTest, ReaderWithoutWritingRefusesWrites) {
    // Changed on the attached reader. The C02 reply now ends in 001 instead of 002, and C73 is
    // refused with the same 04 that the unknown C99 got.
    reader_->options().protocol = 1;
    reader_->slots().Insert("c", "");
    EXPECT_EQ(Exchange("C0200402001210"), "\x06" + Frame("P0202001"));
    EXPECT_EQ(Exchange("C7301"), "\x06" + Frame("N7304"));
}

TEST_F(ReaderEmulatorTest, AReaderPolledAllDayKeepsOnlyItsLastCommands) {
    const std::size_t kept = machine::TessarioReaderEmulator::kKeptCommands;
    const std::size_t frames = 3 * kept;
    // Only the last frame differs, so finding C10 at the back proves that the newest command was
    // kept.
    for (std::size_t i = 0; i < frames; ++i)
        Send(Frame(i + 1 == frames ? "C10" : "C63"));
    Collect();
    EXPECT_EQ(reader_->counts().frames, static_cast<int>(frames));
    // The list may grow to twice the kept number before it is cut, hence a range and not an exact
    // size; the frame counter is not cut with it.
    EXPECT_GE(reader_->commands().size(), kept);
    EXPECT_LE(reader_->commands().size(), 2 * kept);
    EXPECT_EQ(reader_->commands().back(), "C10");
}

TEST(ReaderSettings, DeviceTexts) {
    testsupport::ScratchDir dir;
    setenv("STATION_DIR", dir.path().c_str(), 1);
    Machine m;
    std::string error;
    auto peer = machine::MakeSerialPeer(m, "tessario:urn,nak=2,protocol=1", &error);
    ASSERT_TRUE(peer) << error;
    auto* reader = static_cast<machine::TessarioReaderEmulator*>(peer.get());
    EXPECT_EQ(reader->options().protocol, 1);
    EXPECT_EQ(reader->slots().dir(), dir.path() + "/readers/urn");
    // No peer and no error text is a valid outcome for "none", so a caller has to look at the
    // error to tell it from a wrong setting.
    EXPECT_FALSE(machine::MakeSerialPeer(m, "none", &error));
    EXPECT_TRUE(error.empty());
    for (const char* wrong :
         {"tessario:", "tessario:a/b", "tessario:urn,nak=x", "modem:x", "tty:/nonexistent/tty"}) {
        EXPECT_FALSE(machine::MakeSerialPeer(m, wrong, &error)) << wrong;
        EXPECT_FALSE(error.empty()) << wrong;
    }
    unsetenv("STATION_DIR");
}

}  // namespace
