// The driver's interface as a host application sees it: the routine types
// of the entry points it looks up or finds in the driver-information record.
#pragma once

#include <cstddef>
#include <cstdint>

// The driver's calling convention: stdcall on 32-bit Windows.
#if defined(_WIN32) && !defined(_WIN64)
#define DRIVER_CALL __stdcall
#else
#define DRIVER_CALL
#endif

// The start-up record DALInit receives: six bytes of the host's own, the
// driver's module handle, then the addresses of the entry points DALInit to
// DALPerform, which the driver writes. Byte-packed; read and written with
// memcpy.
inline constexpr std::size_t DRIVER_RECORD_MODULE_OFFSET = 6;
inline constexpr std::size_t DRIVER_RECORD_ENTRY_COUNT = 6;

// Offset of the n-th entry-point address (0 DALInit ... 5 DALPerform).
constexpr std::size_t DriverRecordEntryOffset(std::size_t n) {
    return DRIVER_RECORD_MODULE_OFFSET + sizeof(void*) * (n + 1);
}

struct DriverRecord {
    unsigned char bytes[DriverRecordEntryOffset(DRIVER_RECORD_ENTRY_COUNT)];
};

using SessionIdentifier = std::uint32_t;

using InitRoutine = std::uint16_t(DRIVER_CALL*)(DriverRecord* record);
using TermRoutine = std::uint16_t(DRIVER_CALL*)(DriverRecord* record);
using OpenRoutine = std::uint16_t(DRIVER_CALL*)(std::uint32_t first, SessionIdentifier* session);
using CloseRoutine = std::uint16_t(DRIVER_CALL*)(std::uint32_t first, SessionIdentifier session);
using SetContextRoutine = std::uint16_t(DRIVER_CALL*)(std::uint32_t first,
                                                      SessionIdentifier session,
                                                      std::uint32_t second, std::uint32_t third,
                                                      std::uint32_t fourth,
                                                      std::uint32_t interactive);
using PerformRoutine = std::uint16_t(DRIVER_CALL*)(std::uint32_t first, SessionIdentifier session,
                                                   std::uint32_t function, std::uint32_t count,
                                                   const std::uint32_t* lengths,
                                                   const unsigned char* const* values,
                                                   std::uint32_t* resultHandle,
                                                   std::uint32_t* resultLength);

// Function codes of the three database functions.
inline constexpr std::uint32_t FUNCTION_LOOKUP = 0;
inline constexpr std::uint32_t FUNCTION_COLUMN = 1;
inline constexpr std::uint32_t FUNCTION_COMMAND = 2;

// What the driver adds to a failure status it returns.
inline constexpr std::uint16_t DRIVER_STATUS_BASE = 12564;
inline constexpr std::uint16_t DRIVER_STATUS_REPORTED = 0x8000;
