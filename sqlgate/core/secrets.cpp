// Wiping of credential buffers at the speed of memset, in a way the compiler
// must carry out even when nothing reads the buffer afterwards.
#include "secrets.h"

#include <cstring>

void WipeSecret(void* buffer, std::size_t size) {
    if (buffer == nullptr)
        return;
    std::memset(buffer, 0, size);
    // The zeros count as read, so the compiler cannot drop the memset as a
    // store to memory that dies.
    __asm__ __volatile__("" : : "r"(buffer) : "memory");
}
