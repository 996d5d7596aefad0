// Conversions of the host runtime: text to number, text to date-time with
// and without a driver's settings record, and the breakdown of date-times
// into calendar fields.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

// The text followed by bytes that are not part of it, so that a conversion
// that reads past length is caught.
std::string Unterminated(const char* text) {
    // The added digit would lengthen a number and the x would spoil it, so reading too far shows.
    // "12.5" lies in memory as "12.59x": one character too many gives 12.59, and two too many no
    // longer make a number.
    return std::string(text) + "9x";
}

struct NumberCase {
    const char* text;
    double number;
};

TEST(TextToNumberTest, AcceptsWholeDecimalTexts) {
    // Compared without a tolerance below, so 2.5E-2 has to give exactly the double that the
    // literal 0.025 stands for.
    const NumberCase cases[] = {
        {"12.5", 12.5}, {"-3", -3},    {"+4", 4},         {"007", 7},        {".5", 0.5},
        {"5.", 5},      {"1e3", 1000}, {"2.5E-2", 0.025}, {"-1.5e+2", -150}, {"0", 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = Unterminated(c.text);
        const char* at = text.data();
        // No accepted text has the value -1, so a number left unwritten cannot pass for a result.
        double number = -1;
        ASSERT_EQ(HostTextToNumber(nullptr, nullptr, &at,
                                   static_cast<std::uint16_t>(std::strlen(c.text)), &number),
                  0);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(at, text.data() + std::strlen(c.text));
    }
}

TEST(TextToNumberTest, RefusesAnythingElse) {
    // Several cases turn valid if the length is ignored: "1e" is stored as "1e9x", so reading one
    // more character gives 1e9, and the empty text would become 9. 1e400 is well formed but too
    // large for a double.
    const char* cases[] = {"",  " 1",    "1 ",  "1,5", "abc", "1e",   "e5",    "+",  "-",
                           ".", "1.2.3", "--1", "inf", "nan", "0x10", "1e400", "12a"};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        const std::string text = Unterminated(c);
        const char* at = text.data();
        double number = -1;
        EXPECT_NE(HostTextToNumber(nullptr, nullptr, &at,
                                   static_cast<std::uint16_t>(std::strlen(c)), &number),
                  0);
        EXPECT_EQ(at, text.data()) << "moved the text on a refusal";
        EXPECT_EQ(number, -1);
    }
}

// Calendar fields as HostTimeToParts gives them; -1 marks a missing part.
struct Parts {
    // A date without a time has hour -1 and zeros after it; a time without a date has year -1 with
    // month and day 0. Midnight is hour 0, which keeps it apart from a missing time.
    int year, month, day, hour, minute, second;
    bool operator==(const Parts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Parts& p) {
    return out << p.year << '-' << p.month << '-' << p.day << ' ' << p.hour << ':' << p.minute
               << ':' << p.second;
}

Parts Breakdown(const NfolioTime& time, std::uint16_t* status = nullptr) {
    NfolioTimeParts parts;
    // The filler makes a field the routine leaves unwritten show up as nonsense instead of a
    // believable 0 or -1. It has to come before input is set, or it would overwrite the value to
    // break down.
    std::memset(&parts, 0x55, sizeof parts);
    parts.input = time;
    const std::uint16_t result = HostTimeToParts(&parts);
    if (status != nullptr)
        *status = result;
    return {parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second};
}

// Year -1 leaves out the date and hour -1 the time. Parts out of range come back as the
// NFOLIO_INVALID_TIME bytes.
NfolioTime MakeTime(int year, int month, int day, int hour, int minute, int second) {
    NfolioTime time;
    NfolioMakeTime(year, month, day, hour, minute, second, time.bytes);
    return time;
}

// Converts text with the given records; answers the status and, on
// success, the fields of the date-time made.
std::uint16_t TextToTime(const void* settings, const void* form, const char* text, Parts& parts) {
    const std::string bytes = Unterminated(text);
    const char* at = bytes.data();
    NfolioTime time;
    const std::uint16_t status =
        HostTextToTime(settings, form, &at, static_cast<std::uint16_t>(std::strlen(text)), &time);
    // Holds the routine to moving the pointer past the whole text on success and leaving it in
    // place on a refusal.
    EXPECT_EQ(at, bytes.data() + (status == 0 ? std::strlen(text) : 0));
    if (status == 0)
        parts = Breakdown(time);
    return status;
}

struct TimeTextCase {
    const char* text;
    Parts parts;
};

TEST(TextToTimeTest, AcceptsIsoFormsWithoutSettings) {
    // With no settings record both - and / work as date separators, month and day may have one
    // digit, and missing seconds count as 0.
    const TimeTextCase cases[] = {
        {"2024-02-29", {2024, 2, 29, -1, 0, 0}},
        {"2000/02/29", {2000, 2, 29, -1, 0, 0}},
        {"0001-01-01", {1, 1, 1, -1, 0, 0}},
        {"2024-1-5", {2024, 1, 5, -1, 0, 0}},
        {"2024-01-05 13:04", {2024, 1, 5, 13, 4, 0}},
        {"9999/12/31 23:59:59", {9999, 12, 31, 23, 59, 59}},
        {"13:04:05", {-1, 0, 0, 13, 4, 5}},
        {"0:00", {-1, 0, 0, 0, 0, 0}},
    };
    for (const TimeTextCase& c : cases) {
        SCOPED_TRACE(c.text);
        Parts parts{};
        ASSERT_EQ(TextToTime(nullptr, nullptr, c.text, parts), 0);
        EXPECT_EQ(parts, c.parts);
    }
}

TEST(TextToTimeTest, RefusesBadTextsWithoutSettings) {
    // 1900 is no leap year because it divides by 100 but not by 400. The four-digit seconds
    // refused here are accepted in FollowsTheSettingsAndTheForm, where a settings record is given.
    // "12:5:" is followed in memory by 9, so reading too far would find a second.
    const char* cases[] = {"2023-02-29",
                           "1900-02-29",
                           "2024-04-31",
                           "2024-13-01",
                           "2024-00-10",
                           "2024-01-00",
                           "0000-01-01",
                           "24:00",
                           "12:60",
                           "12:00:60",
                           "24-01-05",
                           "2024-01/05",
                           "2024-01-05T10:00",
                           "2024-01-05 ",
                           " 2024-01-05",
                           "12",
                           "",
                           "12:00:00 ",
                           "2024/01/05 13:04:0003",
                           "2024-01-05 13",
                           "12:5:",
                           "abc"};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        Parts parts{};
        EXPECT_NE(TextToTime(nullptr, nullptr, c, parts), 0);
    }
}

