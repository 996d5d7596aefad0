// Driver statuses: 0 for success, failures 100 to 199. A status that has
// been reported carries STATUS_REPORTED and is passed up unchanged.
#pragma once

#include <cstdint>

using DriverStatus = std::uint16_t;

inline constexpr DriverStatus STATUS_OK = 0;
inline constexpr DriverStatus STATUS_REPORTED = 0x8000;
inline constexpr DriverStatus STATUS_CODE_MASK = 0x7FFF;

// What an entry point adds to a failure before it returns it to the host.
inline constexpr std::uint16_t DalStatusBase = 12564;

inline constexpr DriverStatus STATUS_STATEMENT_TOO_LONG = 100;
inline constexpr DriverStatus STATUS_SESSION_NOT_OPEN = 110;
inline constexpr DriverStatus STATUS_UNKNOWN_FUNCTION = 115;
inline constexpr DriverStatus STATUS_TOO_FEW_PARAMETERS = 116;
inline constexpr DriverStatus STATUS_TOO_MANY_PARAMETERS = 119;
inline constexpr DriverStatus STATUS_NO_MEMORY = 121;
inline constexpr DriverStatus STATUS_INVALID_PARAMETER = 122;
inline constexpr DriverStatus STATUS_CONNECT_FAILED = 124;
inline constexpr DriverStatus STATUS_NO_SUCH_COLUMN = 125;
inline constexpr DriverStatus STATUS_UNSUPPORTED_TYPE = 126;
inline constexpr DriverStatus STATUS_TEXT_TOO_LONG = 127;
inline constexpr DriverStatus STATUS_CONVERSION_FAILED = 128;
inline constexpr DriverStatus STATUS_CONNECT_CANCELLED = 152;
inline constexpr DriverStatus STATUS_LOGIN_REFUSED = 153;
inline constexpr DriverStatus STATUS_NO_ACCESS_ENTRY = 154;
inline constexpr DriverStatus STATUS_PREPARE_FAILED = 155;
inline constexpr DriverStatus STATUS_EXECUTE_FAILED = 156;
inline constexpr DriverStatus STATUS_NULL_FOUND = 158;
inline constexpr DriverStatus STATUS_BAD_NULL_REPLACEMENT = 159;

// Warnings: catalogue numbers shown through ShowWarning, never statuses.
inline constexpr std::uint16_t WARNING_TEXT_TRUNCATED = 500;
inline constexpr std::uint16_t WARNING_LIST_TRUNCATED = 501;
inline constexpr std::uint16_t WARNING_NULLS_DISCARDED = 502;
inline constexpr std::uint16_t WARNING_NULLS_REPLACED = 503;

constexpr bool IsReported(DriverStatus status) { return (status & STATUS_REPORTED) != 0; }
