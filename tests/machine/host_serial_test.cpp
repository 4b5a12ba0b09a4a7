// A real reader on a host tty: the TESSARIO driver on COM2 of a real-time machine, and on
// the far side of a pseudo-terminal pair a reader of the test's own that answers each frame
// in one write, as a USB serial adapter delivers it.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "cardtes.h"
#include "host_serial.h"
#include "machine.h"
#include "pc.h"
#include "uart8250.h"

using machine::Machine;
using machine::MachineScope;

namespace {

constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, ACK = 0x06, DLE = 0x10, NAK = 0x15;

char Bcc(const std::string& text) {
    char bcc = ETX;
    for (char c : text)
        bcc ^= c;
    return bcc;
}

// A pseudo-terminal pair: the test holds the master, the machine opens the slave by its name.
class Pty {
  public:
    Pty() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            slave_ = ptsname(master_);
    }
    ~Pty() {
        if (master_ >= 0)
            ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    int master() const { return master_; }
    // Empty when no pseudo-terminal could be had.
    const std::string& slave() const { return slave_; }

  private:
    int master_;
    std::string slave_;
};

// The reader side of the link on the pseudo-terminal's master, in a thread of its own: a card
// in its mouth, ACK for a good frame, the whole reply frame in one write for each ENQ.
class PtyReader {
  public:
    explicit PtyReader(std::string card) : card_(std::move(card)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~PtyReader() {
        stop_ = true;
        thread_.join();
    }
    const std::string& slave() const { return pty_.slave(); }
    std::string card() {
        std::lock_guard<std::mutex> lock(mutex_);
        return card_;
    }

  private:
    void Run() {
        std::string text;
        enum { Idle, Text, Check } rx = Idle;
        bool dle = false;
        while (!stop_) {
            pollfd p{pty_.master(), POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char buf[256];
            ssize_t n = ::read(pty_.master(), buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                char c = static_cast<char>(buf[i] & 0x7F);
                if (rx == Text) {
                    if (c == ETX)
                        rx = Check;
                    else
                        text += c;
                } else if (rx == Check) {
                    rx = Idle;
                    if (c != Bcc(text)) {
                        Write(std::string(1, NAK));
                        continue;
                    }
                    reply_ = Execute(text);
                    Write(std::string(1, ACK));
                } else if (c == STX) {
                    rx = Text;
                    text.clear();
                } else if (c == ENQ) {
                    Write(STX + reply_ + ETX + Bcc(reply_));
                } else if (c == EOT && dle) {
                    Write(std::string{DLE, EOT});
                }
                dle = rx == Idle && c == DLE;
            }
        }
    }
    void Write(const std::string& bytes) {
        if (::write(pty_.master(), bytes.data(), bytes.size()) !=
            static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "the pseudo-terminal did not take the reply";
    }
    std::string Execute(const std::string& command) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string code = command.size() >= 3 ? command.substr(1, 2) : std::string("??");
        auto positive = [&](const std::string& data = "") {
            return "P" + code + "0" + position_ + data;
        };
        if (command.compare(0, 3, "C02") == 0)
            return positive("002");  // protocol level 2: the reader writes cards
        if (command == "C63") {
            position_ = '1';
            return positive(card_);
        }
        if (command.compare(0, 3, "C73") == 0) {
            position_ = '1';
            card_ = command.substr(3);
            return positive();
        }
        if (command == "C30")
            position_ = '2';
        return positive();
    }

    Pty pty_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string card_;
    char position_ = '2';
    std::string reply_ = "N0004";
    std::thread thread_;
};

TEST(HostSerial, ReaderAnsweringEachFrameInOneWrite) {
    PtyReader pty("07");  // the card holds "7"
    ASSERT_FALSE(pty.slave().empty()) << "no pseudo-terminal";
    machine::MachineConfig config;
    config.clock = machine::ClockMode::Real;
    Machine m(config);
    MachineScope use(m);
    auto peer = std::make_unique<machine::HostSerialPeer>(m, pty.slave(), true);
    ASSERT_TRUE(peer->ok());
    m.Com(1)->Attach(std::move(peer));

    CCardReaderTes reader;
    s_Parameters p{};
    p.iComPort = 1;
    p.iComParam = 0xFA;
    ASSERT_EQ(reader.LecteurInit(&p), 0);
    EXPECT_EQ(reader.Protocol(), 2);
    char text[128] = "";
    ASSERT_EQ(reader.ReadCommande(text), 0);
    EXPECT_STREQ(text, "7");
    ASSERT_EQ(reader.WriteCommande("12 AB"), 0);
    EXPECT_EQ(pty.card(), "0102991011");
    ASSERT_EQ(reader.ReadCommande(text), 0);
    EXPECT_STREQ(text, "12 AB");
    EXPECT_EQ(reader.EjectCommande(0), 97);
}

// The host hands a whole reply to one read, and the program gets to its next safe point only
// after several character times (the host ran something else): the bytes still come one
// character time apart from there, so none overruns the one before.
TEST(HostSerial, BytesOfOneReadGoOnTheWireOneByOne) {
    Pty pty;
    ASSERT_FALSE(pty.slave().empty()) << "no pseudo-terminal";
    Machine m;
    MachineScope use(m);
    auto owned = std::make_unique<machine::HostSerialPeer>(m, pty.slave(), true);
    machine::HostSerialPeer* peer = owned.get();
    ASSERT_TRUE(peer->ok());
    m.Com(0)->Attach(std::move(owned));
    dos::bioscom(0, 0xFA, 0);  // 9600 7E1

    const std::string reply = "\x02P6301\x03";
    ASSERT_EQ(::write(pty.master(), reply.data(), reply.size()),
              static_cast<ssize_t>(reply.size()));
    pollfd p{peer->Fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    peer->Readable();
    m.SafePoint(10'000);  // ten character times without a safe point

    std::string got;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        int r = dos::bioscom(2, 0, 0);
        ASSERT_EQ(r & 0x8E00, 0) << "byte " << i << ": status " << std::hex << r;
        got += static_cast<char>(r & 0x7F);
    }
    EXPECT_EQ(got, reply);
}

}  // namespace
