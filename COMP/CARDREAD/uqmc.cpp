/*
 * Keeps a byte ring in the caller's buffer, with read and write pointers that wrap from end to
 * start independently. They are equal both when the ring is empty and when it is full, so count is
 * what tells the two apart.
 */
#include "uqmc.h"

int uqmc_init(int size, char* buffer, uqmc_queue* queue) {
    *queue = {};
    queue->start = reinterpret_cast<std::uint8_t*>(buffer);
    // A refused queue keeps size and count at 0, so reads give -1 and writes give 0.
    if (!buffer || size <= 0 || size > 0xFFFF)
        return 0;
    queue->write = queue->read = queue->start;
    queue->end = queue->start + size;
    queue->size = static_cast<std::uint16_t>(size);
    return 1;
}

int uqmc_read(uqmc_queue* queue) {
    if (queue->count == 0)
        return -1;
    int b = *queue->read++;
    if (queue->read >= queue->end)
        queue->read = queue->start;
    --queue->count;
    return b;
}

int uqmc_read_ahead(const uqmc_queue* queue) {
    return queue->count == 0 ? -1 : *queue->read;
}

int uqmc_write(int byte, uqmc_queue* queue) {
    if (!queue->start || queue->count >= queue->size)
        return 0;
    *queue->write++ = static_cast<std::uint8_t>(byte);
    if (queue->write >= queue->end)
        queue->write = queue->start;
    ++queue->count;
    return 1;
}

int uqmc_end(const uqmc_queue* queue) {
    return queue->count == 0 ? -1 : queue->count;
}

int uqmc_check_used(const uqmc_queue* queue) {
    return queue->count;
}

int uqmc_check_free(const uqmc_queue* queue) {
    return queue->size - queue->count;
}

void uqmc_flush(uqmc_queue* queue) {
    if (!queue->start)
        return;
    // The positions go back to the start; the bytes stay in the buffer.
    queue->write = queue->read = queue->start;
    queue->count = 0;
}

void uqmc_exit(uqmc_queue* queue) {
    *queue = {};
}
