// Blocks of host memory handled through their address alone: each one is a
// locked host allocation with an 8-byte header holding its handle.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t BLOCK_HEADER_SIZE = 8;
inline constexpr std::uint32_t COPY_PIECE = 0x7FFF;

// Answers size usable bytes, or null when size is 0 or the host refuses.
// The caller owns the block and releases it with BlockFree.
void* BlockAlloc(std::uint32_t size);

// Releases a block from BlockAlloc; null is accepted. Always answers 1.
std::uint16_t BlockFree(void* block, std::uint32_t size = 0);

// Copies count bytes in pieces of at most COPY_PIECE; answers destination.
void* BlockCopy(void* destination, const void* source, std::uint32_t count);
