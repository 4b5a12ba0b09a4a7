// The 8250/16450 UART of the PC's serial ports: its registers and their bits, and where the
// PC puts its COM ports. One set of names for the UART model, the BIOS serial services, the
// serial library and their tests.
#pragma once

#include <cstdint>

namespace uart8250 {

// ---- Registers, as offsets from the port's base address
inline constexpr unsigned kRbr = 0;  // receiver buffer (read)
inline constexpr unsigned kThr = 0;  // transmitter holding register (write)
inline constexpr unsigned kDll = 0;  // divisor latch, low byte (while LCR's DLAB is set)
inline constexpr unsigned kIer = 1;  // interrupt enable
inline constexpr unsigned kDlm = 1;  // divisor latch, high byte (while DLAB is set)
inline constexpr unsigned kIir = 2;  // interrupt identification (read)
inline constexpr unsigned kFcr = 2;  // FIFO control of later parts (write); the 8250 has none
inline constexpr unsigned kLcr = 3;  // line control
inline constexpr unsigned kMcr = 4;  // modem control
inline constexpr unsigned kLsr = 5;  // line status
inline constexpr unsigned kMsr = 6;  // modem status
inline constexpr unsigned kScr = 7;  // scratch
inline constexpr unsigned kRegisterCount = 8;

// ---- Interrupt enable
inline constexpr std::uint8_t kIerReceive = 0x01;     // received data available
inline constexpr std::uint8_t kIerTransmit = 0x02;    // transmitter holding register empty
inline constexpr std::uint8_t kIerLineStatus = 0x04;  // receiver line status (errors, break)
inline constexpr std::uint8_t kIerModemStatus = 0x08;
inline constexpr std::uint8_t kIerUnused = 0xF0;  // read as 0

// ---- Interrupt identification: bit 0 clear while an interrupt is pending, bits 1-2 name the
// pending source of the highest priority (line status, received data, transmitter empty,
// modem status)
inline constexpr std::uint8_t kIirNone = 0x01;
inline constexpr std::uint8_t kIirLineStatus = 0x06;
inline constexpr std::uint8_t kIirReceive = 0x04;
inline constexpr std::uint8_t kIirTransmit = 0x02;
inline constexpr std::uint8_t kIirModemStatus = 0x00;
inline constexpr std::uint8_t kIirUnused = 0x30;       // read as 0
inline constexpr std::uint8_t kIirFifoEnabled = 0xC0;  // set on parts with a FIFO switched on

// ---- Line control
inline constexpr std::uint8_t kLcrWordLength = 0x03;  // 5 + this many data bits
inline constexpr std::uint8_t kLcrTwoStopBits = 0x04;
inline constexpr std::uint8_t kLcrParity = 0x08;
inline constexpr std::uint8_t kLcrEvenParity = 0x10;
inline constexpr std::uint8_t kLcrStickParity = 0x20;  // parity bit fixed: mark (odd), space
inline constexpr std::uint8_t kLcrBreak = 0x40;
inline constexpr std::uint8_t kLcrDlab = 0x80;    // registers 0 and 1 are the divisor latch
inline constexpr std::uint8_t kLcrFormat = 0x1F;  // word length, stop bits and parity
inline constexpr std::uint8_t kLcr7E1 = 0x1A;
inline constexpr std::uint8_t kLcr8N1 = 0x03;

// ---- Modem control
inline constexpr std::uint8_t kMcrDtr = 0x01;
inline constexpr std::uint8_t kMcrRts = 0x02;
inline constexpr std::uint8_t kMcrOut1 = 0x04;
inline constexpr std::uint8_t kMcrOut2 = 0x08;  // on the PC: the interrupt output's gate
inline constexpr std::uint8_t kMcrLoop = 0x10;
inline constexpr std::uint8_t kMcrUnused = 0xE0;  // read as 0

// ---- Line status
inline constexpr std::uint8_t kLsrDataReady = 0x01;
inline constexpr std::uint8_t kLsrOverrun = 0x02;
inline constexpr std::uint8_t kLsrParity = 0x04;
inline constexpr std::uint8_t kLsrFraming = 0x08;
inline constexpr std::uint8_t kLsrBreak = 0x10;
inline constexpr std::uint8_t kLsrThre = 0x20;  // transmitter holding register empty
inline constexpr std::uint8_t kLsrTemt = 0x40;  // holding and shift registers both empty
// The receive conditions that raise the line status interrupt and clear on reading.
inline constexpr std::uint8_t kLsrErrors = kLsrOverrun | kLsrParity | kLsrFraming | kLsrBreak;

// ---- Modem status: the lines in the high half, their changes since the last read in the low
inline constexpr std::uint8_t kMsrDeltaCts = 0x01;
inline constexpr std::uint8_t kMsrDeltaDsr = 0x02;
inline constexpr std::uint8_t kMsrRingEnded = 0x04;  // trailing edge of ring
inline constexpr std::uint8_t kMsrDeltaDcd = 0x08;
inline constexpr std::uint8_t kMsrDeltas = 0x0F;
inline constexpr std::uint8_t kMsrCts = 0x10;
inline constexpr std::uint8_t kMsrDsr = 0x20;
inline constexpr std::uint8_t kMsrRi = 0x40;
inline constexpr std::uint8_t kMsrDcd = 0x80;
inline constexpr std::uint8_t kMsrLines = 0xF0;

// ---- Speed: bits per second = kClock / divisor
inline constexpr std::uint32_t kClock = 115200;

// ---- The PC's COM ports: base address and interrupt request line
inline constexpr std::uint16_t kCom1Base = 0x3F8;
inline constexpr std::uint16_t kCom2Base = 0x2F8;
inline constexpr std::uint16_t kCom3Base = 0x3E8;
inline constexpr std::uint16_t kCom4Base = 0x2E8;
inline constexpr int kCom1Irq = 4;
inline constexpr int kCom2Irq = 3;

}  // namespace uart8250
