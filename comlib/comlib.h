// Interrupt-driven serial library for 8250/16450 UARTs.
//
// The caller owns one port record (scom) per port and the two byte rings it works on; one
// interrupt handler, shared by every port, moves bytes between the UARTs and the rings and
// applies RTS/CTS and XON/XOFF flow control. Up to 5 ports are served at a time.
//
// Baud index 0..17: 50, 75, 110, 150, 300, 600, 1200, 2400, 4800, 7200, 9600, 11520, 12800,
// 14400, 19200, 38400, 57600, 115200 bits per second.
// Format index 0..11: 7N1, 7N2, 7E1, 7E2, 7O1, 7O2, 8N1, 8N2, 8E1, 8O1, 8E2, 8O2.
// Port index 0 = COM1 (0x3F8, IRQ 4), 1 = COM2 (0x2F8, IRQ 3); 2..7 take base and IRQ as given.
//
// Results are 1 for success and 0 for failure unless told otherwise.
#pragma once

#include <cstdint>

#include "pc.h"

// Receive hook: called by the interrupt handler with each byte received; a result with high
// byte 1 stores its low byte in the receive ring, any other high byte consumes the byte.
using ComRxHook = std::uint16_t (*)(std::uint8_t byte, void* userPtr);
// Transmit hook: called when the UART can take a byte; high byte 0 means nothing to send
// (the transmitter goes idle), else the low byte is sent.
using ComTxHook = std::uint16_t (*)(void* userPtr);

inline constexpr std::uint8_t COM_HS_RTS = 0x02;  // RTS flow control of the receive side
inline constexpr std::uint8_t COM_HS_CTS = 0x10;  // CTS flow control of the transmit side
inline constexpr std::uint8_t COM_XON_ENABLED = 0x80;
inline constexpr std::uint8_t COM_XOFF_SENT = 0x01;

struct scom {
    std::uint8_t* rxStart;  // the caller's receive buffer: first byte
    std::uint8_t* rxEnd;    // one past its last byte
    std::uint8_t* rxIn;     // the handler writes here
    std::uint8_t* rxOut;    // com_rx reads here
    std::uint8_t* txStart;
    std::uint8_t* txEnd;
    std::uint8_t* txIn;   // com_tx writes here
    std::uint8_t* txOut;  // the handler reads here
    std::uint16_t rxCount;
    std::uint16_t txCount;
    std::uint16_t lineErrors;  // bytes received with overrun, parity or framing error
    std::uint8_t lcr;          // line control last programmed (without the divisor latch bit)
    std::uint8_t lsr;          // line status last read
    std::uint8_t mcr;          // modem control: bit 0 DTR, bit 1 RTS, bit 3 OUT2
    std::uint8_t msr;          // modem status last read
    std::uint16_t ioBase;      // 0: record not defined
    std::int16_t pushBack;     // a held-back received byte, -1 = none
    std::uint8_t irq;
    std::uint8_t handshake;  // COM_HS_RTS | COM_HS_CTS
    std::uint8_t xoffChar;
    std::uint8_t xonChar;
    std::uint8_t xonState;              // COM_XON_ENABLED (set by the owner), COM_XOFF_SENT
    std::uint8_t txIdle;                // 1: transmitter idle, its interrupt off
    dos::InterruptHandler savedVector;  // non-null: port open
    std::uint8_t savedIer;
    std::uint8_t savedLcr;
    std::uint8_t savedMcr;
    std::uint8_t picWasEnabled;
    std::int16_t savedBaud;
    ComRxHook rxHook;
    ComTxHook txHook;
    void* userPtr;
};

// Set-up. Buffers are smaller than 32768 bytes.
int com_define(int index, int irq, unsigned base, void* rxBuffer, unsigned rxSize, void* txBuffer,
               unsigned txSize, scom* port);
// Each value -1 = leave as found.
int com_open(int baud, int format, int dtr, int rts, scom* port);
// -1 = keep the present setting, -2 = restore the value found at open.
int com_close(int baud, int format, int dtr, int rts, scom* port);
int com_undefine(scom* port);
// Empties both rings and restarts the port with its present settings.
int com_reset(scom* port);

// Data. com_rx: the next byte or -1; com_tx: the byte or -1 when the ring is full;
// com_tx_buf: -1 (nothing queued) when the buffer does not fit, else the count queued.
int com_rx(scom* port);
int com_rx_buf(char* buffer, int count, scom* port);
int com_tx(int byte, scom* port);
int com_tx_buf(const char* buffer, int count, scom* port);
int com_tx_string(const char* text, scom* port);
int com_rx_available(scom* port);
int com_tx_free(scom* port);
int com_tx_busy(scom* port);

// Settings; -1 reads back. com_baudrate gives 18 and com_format 12 for a setting not in the
// tables; an index out of range is returned unchanged and nothing is done.
int com_baudrate(int baud, scom* port);
int com_format(int format, scom* port);
int com_dtr(int on, scom* port);
int com_rts(int on, scom* port);
int com_handshake(int mask, scom* port);
int com_status(scom* port);

int com_check(unsigned base);
long com_num_to_baudrate(long bitsPerSecond);
long com_baudrate_to_num(int baud);

// Hooks of the interrupt handler; each returns the previous value.
ComRxHook com_set_urxhandler(ComRxHook hook, scom* port);
ComTxHook com_set_utxhandler(ComTxHook hook, scom* port);
void* com_set_uptr(void* userPtr, scom* port);
// A stack for the hooks (top = area + size - 2); a size below 64 removes it.
void com_set_ustack(void* area, unsigned size);

// Low level.
void com_start_tx(int byte, scom* port);
int com_txempty(unsigned base);
int com_addhandler(scom* port);
int com_removehandler(scom* port);
int com_enable_pic(int irq);
void com_disable_pic(int irq);
void com_ihandler();
void tessalink_bg();
