/*
 * Runs serial ports on 8250-type UARTs, with a receive ring and a transmit ring in each port
 * record between the callers and the interrupt handler. com_define fills the record and com_open
 * takes over the interrupt vector; from then on com_ihandler finds the ports with work and Service
 * moves their bytes, while com_rx and com_tx work at the other ends of the rings. Both sides
 * change the same counts, flags and register copies, so callers do it with interrupts off. The
 * order is define, open, transfer, close, undefine.
 */
#include "comlib.h"

#include <cstring>

#include "uart8250_regs.h"

using dos::disable;
using dos::inportb;
using dos::outportb;
using namespace uart8250;

namespace {

// Line errors the port counts; with an overrun or framing error the byte is lost.
constexpr std::uint8_t kCountedErrors = kLsrOverrun | kLsrParity | kLsrFraming;
constexpr std::uint8_t kByteLost = kLsrOverrun | kLsrFraming;
constexpr std::uint8_t kTransmitterEmpty = kLsrThre | kLsrTemt;
constexpr unsigned kInterruptService = 0x18;  // bases below have no interrupt service
constexpr int kTable = 5;

// Each divisor is 115200 over the rate at the same index of kBitsPerSecond, so the two tables must
// keep the same order: index 10 is 12, for 9600 bits per second.
constexpr std::uint16_t kDivisor[18] = {2304, 1536, 1047, 768, 384, 192, 96, 48, 24,
                                        16,   12,   10,   9,   8,   6,   3,  2,  1};
constexpr long kBitsPerSecond[18] = {50,   75,   110,   150,   300,   600,   1200,  2400,  4800,
                                     7200, 9600, 11520, 12800, 14400, 19200, 38400, 57600, 115200};
constexpr std::uint8_t kFormat[12] = {0x02, 0x06, 0x1A, 0x1E, 0x0A, 0x0E,
                                      0x03, 0x07, 0x1B, 0x0B, 0x1F, 0x0F};

// com_ihandler walks this table, so entries change only with interrupts off; a null entry is a
// free place.
scom* g_ports[kTable] = {};
std::uint8_t* g_userStack = nullptr;  // top of the hooks' stack, null when none

// Interrupts off for a scope; the previous state comes back at its end.
class Critical {
  public:
    // Saving the flags lets sections nest: com_tx calls com_start_tx inside its own, and
    // interrupts stay off until the outer one ends.
    Critical() : flags_(dos::pushf()) { disable(); }
    ~Critical() { dos::popf(flags_); }
    Critical(const Critical&) = delete;
    Critical& operator=(const Critical&) = delete;

