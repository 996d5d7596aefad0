// Blocks of host memory: a locked host allocation whose first header word
// holds its handle, so that the block is released through its address alone.
#include "blocks.h"

#include <cstring>

#include "../platform/host_services.h"

void* BlockAlloc(std::uint32_t size) {
    // The upper bound keeps the sum below from wrapping: a size of 0xFFFFFFF8 plus the 8 header
    // bytes would ask the host for 0.
    if (size == 0 || size > UINT32_MAX - BLOCK_HEADER_SIZE)
        return nullptr;
    HostHandle handle = 0;
    if (HostMemAlloc(HOST_BLOCK_TYPE, size + BLOCK_HEADER_SIZE, &handle) != 0)
        return nullptr;
    auto* allocation = static_cast<unsigned char*>(HostMemLock(handle));
    if (allocation == nullptr) {
        // No header holds the handle yet, so it must be freed here or it is lost.
        HostMemFree(handle);
        return nullptr;
    }
    std::memcpy(allocation, &handle, sizeof handle);
    return allocation + BLOCK_HEADER_SIZE;
}

std::uint16_t BlockFree(void* block, std::uint32_t /*size*/) {
    if (block == nullptr)
        return 1;
    HostHandle handle;
    // Read before the unlock, since the handle lies inside the memory being released.
    std::memcpy(&handle, static_cast<unsigned char*>(block) - BLOCK_HEADER_SIZE, sizeof handle);
    HostMemUnlock(handle);
    HostMemFree(handle);
    return 1;
}

void* BlockCopy(void* destination, const void* source, std::uint32_t count) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    // Leaves 1 to COPY_PIECE bytes for the last copy unless count was 0: 70000 goes as 32767,
    // 32767 and 4466.
    for (; count > COPY_PIECE; count -= COPY_PIECE) {
        HostMemCopy(to, from, COPY_PIECE);
        to += COPY_PIECE;
        from += COPY_PIECE;
    }
    if (count > 0)
        HostMemCopy(to, from, count);
    return destination;
}
