// Host allocation failures through whole requests: for every main shape of
// request, the N-th allocation (or every one from the N-th on) fails, for
// N = 1, 2, ... until the request makes fewer than N. Each failure must end
// the request with status 121, reported once, with nothing left alive, and
// the next request must succeed as if nothing had happened.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "started_driver.h"

namespace reliability {
namespace {

using nfolio::NumberRangeValue;
using nfolio::TextListValue;
using nfolio::TextValue;
using nfolio::TimeRangeValue;
using scripted::NullRow;
using scripted::TextRow;
using scripted::TimeRow;
using win32_layer::ScriptedAction;

constexpr const char* MEMORY_MESSAGE =
    "<Data Access Application Layer>Memory allocation/deallocation error";

nfolio::Time Date(int year, int month, int day) {
    nfolio::Time time{};
    NfolioMakeTime(year, month, day, -1, 0, 0, time.data());
    return time;
}

nfolio::Time Timestamp(int year, int month, int day, int hour, int minute, int second) {
    nfolio::Time time{};
    NfolioMakeTime(year, month, day, hour, minute, second, time.data());
    return time;
}

// The shapes swept. Each one allocates on its own paths: the parameter
// block, key records and texts, a text replacement for nulls, result nodes
// and texts, a long lookup entry cut late, the command buffer, the result
// block, the contributor list.
std::vector<RequestShape> Shapes() {
    const std::string longText(600, 'x');
    return {
        {"Column", FN_COLUMN,
         Connection({TextValue("staff"), TextListValue({"name", "none"}), TextValue("DESCENDING")}),
         [longText](scripted::Script& script) {
             script.rows = {TextRow("ann"), NullRow(), TextRow(longText), TextRow("")};
         }},
        {"LookupTextKeys", FN_LOOKUP,
         Connection({TextValue("staff"), TextValue("name"), TextValue("dept"),
                     TextListValue({"sales", "it's", ""})}),
         [longText](scripted::Script& script) {
             script.rows = {TextRow(longText), TextRow("bob")};
         }},
        {"LookupNumberKeys", FN_LOOKUP,
         Connection({TextValue("staff"), TextListValue({"age", "0"}), TextValue("id"),
                     NumberRangeValue({5, 0.5, 12.25}), TextValue("DISTINCT")}),
         [](scripted::Script& script) {
             script.typeCode = COLUMN_INTEGER;
             script.rows = {TextRow("41"), NullRow(), TextRow("37")};
         }},
        {"LookupTimeKeys", FN_LOOKUP,
         Connection({TextValue("staff"), TextValue("hired"), TextValue("hired"),
                     TimeRangeValue({Date(2024, 1, 2), Timestamp(2023, 12, 31, 23, 59, 58)})}),
         [](scripted::Script& script) {
             script.typeCode = COLUMN_TIMESTAMP;
             script.rows = {TimeRow({2024, 1, 2, 0, 0, 0}), TimeRow({2023, 12, 31, 23, 59, 58})};
         }},
        {"CommandWithRows", FN_COMMAND,
         Connection({TextListValue({"SELECT name FROM staff", "DISCARD"})}),
         [](scripted::Script& script) {
             script.rows = {TextRow("ann"), NullRow(), TextRow("bob")};
         }},
        {"CommandWithoutRows", FN_COMMAND,
         Connection({TextValue("UPDATE staff SET age = age + 1"), TextValue("UPDATE")}),
         [](scripted::Script& script) { script.resultSet = 0; }},
        {"Credits", FN_COMMAND, Connection({TextValue("unused"), TextValue("CREDITS")}), {}},
        {"LoginPrompt",
         FN_COLUMN,
         Connection({TextValue("staff"), TextValue("name")}, "", ""),
         [](scripted::Script& script) {
             script.loginRequired = true;
             script.expectedUserId = "ann";
             script.expectedPassword = "pw";
             script.rows = {TextRow("ann")};
         },
         {ScriptedAction::TypeText(USER_ID_EDIT, "ann"),
          ScriptedAction::TypeText(PASSWORD_EDIT, "pw"), ScriptedAction::Press(IDOK)}},
    };
}

// Whether every allocation from the N-th on fails, or only the N-th.
enum class Injection { ONCE, FROM_THEN_ON };

const char* InjectionName(Injection injection) {
    return injection == Injection::ONCE ? "FailingOnce" : "FailingFromThenOn";
}

void PrintTo(Injection injection, std::ostream* out) {
    *out << InjectionName(injection);
}

class AllocationSweepTest
    : public StartedDriverTest,
      public ::testing::WithParamInterface<std::tuple<RequestShape, Injection>> {};

TEST_P(AllocationSweepTest, EveryFailureEndsCleanlyAndTheNextRequestSucceeds) {
    const auto& [shape, injection] = GetParam();
    SetInteractive(true);
    const Outcome clean = Perform(shape);
    ASSERT_EQ(clean.result, 0);
    ASSERT_TRUE(clean.list.has_value());

    std::uint32_t points = 0;
    for (std::uint32_t n = 1;; ++n) {
        NfolioFailAllocation(n, injection == Injection::FROM_THEN_ON);
        const Outcome failed = Perform(shape);
        if (failed.allocations < n) {
            // Nothing failed: the sweep has passed every allocation.
            EXPECT_EQ(failed.result, 0) << "no failure injected at " << n;
            break;
        }
        ++points;
        SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
        EXPECT_EQ(failed.result, Reported(STATUS_NO_MEMORY));
        EXPECT_EQ(failed.handle, 0u);
        EXPECT_EQ(failed.size, 0u);
        EXPECT_EQ(ErrorsShown(), std::vector<std::string>{MEMORY_MESSAGE});
        EXPECT_EQ(failed.handlesLeft, 0u) << "host handles left behind";
        EXPECT_EQ(failed.objectsLeft, 0u) << "data-access objects left behind";

        const Outcome next = Perform(shape);
        EXPECT_EQ(next.result, 0);
        ASSERT_TRUE(next.list.has_value());
        EXPECT_EQ(next.list->texts, clean.list->texts);
        EXPECT_EQ(next.list->numbers, clean.list->numbers);
        EXPECT_EQ(next.list->times, clean.list->times);
        EXPECT_EQ(next.handlesLeft, 0u);
        if (HasFailure())
            break;
    }
    // Every shape allocates at least its result block.
    EXPECT_GT(points, 0u);
    RecordProperty("failure_points", static_cast<int>(points));
    std::printf("[  SWEEP   ] %s%s: %u allocation failure points\n", shape.name,
                InjectionName(injection), points);
}

INSTANTIATE_TEST_SUITE_P(Shapes, AllocationSweepTest,
                         ::testing::Combine(::testing::ValuesIn(Shapes()),
                                            ::testing::Values(Injection::ONCE,
                                                              Injection::FROM_THEN_ON)),
                         [](const ::testing::TestParamInfo<AllocationSweepTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    InjectionName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace reliability
