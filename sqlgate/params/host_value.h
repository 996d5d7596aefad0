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

inline std::uint16_t TypeWord(const HostParam& param) { return ReadWord(param.value); }
