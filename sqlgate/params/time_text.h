// The text of a host date-time as it is written into SQL, and the small
// field-format language it is formatted with.
#pragma once

#include "../core/status.h"
#include "../platform/host_services.h"

inline constexpr std::uint16_t FIELD_ZERO_PAD = 0x0100;
inline constexpr std::uint16_t FIELD_ALIGN_RIGHT = 0x4000;
inline constexpr std::uint16_t FIELD_SHOW_SIGN = 0x8000;
inline constexpr std::uint16_t FIELD_SIGNED = 0x1000;
inline constexpr std::uint16_t FIELD_UNSIGNED_LONG = 0x2000;
inline constexpr std::uint16_t FIELD_SIGNED_LONG = 0x3000;
inline constexpr std::uint16_t FIELD_WIDTH_MASK = 0x00FF;

// Answers the field format word of a format text such as "<4U", 0 when the
// text is invalid.
std::uint16_t ParseFieldFormat(const char* format);

// Writes *value by format into output (at least width + 1 bytes): 0, or 2
// when it did not fit (output then holds width asterisks).
std::uint16_t FormatField(const std::int32_t* value, char* output, std::uint16_t format);

// Makes the text of time: "YYYY-MM-DD hh:mm:ss", "YYYY-MM-DD", "hh:mm:ss"
// or empty, in a new block (BlockAlloc) that the caller frees. 0, 121, or
// 128 when the host cannot break the time down.
DriverStatus TimeToText(const HostTime& time, char*& text);
