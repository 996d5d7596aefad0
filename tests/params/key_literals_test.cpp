// The key list: one record per key of every host type, in order, and an
// empty chain with nothing left alive on every failure.
#include "sqlgate/params/key_literals.h"

#include <algorithm>
#include <string>
#include <vector>

#include "driver_test.h"
#include "nfolio/host.h"
#include "param_values.h"

namespace {

using nfolio::Bytes;
using nfolio::NumberRangeValue;
using nfolio::NumberValue;
using nfolio::TextListValue;
using nfolio::TextValue;
using nfolio::Time;
using nfolio::TimeRangeValue;
using nfolio::TimeValue;

// The fields are passed on as given, and -1 marks a part as absent: TimeKeys uses hour -1 for a
// date alone, expected as "1999-01-02", and year -1 for a time of day alone, expected as
// "04:05:06".
Time MakeTime(int year, int month, int day, int hour, int minute, int second) {
    Time time;
    NfolioMakeTime(year, month, day, hour, minute, second, time.data());
    return time;
}

Time InvalidTime() {
    Time time;
    std::copy(std::begin(NFOLIO_INVALID_TIME), std::end(NFOLIO_INVALID_TIME), time.begin());
    return time;
}

// The chain built from value, as plain values; the chain is freed.
struct BuiltKeys {
    DriverStatus status;
    // True only when the head pointer is null and the count is 0; either one alone is not enough.
    bool headNull;
    std::vector<double> values;
    std::vector<std::string> texts;  // "(none)" for a record without text
    std::vector<std::uint16_t> lengths;
};

// Everything is copied out before the chain is freed, so a test can compare the result and then
// expect NfolioLiveHandles() to be 0.
BuiltKeys Build(const Bytes& value) {
    KeyLiteral before;
    // The list starts out non-empty on purpose. A build that fails without resetting both fields
    // would leave headNull false, so the failure tests would notice. The record is on the stack,
    // so BuildKeyList has to overwrite the pointer, not free it.
    KeyList list{&before, 1, 0};
    BuiltKeys built{BuildKeyList(Param(value), list), false, {}, {}, {}};
    // Read before FreeKeyList, so that it shows the state BuildKeyList itself left behind.
    built.headNull = list.keys == nullptr && list.count == 0;
    for (std::uint16_t i = 0; i < list.count; ++i) {
        const KeyLiteral* key = &list.keys[i];
        built.values.push_back(key->value);
        built.texts.emplace_back(key->text == nullptr ? "(none)" : key->text);
        built.lengths.push_back(key->length);
    }
    FreeKeyList(list);
    return built;
}

class KeyListTest : public DriverTest {};

TEST_F(KeyListTest, NumberKeys) {
    BuiltKeys one = Build(NumberValue(5));
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.values, std::vector<double>({5}));
    EXPECT_EQ(one.texts, std::vector<std::string>({"(none)"}));

    BuiltKeys range = Build(NumberRangeValue({1.5, -2, 3e10}, 9));
    EXPECT_EQ(range.status, 0);
    EXPECT_EQ(range.values, std::vector<double>({1.5, -2, 3e10}));
}

TEST_F(KeyListTest, TimeKeys) {
    BuiltKeys one = Build(TimeValue(MakeTime(2023, 11, 30, 23, 59, 58)));
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.texts, std::vector<std::string>({"2023-11-30 23:59:58"}));

    BuiltKeys range =
        Build(TimeRangeValue({MakeTime(1999, 1, 2, -1, 0, 0), MakeTime(-1, 0, 0, 4, 5, 6)}, 3));
    EXPECT_EQ(range.status, 0);
    EXPECT_EQ(range.texts, std::vector<std::string>({"1999-01-02", "04:05:06"}));
}

TEST_F(KeyListTest, TextKeysAreCopiedUnchanged) {
    BuiltKeys one = Build(TextValue("O'Neil"));
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.texts, std::vector<std::string>({"O'Neil"}));
    // The length leaves out the terminating zero and the quote is not doubled: O'Neil counts 6.
    EXPECT_EQ(one.lengths, std::vector<std::uint16_t>({6}));

    BuiltKeys list = Build(TextListValue({"abc", "", "Mixed Case"}));
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.texts, std::vector<std::string>({"abc", "", "Mixed Case"}));
    EXPECT_EQ(list.lengths, std::vector<std::uint16_t>({3, 0, 10}));
}

// Parameters with no keys or an unknown type give 122, an invalid time gives 128. In
// InvalidTimeAfterValidOne the first time is good, so a failure at the second key must also leave
// nothing of the first.
TEST_F(KeyListTest, RefusedParametersLeaveNoChain) {
    const struct {
        const char* name;
        Bytes value;
        DriverStatus status;
    } cases[] = {
        {"EmptyTextList", TextListValue({}), 122},
        {"EmptyNumberRange", NumberRangeValue({}, 4), 122},
        {"EmptyTimeRange", TimeRangeValue({}), 122},
        {"UnknownType", Bytes{0x00, 0x06, 0, 0}, 122},
        {"InvalidTime", TimeValue(InvalidTime()), 128},
        {"InvalidTimeAfterValidOne", TimeRangeValue({MakeTime(2000, 1, 1, 0, 0, 0), InvalidTime()}),
         128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltKeys built = Build(c.value);
        EXPECT_EQ(built.status, c.status);
        EXPECT_TRUE(built.headNull);
        EXPECT_EQ(NfolioLiveHandles(), 0u);
    }
}

// Fails the first allocation, then the second, and so on, until a build gets through. Each failing
// round must return 121 and leave no live handle, whichever step it hit.
TEST_F(KeyListTest, EveryAllocationFailureLeavesNothing) {
    const Bytes keys = TextListValue({"a", "bb", "ccc"});
    std::uint32_t failures = 0;
    for (std::uint32_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        NfolioFailAllocation(n, 0);
        BuiltKeys built = Build(keys);
        // Reset at once, so that a round whose build needed fewer than n allocations leaves no
        // failure pending for later ones.
        NfolioFailAllocation(0, 0);
        if (built.status == 0) {
            EXPECT_EQ(built.texts, std::vector<std::string>({"a", "bb", "ccc"}));
            break;
        }
        ++failures;
        EXPECT_EQ(built.status, 121);
        EXPECT_TRUE(built.headNull);
        EXPECT_EQ(NfolioLiveHandles(), 0u);
        // Ends the otherwise unbounded loop if the build keeps failing.
        ASSERT_LT(n, 100u) << "the build never succeeds";
    }
    // Without this the test would pass even if the first round succeeded and no failure was ever
    // exercised.
    EXPECT_GT(failures, 0u);
}

TEST_F(KeyListTest, TimeTextAllocationFailure) {
    NfolioFailAllocation(2, 0);
    BuiltKeys built = Build(TimeValue(MakeTime(2000, 1, 1, 0, 0, 0)));
    EXPECT_EQ(built.status, 121);
    EXPECT_TRUE(built.headNull);
}

}  // namespace
