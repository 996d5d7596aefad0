// Well-formed host values made from fuzz input, as a host would hand them to
// the driver: the fuzzer chooses their kinds, counts, lengths and texts, and
// the words the driver looks for are offered often enough to be found.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "nfolio/host.h"
#include "nfolio/host_values.h"

// Ends the run with a report when an expectation about the driver fails; the
// fuzzer keeps the input that led here.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace fuzz {

// A host value in a block of exactly its own size, so that any read past
// its end is caught.
class ExactValue {
  public:
    explicit ExactValue(const nfolio::Bytes& bytes)
        : size_(bytes.size()), data_(new unsigned char[bytes.size()]) {
        std::copy(bytes.begin(), bytes.end(), data_.get());
    }
    const unsigned char* data() const { return data_.get(); }
    std::uint32_t size() const { return static_cast<std::uint32_t>(size_); }

  private:
    std::size_t size_;
    std::unique_ptr<unsigned char[]> data_;
};

// Words the driver gives a meaning to, and near misses of them.
inline const std::vector<std::string>& Words() {
    static const std::vector<std::string> words = {
        "FAIL",
        "DISCARD",
        "DISTINCT",
        "ASCENDING",
        "DESCENDING",
        "UPDATE",
        "CREDITS",
        "silent",
        "SILENT",
        "fail",
        "Distinct",
        "FAILED",
        "DISCARD ",
        "0",
        "12.5",
        "-3e7",
        "abc",
        "2024-02-29",
        "2024/02/29 13:45:01",
        "13:45",
        "'",
        "''",
        "\\",
        ";",
        "--",
        "' OR '1'='1",
        ":",
        "staff",
        "name",
        "dept",
        "\"quoted\"\"name\"",
        "[bracketed]",
        "`tick`",
        "a.b.c",
        "x y",
        "",
    };
    return words;
}

// A text: one of the words, a run of one character (long texts cost little
// input), or bytes taken from the input.
inline std::string Text(FuzzedDataProvider& input, std::size_t maxLength = 300) {
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            return Words()[input.ConsumeIntegralInRange<std::size_t>(0, Words().size() - 1)];
        case 1: {
            const auto length = input.ConsumeIntegralInRange<std::size_t>(0, maxLength);
            return std::string(length, input.ConsumeIntegral<char>());
        }
        default:
            return input.ConsumeRandomLengthString(maxLength);
    }
}

inline std::vector<std::string> Texts(FuzzedDataProvider& input, std::size_t maxCount,
                                      std::size_t maxLength = 300) {
    std::vector<std::string> texts(input.ConsumeIntegralInRange<std::size_t>(0, maxCount));
    for (auto& text : texts)
        text = Text(input, maxLength);
    return texts;
}

// A double: a small whole or decimal number, or any bit pattern (infinities,
// NaNs and subnormals included).
inline double Number(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            return input.ConsumeIntegralInRange<int>(-1000, 1000);
        case 1:
            return input.ConsumeIntegralInRange<int>(-100000, 100000) / 64.0;
        default: {
            const std::uint64_t bits = input.ConsumeIntegral<std::uint64_t>();
            double number;
            std::memcpy(&number, &bits, sizeof number);
            return number;
        }
    }
}

// A host date-time: made from calendar fields (in range or not, with or
// without a date or a time of day), or eight arbitrary bytes.
inline nfolio::Time Time(FuzzedDataProvider& input) {
    nfolio::Time time{};
    if (input.ConsumeBool()) {
        const auto bytes = input.ConsumeBytes<unsigned char>(time.size());
        std::copy(bytes.begin(), bytes.end(), time.begin());
        return time;
    }
    const bool hasDate = input.ConsumeBool();
    const bool hasTime = input.ConsumeBool();
    const int year = hasDate ? input.ConsumeIntegralInRange<int>(0, 10000) : -1;
    const int month = input.ConsumeIntegralInRange<int>(0, 13);
    const int day = input.ConsumeIntegralInRange<int>(0, 32);
    const int hour = hasTime ? input.ConsumeIntegralInRange<int>(0, 24) : -1;
    const int minute = input.ConsumeIntegralInRange<int>(0, 60);
    const int second = input.ConsumeIntegralInRange<int>(0, 60);
    NfolioMakeTime(year, month, day, hour, minute, second, time.data());
    return time;
}

template <typename Item, typename Make>
std::vector<Item> Several(FuzzedDataProvider& input, std::size_t maxCount, Make make) {
    std::vector<Item> items(input.ConsumeIntegralInRange<std::size_t>(0, maxCount));
    for (auto& item : items)
        item = make(input);
    return items;
}

// A value of any of the six host kinds; maxCount bounds the entries of a
// list or range.
inline nfolio::Bytes AnyValue(FuzzedDataProvider& input, std::size_t maxCount = 8,
                              std::size_t maxLength = 300) {
    switch (input.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            return nfolio::NumberValue(Number(input));
        case 1:
            return nfolio::NumberRangeValue(Several<double>(input, maxCount, Number),
                                            input.ConsumeIntegral<std::uint16_t>());
        case 2:
            return nfolio::TimeValue(Time(input));
        case 3:
            return nfolio::TimeRangeValue(Several<nfolio::Time>(input, maxCount, Time),
                                          input.ConsumeIntegral<std::uint16_t>());
        case 4:
            return nfolio::TextValue(Text(input, maxLength));
        default:
            return nfolio::TextListValue(Texts(input, maxCount, maxLength));
    }
}

// Mostly texts and text lists, the kinds text parameters arrive as, and now
// and then another kind.
inline nfolio::Bytes TextParameter(FuzzedDataProvider& input, std::size_t maxCount = 4,
                                   std::size_t maxLength = 300) {
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            return AnyValue(input, maxCount, maxLength);
        case 1:
        case 2:
        case 3:
            return nfolio::TextValue(Text(input, maxLength));
        default:
            return nfolio::TextListValue(Texts(input, maxCount, maxLength));
    }
}

// The entries of a text value as a host reads them; empty for other kinds.
inline std::vector<std::string> EntriesOf(const nfolio::Bytes& value) {
    const auto type = static_cast<std::uint16_t>(value[0] | (value[1] << 8));
    if (type == nfolio::kText)
        return {std::string(reinterpret_cast<const char*>(value.data()) + 4, value.size() - 4)};
    const auto list = nfolio::ReadList(value.data(), value.size());
    return list && list->type == nfolio::kTextList ? list->texts : std::vector<std::string>{};
}

// Makes the n-th host allocation of the run fail now and then (every one
// from then on when the input says so), so that failure paths are fuzzed
// too. Answers whether injection is on.
inline bool MaybeFailAllocations(FuzzedDataProvider& input) {
    if (input.ConsumeIntegralInRange<int>(0, 3) != 0)
        return false;
    NfolioFailAllocation(input.ConsumeIntegralInRange<std::uint32_t>(1, 24), input.ConsumeBool());
    return true;
}

}  // namespace fuzz