// The driver's settings record with the given separators.
std::array<unsigned char, NFOLIO_TIME_SETTINGS_SIZE> Settings(const char* date, const char* time) {
    std::array<unsigned char, NFOLIO_TIME_SETTINGS_SIZE> record{};
    // The tag is stored low byte first by hand, so these bytes are the same whatever the machine's
    // byte order.
    record[0] = NFOLIO_TIME_SETTINGS_TAG & 0xFF;
    record[1] = NFOLIO_TIME_SETTINGS_TAG >> 8;
    record[3] = NFOLIO_TIME_SETTINGS_SIZE_TAG;
    std::memcpy(record.data() + NFOLIO_TIME_SETTINGS_DATE_SEPARATOR, date, std::strlen(date));
    std::memcpy(record.data() + NFOLIO_TIME_SETTINGS_TIME_SEPARATOR, time, std::strlen(time));
    return record;
}

std::array<unsigned char, 4> Form(unsigned char kind) {
    return {0, 0, 0, kind};
}

struct SettingsCase {
    const char* dateSeparator;
    const char* timeSeparator;
    unsigned char form;
    const char* text;
    bool accepted;
    Parts parts;
};

TEST(TextToTimeTest, FollowsTheSettingsAndTheForm) {
    // The form decides which parts must be present, and the separators must match the record
    // exactly. Seconds may be padded to four digits: 0003 reads as 3, while 0060 is out of range
    // and 00003 has a digit too many. Form 3 is refused with a text the date form accepts.
    const SettingsCase cases[] = {
        {"/", ":", NFOLIO_TIME_FORM_DATE, "2024/01/05", true, {2024, 1, 5, -1, 0, 0}},
        {"/",
         ":",
         NFOLIO_TIME_FORM_DATE_TIME,
         "2024/01/05 13:04:0003",
         true,
         {2024, 1, 5, 13, 4, 3}},
        {"/", ":", NFOLIO_TIME_FORM_DATE_TIME, "0005/01/02 03:04:05", true, {5, 1, 2, 3, 4, 5}},
        {"/", ":", NFOLIO_TIME_FORM_TIME, "13:04:05", true, {-1, 0, 0, 13, 4, 5}},
        {"/", ":", NFOLIO_TIME_FORM_TIME, "13:04:0005", true, {-1, 0, 0, 13, 4, 5}},
        {".", "h", NFOLIO_TIME_FORM_DATE_TIME, "2024.01.05 13h04h05", true, {2024, 1, 5, 13, 4, 5}},
        {"/", ":", NFOLIO_TIME_FORM_DATE_TIME, "2024/01/05 13:04:0060", false, {}},
        {"/", ":", NFOLIO_TIME_FORM_DATE_TIME, "2024/01/05 13:04:00003", false, {}},
        {"/", ":", NFOLIO_TIME_FORM_DATE_TIME, "2024/01/05", false, {}},
        {"/", ":", NFOLIO_TIME_FORM_DATE, "2024/01/05 13:04:05", false, {}},
        {"/", ":", NFOLIO_TIME_FORM_DATE, "13:04:05", false, {}},
        {"/", ":", NFOLIO_TIME_FORM_TIME, "2024/01/05", false, {}},
        {"/", ":", NFOLIO_TIME_FORM_DATE, "2024-01-05", false, {}},
        {"/", ":", NFOLIO_TIME_FORM_DATE, "2023/02/29", false, {}},
        {"/", ":", 3, "2024/01/05", false, {}},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto settings = Settings(c.dateSeparator, c.timeSeparator);
        const auto form = Form(c.form);
        Parts parts{};
        const std::uint16_t status = TextToTime(settings.data(), form.data(), c.text, parts);
        EXPECT_EQ(status == 0, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(parts, c.parts);
        }
    }
}

