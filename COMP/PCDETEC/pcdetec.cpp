/*
 * Works out a numeric PC type by probing the machine. ROM texts are compared first, and a match
 * settles the type without touching the serial ports or the keyboard. Otherwise card readers are
 * tried on two COM ports, and the keyboard echo is asked for only when the readers found still
 * leave a type possible.
 */
#include "pcdetec.h"

#include <cstring>

#include "cardtes.h"
#include "pc.h"

namespace {

struct RomSignature {
    int type;
    unsigned long address;  // segment:offset
    // Must equal the length of text, because ReadMemory ends its copy there and strcmp needs both
    // strings to end together.
    unsigned int length;
    const char* text;
};

constexpr RomSignature kSignatures[] = {
    {1, 0xC0000087UL, 15, "Voting Terminal"},
    {2, 0xC00000DFUL, 15, "Voting Terminal"},
    {3, 0xFE9D0022UL, 13, "Version 1.0.1"},
    {4, 0xC7FC0019UL, 13, "Version 2.0.0"},
};

constexpr unsigned kKeyboardData = 0x60;
constexpr unsigned kKeyboardStatus = 0x64;
constexpr unsigned char kKeyboardEcho = 0xEE;
constexpr unsigned kEchoWait = 50;  // milliseconds

// The BIOS line settings of the probe: 9600 baud, even parity, 1 stop bit, 7 data bits.
constexpr int kProbeComParam = 0xFA;
constexpr int kCom1 = 0;
constexpr int kCom2 = 1;

s_Parameters ProbeParameters(int port) {
    s_Parameters p = {};
    p.iComPort = static_cast<std::int16_t>(port);
    p.iComParam = kProbeComParam;
    return p;
}

}  // namespace

int CDetecPC::TypeOfPc() {
    const int type = VerifyOrvan();
    return type != 0 ? type : VerifyTessario();
}

int CDetecPC::VerifyOrvan() {
    for (const RomSignature& s : kSignatures) {
        char buffer[16];
        if (std::strcmp(ReadMemory(buffer, s.address, s.length), s.text) == 0) {
            return s.type;
        }
    }
    return 0;
}

int CDetecPC::VerifyTessario() {
    // The value is a bit set: 1 is COM2 alone, 3 both ports. COM1 alone (2) or no reader gives 0
    // without a keyboard probe.
    switch (CardReader()) {
        case 1:
            return Keyboard() ? 0 : 5;
        case 3:
            return Keyboard() ? 8 : 0;
        default:
            return 0;
    }
}

char* CDetecPC::ReadMemory(char* buffer, unsigned long address, unsigned int length) {
    if (length > 15) {
        length = 15;
    }
    // 0xC0000087 splits into segment 0xC000 and offset 0x0087; the offset is masked again in the
    // loop so that it wraps inside the segment.
    const unsigned segment = static_cast<unsigned>((address >> 16) & 0xFFFF);
    const unsigned offset = static_cast<unsigned>(address & 0xFFFF);
    for (unsigned i = 0; i < length; ++i) {
        buffer[i] = static_cast<char>(dos::peekb(segment, (offset + i) & 0xFFFF));
    }
    buffer[length] = '\0';
    return buffer;
}

bool CDetecPC::Keyboard() {
    dos::outportb(kKeyboardData, kKeyboardEcho);
    // The answer arrives on the port just written, so it is read only after this wait.
    dos::delay(kEchoWait);
    return dos::inportb(kKeyboardData) == kKeyboardEcho;
}

unsigned char CDetecPC::CardReader() {
    unsigned char found = 0;
    CCardReaderTes com2Reader;
    CCardReaderTes com1Reader;
    s_Parameters com2 = ProbeParameters(kCom2);
    if (com2Reader.LecteurInit(&com2) == 0) {
        found |= 1;
    }
    s_Parameters com1 = ProbeParameters(kCom1);
    if (com1Reader.LecteurInit(&com1) == 0) {
        found |= 2;
    }
    return found;  // the COM1 reader closes its port first, then the COM2 reader
}

void CDetecPC::kbWaitForReady() {
    for (long reads = 0; reads < 1'000'000; ++reads) {
        // Bit 1 stays set while the controller has not yet taken the previous byte; the bounded
        // count keeps a stuck bit from hanging the program.
        if ((dos::inportb(kKeyboardStatus) & 0x02) == 0) {
            return;
        }
    }
}

void CDetecPC::KbSendCommand(unsigned char command) {
    kbWaitForReady();
    dos::outportb(kKeyboardStatus, command);
}
