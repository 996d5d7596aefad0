// Wiping buffers that held user IDs or passwords, in a way the compiler may
// not leave out because the buffer is about to die.
#pragma once

#include <cstddef>

// Sets size bytes at buffer to zero; null is accepted.
void WipeSecret(void* buffer, std::size_t size);
