// Byte ring queues over a caller's buffer (module UQMC). The operations do not disable
// interrupts themselves: a queue shared with an interrupt handler is used with them off.
#pragma once

#include <cstdint>

struct uqmc_queue {
    std::uint8_t* write;  // next byte goes here
    std::uint8_t* read;   // next byte comes from here
    std::uint8_t* start;  // the buffer
    std::uint8_t* end;    // start + size
    std::uint16_t count;
    std::uint16_t size;
};

// 1, or 0 when the buffer is null or the size not positive.
int uqmc_init(int size, char* buffer, uqmc_queue* queue);
// The next byte (0..255), or -1 when empty.
int uqmc_read(uqmc_queue* queue);
int uqmc_read_ahead(const uqmc_queue* queue);
// 1, or 0 when there is no buffer or the queue is full.
int uqmc_write(int byte, uqmc_queue* queue);
// -1 when empty, else the count.
int uqmc_end(const uqmc_queue* queue);
int uqmc_check_used(const uqmc_queue* queue);
int uqmc_check_free(const uqmc_queue* queue);
void uqmc_flush(uqmc_queue* queue);
void uqmc_exit(uqmc_queue* queue);