TEST(TextToTimeTest, RefusesSettingsItDoesNotKnow) {
    auto settings = Settings("/", ":");
    // The same separators, form and text are accepted in the test above, so the cleared tag byte
    // is the only cause for the refusal.
    settings[3] = 0;
    const auto form = Form(NFOLIO_TIME_FORM_DATE);
    Parts parts{};
    EXPECT_NE(TextToTime(settings.data(), form.data(), "2024/01/05", parts), 0);
}

TEST(TimeToPartsTest, BreaksDownEachKindOfValue) {
    // Where the year is -1 the month and day given are dropped, and likewise minute and second
    // where the hour is -1, so the sevens come back as 0.
    const struct {
        Parts made;
        Parts expected;
    } cases[] = {
        {{2024, 2, 29, -1, 0, 0}, {2024, 2, 29, -1, 0, 0}},
        {{-1, 0, 0, 13, 4, 5}, {-1, 0, 0, 13, 4, 5}},
        {{5, 1, 2, 3, 4, 5}, {5, 1, 2, 3, 4, 5}},
        {{-1, 7, 7, -1, 7, 7}, {-1, 0, 0, -1, 0, 0}},
        {{1, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0}},
        {{9999, 12, 31, 23, 59, 59}, {9999, 12, 31, 23, 59, 59}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.made));
        const Parts& m = c.made;
        std::uint16_t status = 99;
        EXPECT_EQ(Breakdown(MakeTime(m.year, m.month, m.day, m.hour, m.minute, m.second), &status),
                  c.expected);
        EXPECT_EQ(status, 0);
    }
}

// Walks 3,652,059 days: 365 for each of 9999 years plus 2424 leap days.
TEST(TimeToPartsTest, EveryDayOfTheCalendarRoundTripsInOrder) {
    std::uint32_t previous = 0;
    for (int year = 1; year <= 9999; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
            const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            for (int day = 1; day <= days[month - 1]; ++day) {
                const NfolioTime time = MakeTime(year, month, day, 12, 0, 0);
                const Parts expected{year, month, day, 12, 0, 0};
                const Parts parts = Breakdown(time);
                if (parts != expected)
                    FAIL() << parts << " for " << expected;
                // The first four bytes, read as an unsigned number in the machine's byte order,
                // must grow from one day to the next. The time is fixed at noon, so only the date
                // can cause the growth.
                std::uint32_t order;
                std::memcpy(&order, time.bytes, sizeof order);
                if (order <= previous)
                    FAIL() << "not after the previous day: " << expected;
                previous = order;
            }
        }
    }
}

TEST(TimeToPartsTest, RefusesInvalidBytes) {
    NfolioTime invalid;
    std::memcpy(invalid.bytes, NFOLIO_INVALID_TIME, sizeof invalid.bytes);
    std::uint16_t status = 0;
    Breakdown(invalid, &status);
    EXPECT_NE(status, 0);

    // One part is out of range in each row, and it is not carried over: 29 February 2023 does not
    // become 1 March.
    const Parts outOfRange[] = {{2023, 2, 29, -1, 0, 0}, {2024, 13, 1, -1, 0, 0},
                                {0, 1, 1, -1, 0, 0},     {10000, 1, 1, -1, 0, 0},
                                {-1, 0, 0, 24, 0, 0},    {-1, 0, 0, 12, 0, 60}};
    for (const Parts& p : outOfRange) {
        SCOPED_TRACE(::testing::PrintToString(p));
        const NfolioTime time = MakeTime(p.year, p.month, p.day, p.hour, p.minute, p.second);
        EXPECT_EQ(std::memcmp(time.bytes, NFOLIO_INVALID_TIME, sizeof time.bytes), 0);
    }
    EXPECT_NE(HostTimeToParts(nullptr), 0);
}

}  // namespace
