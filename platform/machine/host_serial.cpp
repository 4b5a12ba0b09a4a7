/*
 * Joins a machine's serial line to a serial port of the host. Bytes from the machine are written
 * straight to the port; bytes from the port are decoded by Readable into received_, and Feed hands
 * them to the line one character time apart. PollLines copies the host's modem inputs to the line
 * and books its own next run while a line is connected. When the port cannot be opened fd_ stays
 * -1, and the methods that would use it do nothing.
 */
#include "host_serial.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace machine {

namespace {
speed_t SpeedOf(std::uint32_t baud) {
    switch (baud) {
        case 50:
            return B50;
        case 75:
            return B75;
        case 110:
            return B110;
        case 150:
            return B150;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B9600;
    }
}
// In microseconds: the modem inputs are looked at every 20 ms, so a change that comes and goes
// between two looks is not seen.
constexpr Micros kLinesPeriod = 20'000;
}  // namespace

HostSerialPeer::HostSerialPeer(Machine& machine, std::string device, bool forceLines)
    : machine_(machine), device_(std::move(device)), forceLines_(forceLines) {
    // O_NONBLOCK keeps the open from waiting for a carrier and later reads and writes from
    // stalling the machine; O_NOCTTY keeps the port from becoming the program's controlling
    // terminal.
    fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0)
        machine_.AddHostInput(this);
}

HostSerialPeer::~HostSerialPeer() {
    // The booked events call back into this object, so they must not outlive it.
    if (linesEvent_)
        machine_.Cancel(linesEvent_);
    if (feedEvent_)
        machine_.Cancel(feedEvent_);
    if (fd_ >= 0) {
        machine_.RemoveHostInput(this);
        ::close(fd_);
    }
}

void HostSerialPeer::Connect(SerialLine* line) {
    line_ = line;
    // Bytes not yet delivered are dropped with the line. The lines event may stay booked:
    // PollLines finds no line and does not book another.
    if (!line_) {
        received_.clear();
        if (feedEvent_)
            machine_.Cancel(feedEvent_);
        feedEvent_ = 0;
    }
    if (line_ && fd_ >= 0)
        PollLines();
}

void HostSerialPeer::HostSettingsChanged(const LineSettings& s) {
    if (fd_ < 0)
        return;
    termios t{};
    if (tcgetattr(fd_, &t) != 0)
        return;
    // Must come before the flags below, since it clears PARMRK and sets its own character size and
    // parity.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= s.dataBits == 5 ? CS5 : s.dataBits == 6 ? CS6 : s.dataBits == 7 ? CS7 : CS8;
    if (s.parity != 'N')
        t.c_cflag |= PARENB;
    if (s.parity == 'O' || s.parity == 'M')
        t.c_cflag |= PARODD;
    if (s.stopBits == 2)
        t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IGNPAR | ISTRIP);
    t.c_iflag |= INPCK | PARMRK;  // bytes with errors arrive marked as 0xFF 0x00 x
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, SpeedOf(s.baud));
    cfsetospeed(&t, SpeedOf(s.baud));
    tcsetattr(fd_, TCSANOW, &t);
}

void HostSerialPeer::Receive(std::uint8_t byte, const LineSettings&, std::uint8_t) {
    if (fd_ >= 0 && ::write(fd_, &byte, 1) != 1) {
        // the host port did not take the byte: it is lost, as on a dead line
    }
}

void HostSerialPeer::ModemOutputs(bool dtr, bool rts) {
    if (fd_ < 0)
        return;
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    // Two masks, because one call raises lines and the other lowers them, leaving the rest alone.
    // With dtr true and rts false, on holds DTR and off holds RTS.
    int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (on)
        ioctl(fd_, TIOCMBIS, &on);
    if (off)
        ioctl(fd_, TIOCMBIC, &off);
}

void HostSerialPeer::PollLines() {
    linesEvent_ = 0;
    if (!line_ || fd_ < 0)
        return;
    int bits = 0;
    ModemInputs in;
    if (ioctl(fd_, TIOCMGET, &bits) == 0) {
        in.cts = bits & TIOCM_CTS;
        in.dsr = bits & TIOCM_DSR;
        in.ri = bits & TIOCM_RI;
        in.dcd = bits & TIOCM_CD;
    }
    // Overrides CTS and DSR only; RI and DCD still show what the host reported.
    if (forceLines_)
        in.cts = in.dsr = true;
    line_->SetModemInputs(in);
    linesEvent_ = machine_.After(kLinesPeriod, [this] { PollLines(); });
}

void HostSerialPeer::Readable() {
    std::uint8_t buf[256];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    for (ssize_t i = 0; i < n && line_; ++i) {
        std::uint8_t b = buf[i];
        // marker_ is a member because a marked sequence may be split between two reads. The bytes
        // 0x41 0xFF 0xFF 0xFF 0x00 0x45 give a plain 0x41, a plain 0xFF and 0x45 with a parity
        // error; 0xFF 0x00 0x00 gives a break.
        if (marker_ == 0 && b == 0xFF) {
            marker_ = 1;
        } else if (marker_ == 1) {
            if (b == 0xFF) {
                received_.push_back({0xFF, 0});
                marker_ = 0;
            } else {
                marker_ = 2;  // 0xFF 0x00: the next byte came with an error
            }
        } else if (marker_ == 2) {
            received_.push_back(
                {b, static_cast<std::uint8_t>(b == 0 ? kLineBreak : kLineParityError)});
            marker_ = 0;
        } else {
            received_.push_back({b, 0});
        }
    }
    // A booked event means a character is still on the wire; feeding now would deliver the next
    // one too early.
    if (!feedEvent_)
        Feed();
}

void HostSerialPeer::Feed() {
    feedEvent_ = 0;
    // Feed is booked after the last byte too. That run finds the queue empty and leaves feedEvent_
    // at 0, so the next Readable starts the feeding again.
    if (!line_ || received_.empty())
        return;
    Received r = received_.front();
    received_.pop_front();
    LineSettings s = line_->HostSettings();
    line_->Transmit(r.byte, s, r.errors);
    // The byte is on the wire for one character time; the next follows once it has arrived.
    feedEvent_ = machine_.After(s.ByteMicros(), [this] { Feed(); });
}

}  // namespace machine
