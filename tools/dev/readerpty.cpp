// An emulated TESSARIO card reader on a host pseudo-terminal, for a program whose reader is a
// real serial port (MACHINE_COMn=tty:DEVICE,lines): the program's termios path runs as with a
// USB serial adapter, the cards are files as with any emulated reader.
//
//   readerpty NAME LINKFILE
//
// Opens a pseudo-terminal pair, writes the path of its far end into LINKFILE, and answers on
// its near end as the reader NAME whose cards are under STATION_DIR/readers/NAME, in real time,
// until it is stopped (SIGTERM, SIGINT) or the program on the far end has gone.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

#include "card_slots.h"
#include "machine.h"
#include "serial_peer.h"
#include "settings.h"
#include "tessario_emulator.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) {
    g_stop = true;
}

// The reader's side of the line: what it sends goes into the pseudo-terminal as it comes; the
// program's end paces the bytes towards its UART.
class PtyLine : public machine::SerialLine {
  public:
    PtyLine(int fd, machine::Machine& m) : fd_(fd), m_(m) {}
    void Transmit(std::uint8_t byte, const machine::LineSettings&, std::uint8_t) override {
        if (::write(fd_, &byte, 1) != 1)
            g_stop = true;
    }
    void SetModemInputs(const machine::ModemInputs&) override {}
    machine::LineSettings HostSettings() const override { return Settings(); }
    machine::Machine& Owner() override { return m_; }
    // The reader's own line settings: 9600 baud, 7 data bits, even parity, 1 stop bit.
    static machine::LineSettings Settings() { return {9600, 7, 'E', 1}; }

  private:
    int fd_;
    machine::Machine& m_;
};

// Bytes from the program, handed to the reader as complete characters.
class PtyInput : public machine::HostInput {
  public:
    PtyInput(int fd, machine::SerialPeer& reader) : fd_(fd), reader_(reader) {}
    int Fd() const override { return fd_; }
    void Readable() override {
        std::uint8_t buf[256];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            // No program on the far end (yet, or any more): look again a little later.
            ::usleep(20'000);
            return;
        }
        for (ssize_t i = 0; i < n; ++i)
            reader_.Receive(buf[i], PtyLine::Settings(), 0);
    }

  private:
    int fd_;
    machine::SerialPeer& reader_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: readerpty NAME LINKFILE\n");
        return 2;
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("readerpty: no pseudo-terminal");
        return 1;
    }
    const std::string far = ::ptsname(master);
    {
        const std::string temp = std::string(argv[2]) + ".new";
        std::ofstream(temp) << far << "\n";
        if (std::rename(temp.c_str(), argv[2]) != 0) {
            std::perror("readerpty: cannot write the link file");
            return 1;
        }
    }
    ::signal(SIGTERM, OnSignal);
    ::signal(SIGINT, OnSignal);

    machine::MachineConfig config;
    config.clock = machine::ClockMode::Real;
    config.keyboard = false;
    machine::Machine m(config);
    machine::MachineScope use(m);
    machine::TessarioReaderEmulator reader(machine::CardSlots(machine::ReaderDirectory(argv[1])));
    PtyLine line(master, m);
    reader.Connect(&line);
    PtyInput input(master, reader);
    m.AddHostInput(&input);
    m.WaitUntil([] { return g_stop.load(); }, machine::kForever);
    m.RemoveHostInput(&input);
    reader.Connect(nullptr);
    ::close(master);
    return 0;
}
