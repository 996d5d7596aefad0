// The replaced global allocator behind freed_blocks.h: blocks come from the
// C library's malloc, so their size can be read back when they are freed
// (malloc_usable_size, glibc).
#include "freed_blocks.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kMostTexts = 4;

const char* watched[kMostTexts] = {};
int holding = 0;

void Inspect(void* block) {
    if (block == nullptr || watched[0] == nullptr)
        return;
    const std::size_t size = malloc_usable_size(block);
    for (const char* text : watched) {
        if (text != nullptr && memmem(block, size, text, std::strlen(text)) != nullptr) {
            ++holding;
            return;
        }
    }
}

}  // namespace

namespace freed_blocks {

void Watch(std::initializer_list<const char*> texts) {
    StopWatching();
    holding = 0;
    int at = 0;
    for (const char* text : texts) {
        if (at < kMostTexts)
            watched[at++] = text;
    }
}

void StopWatching() {
    for (const char*& text : watched)
        text = nullptr;
}

int Holding() {
    return holding;
}

}  // namespace freed_blocks

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    Inspect(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    Inspect(block);
    std::free(block);
}
