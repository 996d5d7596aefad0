// The driver's interface as a host application sees it: the routine types
// of the entry points it looks up or finds in the driver-information record.
#pragma once

#include <cstdint>

#include "sqlgate/platform/driver_info.h"

using SessionIdentifier = std::uint32_t;

using InitRoutine = std::uint16_t(SG_CALL*)(DALDriverInfo* info);
using TermRoutine = std::uint16_t(SG_CALL*)(DALDriverInfo* info);
using OpenRoutine = std::uint16_t(SG_CALL*)(std::uint32_t first, SessionIdentifier* session);
using CloseRoutine = std::uint16_t(SG_CALL*)(std::uint32_t first, SessionIdentifier session);
using SetContextRoutine = std::uint16_t(SG_CALL*)(std::uint32_t first, SessionIdentifier session,
                                                  std::uint32_t second, std::uint32_t third,
                                                  std::uint32_t fourth, std::uint32_t interactive);
using PerformRoutine = std::uint16_t(SG_CALL*)(std::uint32_t first, SessionIdentifier session,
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