  private:
    unsigned flags_;
};

unsigned RxSize(const scom* p) {
    return static_cast<unsigned>(p->rxEnd - p->rxStart);
}
unsigned TxSize(const scom* p) {
    return static_cast<unsigned>(p->txEnd - p->txStart);
}
// High-water mark of a ring, seven eighths of it: 896 for 1024 bytes. com_rx uses one eighth, 128,
// as the low mark, and the gap keeps flow control from toggling at every byte.
unsigned Upper(unsigned size) {
    return size - size / 8;
}

// IRQ 0 to 7 sit at vectors 8 to 15 and IRQ 8 to 15 at 0x70 to 0x77; IRQ 4 gives 12.
int Vector(int irq) {
    return irq < 8 ? 8 + irq : 0x68 + irq;
}

// Reads away whatever the UART has pending.
void ClearPending(unsigned base) {
    // Each read clears one interrupt source: line status, received data, transmitter empty, modem
    // status. A byte waiting in the receiver is thrown away.
    inportb(base + kLsr);
    inportb(base + kRbr);
    inportb(base + kIir);
    inportb(base + kMsr);
}

// txIdle and the transmit interrupt bit change together: idle means that no interrupt will fetch
// the next byte, so someone has to start the transmitter again.
void GoIdle(scom* p) {
    p->txIdle = 1;
    outportb(p->ioBase + kIer, inportb(p->ioBase + kIer) & ~kIerTransmit);
}

// One pass over a UART that reports an interrupt.
void Service(scom* p) {
    unsigned base = p->ioBase;
    // Reading these registers clears their change and error bits, so the values are kept in the
    // record for the rest of the pass and for com_tx and com_status.
    p->msr = inportb(base + kMsr);
    p->lsr = inportb(base + kLsr);
    if (p->lsr & kCountedErrors)
        ++p->lineErrors;

    bool have = false;
    std::uint8_t byte = 0;
    if (p->lsr & kByteLost) {
        // The damaged byte is still read, to empty the receiver, and 0x7F takes its place in the
        // stream. A parity error alone is counted but keeps its byte.
        inportb(base + kRbr);
        byte = 0x7F;
        have = true;
    } else if (p->lsr & kLsrDataReady) {
        byte = inportb(base + kRbr);
        have = true;
    }
    if (have) {
        bool store = true;
        if (p->rxHook) {
            // The hook answers with two bytes: a high byte of 1 stores the low byte, anything else
            // drops it. 0x0141 stores 0x41, 0x0041 stores nothing.
            std::uint16_t r = p->rxHook(byte, p->userPtr);
            store = (r >> 8) == 1;
            byte = static_cast<std::uint8_t>(r);
        }
        unsigned size = RxSize(p);
        // With the ring full the new byte is dropped and those already stored stay.
        if (store && p->rxCount < size) {
            *p->rxIn++ = byte;
            if (p->rxIn >= p->rxEnd)
                p->rxIn = p->rxStart;
            ++p->rxCount;
        }
        if ((p->handshake & COM_HS_RTS) && (p->mcr & kMcrRts) && p->rxCount > Upper(size)) {
            p->mcr &= ~kMcrRts;
            outportb(base + kMcr, p->mcr);
        }
        // The XOFF counts as sent only once it is in the transmit ring; a full ring leaves
        // it for the next byte received.
        if ((p->xonState & COM_XON_ENABLED) && !(p->xonState & COM_XOFF_SENT) &&
            p->rxCount > Upper(size) && p->xoffChar && p->txCount < TxSize(p)) {
            p->xonState |= COM_XOFF_SENT;
            *p->txIn++ = p->xoffChar;
            if (p->txIn >= p->txEnd)
                p->txIn = p->txStart;
            ++p->txCount;
        }
    }

    if (p->lsr & kLsrThre) {
        if (p->txHook) {
            // The hook is asked only while sending is under way, so com_start_tx has to send the
            // first byte. A high byte of 0 in its answer ends the transmission.
            if (!p->txIdle) {
                std::uint16_t r = p->txHook(p->userPtr);
                if ((r >> 8) == 0)
                    GoIdle(p);
                else
                    outportb(base + kThr, static_cast<std::uint8_t>(r));
            }
        } else if (p->txCount == 0 || ((p->handshake & COM_HS_CTS) && !(p->msr & kMsrCts))) {
            // When CTS is down the ring keeps its bytes. The modem status interrupt raised by CTS
            // coming back leads here again, and the branch below then resumes sending.
            GoIdle(p);
        } else {
            std::uint8_t next = *p->txOut++;
            if (p->txOut >= p->txEnd)
                p->txOut = p->txStart;
            --p->txCount;
            outportb(base + kThr, next);
            // Sending resumes from idle here, for instance for an XOFF queued just above, so the
            // transmit interrupt is turned back on to fetch what follows.
            if (p->txIdle) {
                outportb(base + kIer, inportb(base + kIer) | kIerTransmit);
                p->txIdle = 0;
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- set-up

int com_check(unsigned base) {
    // Bits that a UART holds at zero must read as zero; an address with nothing behind it usually
    // reads as all ones and fails here.
    if (inportb(base + kIer) & kIerUnused)
        return 0;
    std::uint8_t iir = inportb(base + kIir);
    if (iir & kIirUnused)
        return 0;
    if (inportb(base + kMcr) & kMcrUnused)
        return 0;
    if (iir & kIirFifoEnabled)
        outportb(base + kFcr, 0);  // FIFO off: the port always runs without it
    return 1;
}

int com_addhandler(scom* port) {
    Critical off;
    // Adding a port twice succeeds without taking a second place; 0 means that all five places are
    // taken.
    for (scom* p : g_ports)
        if (p == port)
            return 1;
    for (scom*& p : g_ports) {
        if (!p) {
            p = port;
            return 1;
        }
    }
    return 0;
}

int com_removehandler(scom* port) {
    Critical off;
    for (scom*& p : g_ports) {
        if (p == port) {
            p = nullptr;
            return 1;
        }
    }
    return 0;
}

int com_define(int index, int irq, unsigned base, void* rxBuffer, unsigned rxSize, void* txBuffer,
               unsigned txSize, scom* port) {
    // The record keeps pointers into both buffers, so the caller must keep them alive as long as
    // the port is defined.
    if (!rxBuffer || !txBuffer || rxSize == 0 || txSize == 0 || rxSize > 0x7FFF || txSize > 0x7FFF)
        return 0;
    // This also wipes hooks, user pointer and handshake, so set those after com_define.
    std::memset(port, 0, sizeof *port);
    // Indexes 0 and 1 replace a zero IRQ or base with the COM1 or COM2 value; 2 to 7 use what the
    // caller gives.
    if (index == 0 || index == 1) {
        if (irq == 0)
            irq = index == 0 ? kCom1Irq : kCom2Irq;
        if (base == 0)
            base = index == 0 ? kCom1Base : kCom2Base;
    } else if (index < 2 || index > 7) {
        return 0;
    }
    port->ioBase = static_cast<std::uint16_t>(base);
    port->irq = static_cast<std::uint8_t>(irq & 0x0F);
    port->rxStart = port->rxIn = port->rxOut = static_cast<std::uint8_t*>(rxBuffer);
    port->rxEnd = port->rxStart + rxSize;
    port->txStart = port->txIn = port->txOut = static_cast<std::uint8_t*>(txBuffer);
    port->txEnd = port->txStart + txSize;
    port->xoffChar = 0x13;
    port->xonChar = 0x11;
    port->pushBack = -1;
    if (!com_check(base) || (base >= kInterruptService && !com_addhandler(port))) {
        // A zero base marks the record as undefined, which com_open and com_undefine test.
        port->ioBase = 0;
        return 0;
    }
    return 1;
}

// Close an open port first: clearing the record also loses the saved vector that com_close puts
// back.
int com_undefine(scom* port) {
    if (port->ioBase == 0)
        return 0;
    int r = com_removehandler(port);
    std::memset(port, 0, sizeof *port);
    return r;
}

// For baud, format, dtr and rts, -1 keeps the present setting. A saved vector marks the port as
// open, so a second open returns 0. The rings and the error count start empty, but hooks and
// handshake stay as they were.
int com_open(int baud, int format, int dtr, int rts, scom* port) {
    if (port->savedVector || port->ioBase == 0)
        return 0;
    unsigned base = port->ioBase;
    port->pushBack = -1;
    port->txIdle = 1;
    port->rxIn = port->rxOut = port->rxStart;
    port->txIn = port->txOut = port->txStart;
    port->rxCount = port->txCount = port->lineErrors = 0;
    if (base >= kInterruptService) {
        int vector = Vector(port->irq);
        port->savedVector = dos::getvect(vector);
        port->savedIer = inportb(base + kIer);
        port->savedLcr = inportb(base + kLcr);
        port->savedMcr = inportb(base + kMcr);
        port->lcr = port->savedLcr & ~kLcrDlab;
        // On a PC, OUT2 connects the UART's interrupt output to the interrupt controller; without
        // it no interrupt arrives.
        port->mcr = port->savedMcr | kMcrOut2;
        Critical off;
        dos::setvect(vector, com_ihandler);
        ClearPending(base);
    }
    if (dtr != -1)
        port->mcr = static_cast<std::uint8_t>((port->mcr & ~kMcrDtr) | (dtr ? kMcrDtr : 0));
    if (rts != -1)
        port->mcr = static_cast<std::uint8_t>((port->mcr & ~kMcrRts) | (rts ? kMcrRts : 0));
    // Read before the new rate is set, so that com_close can return to it. A divisor outside the
    // table is saved as 18, which com_baudrate ignores.
    port->savedBaud = static_cast<std::int16_t>(com_baudrate(-1, port));
    com_format(format, port);
    com_baudrate(baud, port);
    if (base < kInterruptService)
        return 1;
    port->picWasEnabled = static_cast<std::uint8_t>(com_enable_pic(port->irq));
    Critical off;
    // The UART's interrupts come on last, once vector, line settings and controller are ready. The
    // transmit interrupt stays off until there is a byte to send.
    outportb(base + kIer, kIerReceive | kIerModemStatus);
    outportb(base + kMcr, port->mcr);
    // Gives com_tx a current CTS state before the first modem status interrupt.
    port->lsr = inportb(base + kLsr);
    port->msr = inportb(base + kMsr);
    return 1;
}

// For each setting, -1 keeps the present value, -2 returns to the one saved by com_open, and
// others set a new one. Returns 0 if the port is not open.
int com_close(int baud, int format, int dtr, int rts, scom* port) {
    if (!port->savedVector || port->ioBase == 0)
        return 0;
    unsigned base = port->ioBase;
    if (format == -2) {
        com_txempty(base);
        Critical off;
        port->lcr = port->savedLcr & ~kLcrDlab;
        outportb(base + kLcr, port->savedLcr);
    } else if (format != -1) {
        com_format(format, port);
    }
    com_baudrate(baud == -2 ? port->savedBaud : baud, port);

    disable();
    auto bit = [&](int value, std::uint8_t mask) {
        bool on;
        if (value == -1)
            on = port->mcr & mask;
        else if (value == -2)
            on = port->savedMcr & mask;
        else
            on = value != 0;
        // DTR and RTS are merged into the saved register, so its other bits, OUT2 among them, go
        // back to their state before the open.
        port->savedMcr = static_cast<std::uint8_t>((port->savedMcr & ~mask) | (on ? mask : 0));
    };
    bit(dtr, kMcrDtr);
    bit(rts, kMcrRts);
    outportb(base + kMcr, port->savedMcr);
    // The IRQ is masked only if com_open was the one to unmask it.
    if (!port->picWasEnabled)
        com_disable_pic(port->irq);
    outportb(base + kIer, port->savedIer);
    // Pending causes are cleared before the old vector returns, so its handler does not get an
    // interrupt meant for this port.
    ClearPending(base);
    dos::setvect(Vector(port->irq), port->savedVector);
    dos::enable();
    port->savedVector = nullptr;
    return 1;
}

// Empties the rings and keeps the line settings. com_open saves these settings afresh, so a later
// close with -2 returns to them and not to the earlier ones.
int com_reset(scom* port) {
    com_close(-1, -1, -1, -1, port);
    return com_open(-1, -1, -1, -1, port);
}

// ---------------------------------------------------------------- data

int com_rx(scom* port) {
    if (port->rxCount == 0)
        return -1;
    unsigned lower = RxSize(port) / 8;
    if (port->ioBase >= kInterruptService) {
        // RTS rises again only below the low mark: with a 1024-byte ring it drops above 896 bytes
        // and returns under 128.
        if ((port->handshake & COM_HS_RTS) && !(port->mcr & kMcrRts) && port->rxCount < lower) {
            Critical off;
            port->mcr |= kMcrRts;
            outportb(port->ioBase + kMcr, port->mcr);
        }
        // If the transmit ring has no room for the XON, the state stays at XOFF sent and the next
        // com_rx tries again.
        if (port->xonState == (COM_XON_ENABLED | COM_XOFF_SENT) && port->rxCount < lower &&
            com_tx(port->xonChar, port) >= 0)
            port->xonState = COM_XON_ENABLED;
    }
    Critical off;
    --port->rxCount;
    // A pushed-back byte comes out ahead of the ring and is part of rxCount, hence the decrement
    // before this test.
    if (port->pushBack >= 0) {
        int b = port->pushBack;
        port->pushBack = -1;
        return b;
    }
    int b = *port->rxOut++;
    if (port->rxOut >= port->rxEnd)
        port->rxOut = port->rxStart;
    return b;
}

int com_rx_buf(char* buffer, int count, scom* port) {
    int n = 0;
    while (n < count) {
        int b = com_rx(port);
        if (b < 0)
            break;
        buffer[n++] = static_cast<char>(b);
    }
    return n;
}

// Returns the byte as 0 to 255, or -1 when the ring is full.
int com_tx(int byte, scom* port) {
    if (port->txCount >= TxSize(port))
        return -1;
    std::uint8_t b = static_cast<std::uint8_t>(byte);
    Critical off;
    // Only an idle transmitter with an empty ring takes the byte directly; otherwise it would
    // overtake queued bytes. Held back by CTS, it waits in the ring for Service.
    if (port->txIdle && port->txCount == 0 &&
        (!(port->handshake & COM_HS_CTS) || (port->msr & kMsrCts))) {
        com_start_tx(b, port);
    } else {
        *port->txIn++ = b;
        if (port->txIn >= port->txEnd)
            port->txIn = port->txStart;
        ++port->txCount;
    }
    return b;
}

int com_tx_buf(const char* buffer, int count, scom* port) {
    // All or nothing: a text longer than the free room is refused before its first byte is queued.
    if (count < 0 || com_tx_free(port) < count)
        return -1;
    int n = 0;
    while (n < count && com_tx(static_cast<std::uint8_t>(buffer[n]), port) >= 0)
        ++n;
    return n;
}

int com_tx_string(const char* text, scom* port) {
    return com_tx_buf(text, static_cast<int>(std::strlen(text)), port);
}

int com_rx_available(scom* port) {
    return port->rxCount;
}

int com_tx_free(scom* port) {
    return static_cast<int>(TxSize(port) - port->txCount);
}

int com_tx_busy(scom* port) {
    if (port->txCount > 0)
        return 1;
    // Both bits are needed: the holding register may be empty while the last byte is still being
    // shifted out.
    return (inportb(port->ioBase + kLsr) & kTransmitterEmpty) != kTransmitterEmpty;
}

// ---------------------------------------------------------------- settings

int com_txempty(unsigned base) {
    unsigned reads = 0;
    // The limit on reads keeps a UART that never empties from hanging the program; the result is
    // then 1.
    while (reads < 65535 && (inportb(base + kLsr) & kTransmitterEmpty) != kTransmitterEmpty)
        ++reads;
    volatile int pass = 0;
    while (pass < 128)
        pass = pass + 1;
    return reads >= 65535;
}

// Sets the rate by table index, or with -1 finds the present one, giving 18 if no entry matches.
// Even the query waits for the transmitter and discards a waiting received byte.
int com_baudrate(int baud, scom* port) {
    if (baud < -1 || baud > 17)
        return baud;
    unsigned base = port->ioBase;
    com_txempty(base);
    Critical off;
    // While DLAB is set, the data and interrupt enable addresses lead to the divisor, so the
    // handler must not run until it is cleared.
    outportb(base + kLcr, port->lcr | kLcrDlab);
    if (baud == -1) {
        std::uint16_t divisor =
            static_cast<std::uint16_t>(inportb(base + kDll) | (inportb(base + kDlm) << 8));
        baud = 18;
        for (int i = 0; i < 18; ++i)
            if (kDivisor[i] == divisor)
                baud = i;
    } else {
        // Low byte, then high byte: 2304 is 0x0900 and goes out as 0x00 and 0x09.
        outportb(base + kDll, kDivisor[baud] & 0xFF);
        outportb(base + kDlm, kDivisor[baud] >> 8);
    }
    outportb(base + kLcr, port->lcr);
    ClearPending(base);
    return baud;
}

int com_format(int format, scom* port) {
    if (format < -1 || format > 11)
        return format;
    unsigned base = port->ioBase;
    com_txempty(base);
    Critical off;
    if (format == -1) {
        std::uint8_t lcr = inportb(base + kLcr) & kLcrFormat;
        format = 12;
        for (int i = 0; i < 12; ++i)
            if (kFormat[i] == lcr)
                format = i;
    } else {
        // The copy must follow the register, because com_baudrate writes it back after using the
        // divisor.
        port->lcr = kFormat[format];
        outportb(base + kLcr, port->lcr);
    }
    ClearPending(base);
    return format;
}

int com_dtr(int on, scom* port) {
    if (on != -1) {
        Critical off;
        port->mcr = static_cast<std::uint8_t>((port->mcr & ~kMcrDtr) | (on ? kMcrDtr : 0));
        outportb(port->ioBase + kMcr, port->mcr);
    }
    // Gives the register's DTR bit, not necessarily 1, whereas com_rts gives 0 or 1.
    return port->mcr & kMcrDtr;
}

int com_rts(int on, scom* port) {
    // Under RTS handshake the line belongs to Service and com_rx, so a request here changes
    // nothing.
    if (on != -1 && !(port->handshake & COM_HS_RTS)) {
        Critical off;
        port->mcr = static_cast<std::uint8_t>((port->mcr & ~kMcrRts) | (on ? kMcrRts : 0));
        outportb(port->ioBase + kMcr, port->mcr);
    }
    return (port->mcr & kMcrRts) ? 1 : 0;
}

int com_handshake(int mask, scom* port) {
    if (port->ioBase < kInterruptService || (mask & ~(COM_HS_RTS | COM_HS_CTS)))
        return 0;
    // Runs before the new mask is stored, since com_rts would refuse once RTS handshake is on.
    com_rts(port->rxCount <= Upper(RxSize(port)) ? 1 : 0, port);
    // Bytes stopped by CTS would have no event to release them once that handshake is dropped, so
    // the first is sent here and its interrupt brings the rest.
    if (!(mask & COM_HS_CTS) && port->txIdle && port->txCount > 0) {
        Critical off;
        port->txIdle = 0;
        std::uint8_t next = *port->txOut++;
        if (port->txOut >= port->txEnd)
            port->txOut = port->txStart;
        --port->txCount;
        outportb(port->ioBase + kThr, next);
        outportb(port->ioBase + kIer, inportb(port->ioBase + kIer) | kIerTransmit);
    }
    port->handshake = static_cast<std::uint8_t>(mask);
    return 1;
}

// The lines as last read by the handler or com_open, without touching the UART.
int com_status(scom* port) {
    return port->msr & kMsrLines;
}

// Only exact rates match: 9600 gives 10, 9601 gives -1.
long com_num_to_baudrate(long bitsPerSecond) {
    for (int i = 0; i < 18; ++i)
        if (kBitsPerSecond[i] == bitsPerSecond)
            return i;
    return -1;
}

long com_baudrate_to_num(int baud) {
    return baud >= 0 && baud <= 17 ? kBitsPerSecond[baud] : -1;
}

// ---------------------------------------------------------------- hooks

ComRxHook com_set_urxhandler(ComRxHook hook, scom* port) {
    Critical off;
    ComRxHook old = port->rxHook;
    port->rxHook = hook;
    return old;
}

ComTxHook com_set_utxhandler(ComTxHook hook, scom* port) {
    Critical off;
    ComTxHook old = port->txHook;
    port->txHook = hook;
    return old;
}

// Set this before installing a hook, which may be called with the current pointer as soon as
// interrupts are back on.
void* com_set_uptr(void* userPtr, scom* port) {
    Critical off;
    void* old = port->userPtr;
    port->userPtr = userPtr;
    return old;
}

void com_set_ustack(void* area, unsigned size) {
    // The hooks run on the handler's own stack; the area is only kept.
    g_userStack = size < 64 ? nullptr : static_cast<std::uint8_t*>(area) + size - 2;
}

// ---------------------------------------------------------------- low level

void com_start_tx(int byte, scom* port) {
    Critical off;
    unsigned base = port->ioBase;
    port->txIdle = 0;
    outportb(base + kIer, inportb(base + kIer) | kIerTransmit);
    outportb(base + kThr, static_cast<std::uint8_t>(byte));
    for (int i = 0; i < 3; ++i)
        inportb(0x3EF);  // a short delay
}

int com_enable_pic(int irq) {
    unsigned mask = irq < 8 ? 0x21 : 0xA1;
    std::uint8_t bit = static_cast<std::uint8_t>(1 << (irq & 7));
    Critical off;
    std::uint8_t m = inportb(mask);
    // A clear mask bit means enabled; com_close relies on this earlier state.
    int was = !(m & bit);
    outportb(mask, m & ~bit);
    // The second controller reaches the processor through IRQ 2 of the first, so that must be open
    // too.
    if (irq >= 8)
        outportb(0x21, inportb(0x21) & ~0x04);
    return was;
}

// IRQ 2 stays open for other devices on the second controller.
void com_disable_pic(int irq) {
    unsigned mask = irq < 8 ? 0x21 : 0xA1;
    std::uint8_t bit = static_cast<std::uint8_t>(1 << (irq & 7));
    Critical off;
    outportb(mask, inportb(mask) | bit);
}

void com_ihandler() {
    bool slave = false;
    // Loops until no port has anything pending: on an edge-triggered controller, a request line
    // left active would raise no further interrupt.
    for (;;) {
        scom* pending = nullptr;
        for (scom* p : g_ports) {
            if (p && !(inportb(p->ioBase + kIir) & kIirNone)) {
                pending = p;
                break;
            }
        }
        if (!pending)
            break;
        Service(pending);
        if (pending->irq >= 8)
            slave = true;
    }
    // The second controller needs its own end of interrupt besides the first one's.
    if (slave)
        outportb(0xA0, 0x20);
    outportb(0x20, 0x20);
}

void tessalink_bg() {}
