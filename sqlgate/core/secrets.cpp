// Wiping of credential buffers through volatile writes, which the compiler
// must carry out even when nothing reads the buffer afterwards.
#include "secrets.h"

void WipeSecret(void* buffer, std::size_t size) {
    volatile unsigned char* byte = static_cast<volatile unsigned char*>(buffer);
    for (std::size_t i = 0; buffer != nullptr && i < size; ++i)
        byte[i] = 0;
}
