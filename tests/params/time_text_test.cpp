// Date-time keys as text, and the field-format language they are written
// with.
#include "sqlgate/params/time_text.h"

#include <string>
#include <vector>

#include "driver_test.h"
#include "nfolio/host.h"
#include "sqlgate/core/blocks.h"

namespace {

// A field of -1 leaves out a part: hour -1 makes a date without a time of day, and year -1 makes a
// time of day without a date.
HostTime MakeTime(int year, int month, int day, int hour, int minute, int second) {
    HostTime time;
    NfolioMakeTime(year, month, day, hour, minute, second, time.bytes);
    return time;
}

class TimeTextTest : public DriverTest {};

TEST_F(TimeTextTest, TextByKindOfValue) {
    const struct {
        const char* name;
        HostTime time;
        const char* text;
    } cases[] = {
        {"DateAndTime", MakeTime(5, 1, 2, 3, 4, 5), "0005-01-02 03:04:05"},
        {"LatestDateAndTime", MakeTime(9999, 12, 31, 23, 59, 59), "9999-12-31 23:59:59"},
        {"Midnight", MakeTime(2024, 2, 29, 0, 0, 0), "2024-02-29 00:00:00"},
        {"DateOnly", MakeTime(1970, 10, 9, -1, 0, 0), "1970-10-09"},
        {"TimeOnly", MakeTime(-1, 0, 0, 7, 8, 9), "07:08:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as null so that a success that sets no text stops at the next check, before
        // std::string reads the pointer.
        char* text = nullptr;
        ASSERT_EQ(TimeToText(c.time, text), 0);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.text);
        // The text is a block that the caller owns, so each pass frees its own.
        BlockFree(text);
    }
}

TEST_F(TimeTextTest, RefusedTimeAndNoMemory) {
    HostTime invalid;
    std::copy(std::begin(NFOLIO_INVALID_TIME), std::end(NFOLIO_INVALID_TIME), invalid.bytes);
    // Starts as a non-null address, so the null check below shows that a refusal clears the
    // output.
    char* text = reinterpret_cast<char*>(&invalid);
    EXPECT_EQ(TimeToText(invalid, text), 128);
    EXPECT_EQ(text, nullptr);

    NfolioFailAllocation(1, 0);
    EXPECT_EQ(TimeToText(MakeTime(2000, 1, 1, 0, 0, 0), text), 121);
    EXPECT_EQ(text, nullptr);
}

// The word holds the width in its low byte and the flags above it, and 0 means refused. Digits add
// up across a flag: in "1<2" the 1 and the 2 make width 12. A width above 255, an unknown letter
// or a trailing space refuses the whole format.
TEST(FieldFormatTest, ParseByCase) {
    const struct {
        const char* format;
        std::uint16_t word;
    } cases[] = {
        {"<4U", FIELD_ZERO_PAD | 4},
        {"<2u", FIELD_ZERO_PAD | 2},
        {"255", 255},
        {"1<2", FIELD_ZERO_PAD | 12},
        {"+>10L", FIELD_SHOW_SIGN | FIELD_ALIGN_RIGHT | FIELD_SIGNED_LONG | 10},
        {"s3", FIELD_SIGNED | 3},
        {"w3", FIELD_UNSIGNED_LONG | 3},
        {"<2X", 0},
        {"<2 ", 0},
        {"256", 0},
        {"<0300", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(ParseFieldFormat(c.format), c.word);
    }
}

// A value too wide for its field gives status 2 and asterisks over the full width: 123 in "<2U"
// gives "**". A sign uses up width, so -5 in "<4S" is "-005", with three digits. Under U, -1 is
// read without a sign and needs more than four digits.
TEST(FieldFormatTest, FormatByCase) {
    const struct {
        std::int32_t value;
        const char* format;
        const char* text;
        std::uint16_t status;
    } cases[] = {
        {7, "<2U", "07", 0},
        {123, "<2U", "**", 2},
        {5, "<4U", "0005", 0},
        {12345, "<4U", "****", 2},
        {-1, "<4U", "****", 2},
        {5, "3", "5", 0},
        {5, ">3", "  5", 0},
        {-5, "<4S", "-005", 0},
        {-5, "+>4S", "  -5", 0},
        {5, "+4S", "+5", 0},
        {-7, ">4L", "  -7", 0},
        {-294967296, "10W", "4000000000", 0},  // 4000000000 as a 32-bit word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.value));
        char output[16];
        EXPECT_EQ(FormatField(&c.value, output, ParseFieldFormat(c.format)), c.status);
        EXPECT_EQ(std::string(output), c.text);
    }
}

}  // namespace
