// The echo-paced link of the ORVAN card readers (module MCR): one 8-bit data port with its
// own interrupt line. Bytes are paced by echo both ways: a byte is sent only once the reader
// has echoed the one before, and every byte from the reader is echoed back. Two byte queues
// over the caller's buffers carry the bytes; the interrupt handler receives, echoes and sends
// the bytes after the first, and the background step McrBg starts a transmission and notices
// silence (10 ticks).
//
// One link exists per program.
#pragma once

// Error flags of McrCheckState.
inline constexpr int MCR_NO_ECHO = 0x01;  // a byte sent was not echoed within 10 ticks
inline constexpr int MCR_RX_FULL = 0x02;  // a byte received found the receive queue full

// Sets up the queues and hooks the interrupt line; an open link is released first. 0, or -1.
int McrInit(int ioAddress, int irq, char* rxBuffer, int rxSize, char* txBuffer, int txSize);
void McrBg();
// The next byte received, or -1.
int McrRx();
// Queues a byte to send: the byte, or -1 when the queue is full.
int McrTx(int byte);
// -1 when nothing has been received, else a value of 0 or more.
int Mcr_End();
// The error flags since the last call.
int McrCheckState();
void McrExit();
void McrIsr();
