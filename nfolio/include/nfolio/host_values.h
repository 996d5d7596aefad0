// Building the host typed values a host hands to the driver, and reading the
// typed lists it gets back. Header-only; values are plain byte vectors in
// the host layouts (16-bit type word, little-endian, unaligned).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nfolio {

inline constexpr std::uint16_t kNumber = 0x0300;
inline constexpr std::uint16_t kNumberRange = 0x0301;
inline constexpr std::uint16_t kTime = 0x0400;
inline constexpr std::uint16_t kTimeRange = 0x0401;
inline constexpr std::uint16_t kText = 0x0500;
inline constexpr std::uint16_t kTextList = 0x0501;

using Bytes = std::vector<unsigned char>;
using Time = std::array<unsigned char, 8>;

namespace detail {
// Appends size bytes; growing by resize and copying keeps GCC 12's
// optimiser from seeing overflows in vector growth that cannot happen.
inline void PutRaw(Bytes& out, const void* data, std::size_t size) {
    if (size == 0)
        return;
    const std::size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
}
inline void PutWord(Bytes& out, std::uint16_t word) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(word & 0xFF),
                                    static_cast<unsigned char>(word >> 8)};
    PutRaw(out, bytes, sizeof bytes);
}
inline std::uint16_t GetWord(const unsigned char* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
}  // namespace detail

inline Bytes TextValue(std::string_view text) {
    Bytes out;
    detail::PutWord(out, kText);
    detail::PutWord(out, static_cast<std::uint16_t>(text.size()));
    detail::PutRaw(out, text.data(), text.size());
    return out;
}

// The list is made in room taken at once, so that no shorter copy of its
// texts (passwords among them) is left in freed memory.
inline Bytes TextListValue(const std::vector<std::string>& entries) {
    std::size_t size = 4;
    for (const auto& entry : entries)
        size += 2 + entry.size();
    Bytes out;
    out.reserve(size);
    detail::PutWord(out, kTextList);
    detail::PutWord(out, static_cast<std::uint16_t>(entries.size()));
    for (const auto& entry : entries)
        detail::PutWord(out, static_cast<std::uint16_t>(entry.size()));
    for (const auto& entry : entries)
        detail::PutRaw(out, entry.data(), entry.size());
    return out;
}

inline Bytes NumberValue(double number) {
    Bytes out;
    detail::PutWord(out, kNumber);
    detail::PutRaw(out, &number, sizeof number);
    return out;
}

// rangeCount is the range count word, which readers ignore.
inline Bytes NumberRangeValue(const std::vector<double>& numbers, std::uint16_t rangeCount = 0) {
    Bytes out;
    detail::PutWord(out, kNumberRange);
    detail::PutWord(out, static_cast<std::uint16_t>(numbers.size()));
    detail::PutWord(out, rangeCount);
    for (double number : numbers)
        detail::PutRaw(out, &number, sizeof number);
    return out;
}

inline Bytes TimeValue(const Time& time) {
    Bytes out;
    detail::PutWord(out, kTime);
    detail::PutRaw(out, time.data(), time.size());
    return out;
}

inline Bytes TimeRangeValue(const std::vector<Time>& times, std::uint16_t rangeCount = 0) {
    Bytes out;
    detail::PutWord(out, kTimeRange);
    detail::PutWord(out, static_cast<std::uint16_t>(times.size()));
    detail::PutWord(out, rangeCount);
    for (const auto& time : times)
        detail::PutRaw(out, time.data(), time.size());
    return out;
}

// A typed list as the driver returns it.
struct List {
    std::uint16_t type = 0;
    std::vector<std::string> texts;  // text lists
    std::vector<double> numbers;     // number lists
    std::vector<Time> times;         // time lists
    std::size_t size() const {
        return type == kTextList      ? texts.size()
               : type == kNumberRange ? numbers.size()
                                      : times.size();
    }
};

// Reads a list of size bytes; nullopt when the bytes are not a well-formed
// text, number or time list of exactly that size.
inline std::optional<List> ReadList(const unsigned char* data, std::size_t size) {
    if (size < 4)
        return std::nullopt;
    List list;
    list.type = detail::GetWord(data);
    const std::size_t count = detail::GetWord(data + 2);
    if (list.type == kTextList) {
        std::size_t at = 4 + 2 * count;
        if (at > size)
            return std::nullopt;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t length = detail::GetWord(data + 4 + 2 * i);
            if (at + length > size)
                return std::nullopt;
            list.texts.emplace_back(reinterpret_cast<const char*>(data) + at, length);
            at += length;
        }
        return at == size ? std::optional<List>(list) : std::nullopt;
    }
    if (list.type != kNumberRange && list.type != kTimeRange)
        return std::nullopt;
    if (size != 6 + 8 * count || detail::GetWord(data + 4) != 0)
        return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* at = data + 6 + 8 * i;
        if (list.type == kNumberRange) {
            double number;
            std::memcpy(&number, at, sizeof number);
            list.numbers.push_back(number);
        } else {
            Time time;
            std::memcpy(time.data(), at, time.size());
            list.times.push_back(time);
        }
    }
    return list;
}

}  // namespace nfolio
