// Fuzzes the making of lookup keys: the key list of every key kind, with
// host allocations failing now and then, the text of number keys and the
// text of date-time keys. No host handle may outlive a run.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_values.h"
#include "sqlgate/core/blocks.h"
#include "sqlgate/params/key_literals.h"
#include "sqlgate/params/number_text.h"
#include "sqlgate/params/time_text.h"

namespace {

std::uint16_t TypeOf(const nfolio::Bytes& value) {
    return static_cast<std::uint16_t>(value[0] | (value[1] << 8));
}

// The text a date-time key should have, from the host's own breakdown of
// it; false when the host refuses it. Fields the formats cannot hold are
// only checked for the text's length.
bool ExpectedTimeText(const nfolio::Time& time, std::string& text, bool& exact) {
    TimeParts parts{};
    std::memcpy(parts.input.bytes, time.data(), time.size());
    if (HostTimeToParts(&parts) != 0)
        return false;
    char buffer[64] = "";
    const bool hasDate = parts.year >= 0;
    const bool hasTime = parts.hour >= 0;
    if (hasDate && hasTime)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", parts.year,
                      parts.month, parts.day, parts.hour, parts.minute, parts.second);
    else if (hasDate)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
    else if (hasTime)
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", parts.hour, parts.minute,
                      parts.second);
    text = buffer;
    exact = parts.year <= 9999 && parts.month >= 0 && parts.month <= 99 && parts.day >= 0 &&
            parts.day <= 99 && parts.minute >= 0 && parts.minute <= 99 && parts.second >= 0 &&
            parts.second <= 99 && parts.hour <= 99;
    return true;
}

void CheckTimeText(const nfolio::Time& time, const char* text) {
    std::string expected;
    bool exact = false;
    FUZZ_CHECK(ExpectedTimeText(time, expected, exact));
    if (exact)
        FUZZ_CHECK(expected == text);
    else
        FUZZ_CHECK(std::strlen(text) == expected.size());
}

// The 8-byte entries of a number or time key parameter, in order: the one
// value of a single key, or the entries of a range (whose range count word
// is not part of them).
std::vector<std::array<unsigned char, 8>> EightByteKeys(const nfolio::Bytes& value) {
    const std::uint16_t type = TypeOf(value);
    const bool single = type == nfolio::kNumber || type == nfolio::kTime;
    const std::size_t count = single ? 1 : value[2] | (value[3] << 8);
    const std::size_t first = single ? 2 : 6;
    std::vector<std::array<unsigned char, 8>> keys(count);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(keys[i].data(), value.data() + first + 8 * i, 8);
    return keys;
}

std::size_t KeyCount(const nfolio::Bytes& value) {
    const std::uint16_t type = TypeOf(value);
    if (type == nfolio::kText || type == nfolio::kNumber || type == nfolio::kTime)
        return 1;
    return value[2] | (value[3] << 8);
}

// Any time key the host refuses to break down.
bool HoldsRefusedTime(const nfolio::Bytes& value) {
    for (const nfolio::Time& time : EightByteKeys(value)) {
        TimeParts parts{};
        std::memcpy(parts.input.bytes, time.data(), time.size());
        if (HostTimeToParts(&parts) != 0)
            return true;
    }
    return false;
}

void CheckList(const nfolio::Bytes& value, const KeyList& list) {
    const std::uint16_t type = TypeOf(value);
    std::vector<const KeyLiteral*> keys;
    for (std::uint16_t i = 0; i < list.count; ++i)
        keys.push_back(&list.keys[i]);
    FUZZ_CHECK(list.type == type);
    FUZZ_CHECK(keys.size() == KeyCount(value));
    if (type == nfolio::kText || type == nfolio::kTextList) {
        const std::vector<std::string> entries = fuzz::EntriesOf(value);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            FUZZ_CHECK(keys[i]->length == entries[i].size());
            FUZZ_CHECK(std::memcmp(keys[i]->text, entries[i].data(), entries[i].size()) == 0);
            FUZZ_CHECK(keys[i]->text[entries[i].size()] == '\0');
        }
    } else if (type == nfolio::kNumber || type == nfolio::kNumberRange) {
        const auto numbers = EightByteKeys(value);
        for (std::size_t i = 0; i < keys.size(); ++i)
            FUZZ_CHECK(std::memcmp(&keys[i]->value, numbers[i].data(), 8) == 0);
    } else {
        const auto times = EightByteKeys(value);
        for (std::size_t i = 0; i < keys.size(); ++i)
            CheckTimeText(times[i], keys[i]->text);
    }
}

void CheckKeyList(FuzzedDataProvider& input) {
    const nfolio::Bytes bytes = fuzz::AnyValue(input, 12, 300);
    const fuzz::ExactValue value(bytes);
    const bool failing = fuzz::MaybeFailAllocations(input);
    static KeyLiteral unset;
    KeyList list{&unset, 1, 0};
    const DriverStatus status = BuildKeyList(HostParam{value.size(), value.data()}, list);
    NfolioFailAllocation(0, 0);
    const std::uint16_t type = TypeOf(bytes);
    const bool timeKeys = type == nfolio::kTime || type == nfolio::kTimeRange;
    if (status == STATUS_OK) {
        CheckList(bytes, list);
        FreeKeyList(list);
        return;
    }
    FUZZ_CHECK(list.keys == nullptr && list.count == 0);
    if (status == STATUS_INVALID_PARAMETER)
        FUZZ_CHECK(KeyCount(bytes) == 0);
    else if (status == STATUS_CONVERSION_FAILED)
        FUZZ_CHECK(timeKeys && HoldsRefusedTime(bytes));
    else
        FUZZ_CHECK(status == STATUS_NO_MEMORY && failing);
}

// A number's text is short, plain ASCII and reads back as the same number.
void CheckNumberText(FuzzedDataProvider& input) {
    const double number = fuzz::Number(input);
    std::unique_ptr<char[]> text(new char[NUMBER_TEXT_SIZE]);
    std::memset(text.get(), 0x7F, NUMBER_TEXT_SIZE);
    NumberText(number, text.get());
    FUZZ_CHECK(std::memchr(text.get(), 0, NUMBER_TEXT_SIZE) != nullptr);
    if (!std::isfinite(number))
        return;
    char* end = nullptr;
    const double back = std::strtod(text.get(), &end);
    FUZZ_CHECK(*end == '\0');
    FUZZ_CHECK(back == number);
}

void CheckTimeToText(FuzzedDataProvider& input) {
    const nfolio::Time fields = fuzz::Time(input);
    HostTime time;
    std::memcpy(time.bytes, fields.data(), fields.size());
    const bool failing = fuzz::MaybeFailAllocations(input);
    char* text = nullptr;
    const DriverStatus status = TimeToText(time, text);
    NfolioFailAllocation(0, 0);
    std::string expected;
    bool exact = false;
    const bool accepted = ExpectedTimeText(fields, expected, exact);
    if (status == STATUS_OK) {
        FUZZ_CHECK(accepted);
        CheckTimeText(fields, text);
        BlockFree(text);
    } else if (status == STATUS_CONVERSION_FAILED) {
        FUZZ_CHECK(!accepted);
    } else {
        FUZZ_CHECK(status == STATUS_NO_MEMORY && failing);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    CheckKeyList(input);
    CheckNumberText(input);
    CheckTimeToText(input);
    FUZZ_CHECK(NfolioLiveHandles() == 0);
    return 0;
}
