// Option keywords in text parameters: the null-value option, the query
// options and the command options. Every keyword comes from the catalogue,
// with a built-in fallback.
#pragma once

#include "../core/status.h"
#include "host_value.h"

inline constexpr std::uint16_t NULL_POLICY_NONE = 0;
inline constexpr std::uint16_t NULL_POLICY_FAIL = 1;
inline constexpr std::uint16_t NULL_POLICY_DISCARD = 2;
inline constexpr std::uint16_t NULL_POLICY_REPLACE = 3;

// Wanted kinds of a null replacement.
inline constexpr std::uint16_t NULL_KIND_NUMBER = HV_NUMBER;
inline constexpr std::uint16_t NULL_KIND_TIME = HV_TIME;
inline constexpr std::uint16_t NULL_KIND_TEXT = HV_TEXT;

struct NullOption {
    union {
        double number;
        HostTime time;
        struct {
            char* text;  // a block from BlockAlloc, no terminator; the caller frees it
            std::uint16_t length;
        } replacement;
    } value;
    std::uint16_t wantedKind;
    std::uint16_t policy;
};

// The word of a null option: the second entry of the parameter that carries
// it, not read any further. status is 159 when that parameter is not text;
// an empty entry (also none at all) is no null option.
struct NullWord {
    DriverStatus status = STATUS_OK;
    TextEntry entry{nullptr, 0};
};

struct QueryOptions {
    std::uint16_t distinct = 0;
    std::int16_t sortOrder = 0;  // 0 none, 1 ascending, -1 descending
};

struct CommandOptions {
    std::uint16_t update = 0;
    std::uint16_t credits = 0;
};

// The null option's word in param; entry points into param's value.
NullWord ReadNullWord(const HostParam& param);

// Decodes a null option's word into option (wantedKind set by the caller,
// the rest cleared): 0, 121 or 159.
DriverStatus DecodeNullOption(const NullWord& word, NullOption& option);

// Decodes the second entry of param into option, as DecodeNullOption does
// with param's word.
DriverStatus ReadNullOption(const HostParam& param, NullOption& option);

// Decodes DISTINCT, ASCENDING, DESCENDING: 0 or 122.
DriverStatus ReadQueryOptions(const HostParam& param, QueryOptions& options);

// Decodes UPDATE, CREDITS: 0 or 122.
DriverStatus ReadCommandOptions(const HostParam& param, CommandOptions& options);
