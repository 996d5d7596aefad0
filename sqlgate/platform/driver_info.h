// The host's record for start-up: six bytes of its own, then the driver's
// module handle and the addresses of the six entry points the driver writes.
// Byte-packed; the fields are read and written with memcpy.
#pragma once

#include "abi.h"

inline constexpr std::size_t DRIVER_INFO_MODULE_OFFSET = 6;
inline constexpr std::size_t DRIVER_INFO_SLOT = sizeof(void*);

// Offset of the n-th entry-point address (0 DALInit ... 5 DALPerform).
constexpr std::size_t DriverInfoEntryOffset(std::size_t n) {
    return DRIVER_INFO_MODULE_OFFSET + DRIVER_INFO_SLOT * (n + 1);
}
inline constexpr std::size_t DRIVER_INFO_ENTRY_COUNT = 6;
inline constexpr std::size_t DRIVER_INFO_SIZE = DriverInfoEntryOffset(DRIVER_INFO_ENTRY_COUNT);

struct DALDriverInfo {
    unsigned char bytes[DRIVER_INFO_SIZE];
};

static_assert(!kNarrowTarget || DriverInfoEntryOffset(0) == 10);
static_assert(!kNarrowTarget || DriverInfoEntryOffset(5) == 30);
static_assert(!kNarrowTarget || sizeof(DALDriverInfo) == 34);
