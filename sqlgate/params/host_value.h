// The host typed values: a 16-bit type word followed by its body,
// little-endian and unaligned. Every field is read byte by byte.
#pragma once

#include <cstdint>
#include <cstring>

#include "../platform/host_services.h"

inline constexpr std::uint16_t HV_NUMBER = 0x0300;
inline constexpr std::uint16_t HV_NUMBER_RANGE = 0x0301;
inline constexpr std::uint16_t HV_TIME = 0x0400;
inline constexpr std::uint16_t HV_TIME_RANGE = 0x0401;
inline constexpr std::uint16_t HV_TEXT = 0x0500;
inline constexpr std::uint16_t HV_TEXT_LIST = 0x0501;

// One parameter as the dispatcher holds it: its length word (0 means
// missing) and the address of its value.
struct HostParam {
    std::uint32_t length = 0;
    const unsigned char* value = nullptr;
};

inline std::uint16_t ReadWord(const unsigned char* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline void WriteWord(unsigned char* at, std::uint16_t word) {
    at[0] = static_cast<unsigned char>(word & 0xFF);
    at[1] = static_cast<unsigned char>(word >> 8);
}

inline double ReadNumber(const unsigned char* at) {
    double number;
    std::memcpy(&number, at, sizeof number);
    return number;
}

inline HostTime ReadTime(const unsigned char* at) {
    HostTime time;
    std::memcpy(time.bytes, at, sizeof time.bytes);
    return time;
}

inline std::uint16_t TypeWord(const HostParam& param) {
    return ReadWord(param.value);
}

// Offsets of the body fields: the single 8-byte value of HV_NUMBER and
// HV_TIME, the entry count of the lists and ranges, and the first of a
// range's 8-byte entries.
inline constexpr unsigned HV_SINGLE_VALUE_OFFSET = 2;
inline constexpr unsigned HV_ENTRY_COUNT_OFFSET = 2;
inline constexpr unsigned HV_RANGE_ENTRIES_OFFSET = 6;
inline constexpr unsigned HV_RANGE_ENTRY_SIZE = 8;

// One entry of a text value: its bytes (no terminator) and their count.
struct TextEntry {
    const char* text;
    std::uint16_t length;
};

// A walk over the entries of an HV_TEXT or HV_TEXT_LIST value, in stored
// order; count entries remain.
struct TextEntries {
    std::uint16_t count = 0;
    const unsigned char* nextLength = nullptr;
    const unsigned char* nextText = nullptr;
};

// Starts a walk over param's entries; false when param is neither HV_TEXT
// nor HV_TEXT_LIST, or has no value at all (the host left it out). A list
// may have no entries.
inline bool OpenTextEntries(const HostParam& param, TextEntries& entries) {
    if (param.value == nullptr)
        return false;
    const std::uint16_t type = TypeWord(param);
    if (type == HV_TEXT) {
        entries = {1, param.value + 2, param.value + 4};
        return true;
    }
    if (type != HV_TEXT_LIST)
        return false;
    const std::uint16_t count = ReadWord(param.value + HV_ENTRY_COUNT_OFFSET);
    entries = {count, param.value + 4, param.value + 4 + 2u * count};
    return true;
}

// Answers the next entry; called at most count times.
inline TextEntry NextTextEntry(TextEntries& entries) {
    const TextEntry entry{reinterpret_cast<const char*>(entries.nextText),
                          ReadWord(entries.nextLength)};
    entries.nextLength += 2;
    entries.nextText += entry.length;
    --entries.count;
    return entry;
}
