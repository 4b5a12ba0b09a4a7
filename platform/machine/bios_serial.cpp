// INT 14h: the serial ports driven through their UARTs' registers, without interrupts.
#include "bios.h"
#include "bios_data_area.h"
#include "machine.h"
#include "uart8250_regs.h"

namespace machine {

using namespace uart8250;

namespace {
// Status bit 15 (bit 7 of AH): the line did not come ready in time.
constexpr int kTimeOut = 0x80;
// Divisors of the eight speeds of the initialisation byte's bits 7-5: 110 to 9600 baud.
constexpr std::uint16_t kDivisor[8] = {1047, 768, 384, 192, 96, 48, 24, 12};
}  // namespace

bool Bios::SerialWait(const std::function<bool()>& done, int port) {
    // Interrupts come in during the wait only when the caller had them enabled.
    Micros limit = m_.config().comTimeout * m_.PeekByte(bda::kComTimeouts + port);
    return m_.WaitUntil(done, m_.Now() + limit);
}

int Bios::Serial(int function, std::uint8_t al, int port) {
    m_.SafePoint(kBiosCallCost);
    std::uint16_t base = port >= 0 && port < 4 ? m_.PeekWord(bda::kComBases + 2 * port) : 0;
    if (base == 0)
        return (kTimeOut << 8) | al;  // no such port
    auto lsr = [&] { return m_.In(base + kLsr); };
    auto msr = [&] { return m_.In(base + kMsr); };
    switch (function & 0xFF) {
        case 0: {  // initialise: speed, parity, stop bits, word length
            std::uint16_t divisor = kDivisor[al >> 5];
            m_.Out(base + kLcr, kLcrDlab);
            m_.Out(base + kDll, divisor & 0xFF);
            m_.Out(base + kDlm, divisor >> 8);
            m_.Out(base + kLcr, al & kLcrFormat);
            m_.Out(base + kIer, 0);
            std::uint8_t l = lsr();
            return (l << 8) | msr();
        }
        case 1: {  // send a character
            m_.Out(base + kMcr, kMcrDtr | kMcrRts);
            constexpr std::uint8_t kReady = kMsrDsr | kMsrCts;
            bool ok = SerialWait([&] { return (msr() & kReady) == kReady; }, port) &&
                      SerialWait([&] { return (lsr() & kLsrThre) != 0; }, port);
            if (!ok)
                return ((lsr() | kTimeOut) << 8) | al;
            m_.Out(base + kThr, al);
            return (lsr() << 8) | al;
        }
        case 2: {  // receive a character
            m_.Out(base + kMcr, kMcrDtr);
            std::uint8_t errors = 0;
            bool ok = SerialWait([&] { return (msr() & kMsrDsr) != 0; }, port) &&
                      SerialWait(
                          [&] {
                              std::uint8_t l = lsr();
                              errors |= l & kLsrErrors;
                              return (l & kLsrDataReady) != 0;
                          },
                          port);
            if (!ok)
                return (kTimeOut | errors) << 8;
            std::uint8_t c = m_.In(base + kRbr);
            return (errors << 8) | c;
        }
        case 3: {  // status
            std::uint8_t l = lsr();
            int status = (l << 8) | msr();
            m_.NotePoll(0x20000 + port, status);
            return status;
        }
        default:
            return 0;
    }
}

}  // namespace machine
