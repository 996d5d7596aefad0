// Texts of the host runtime: copy, append and length, the comparisons that
// ignore ASCII case only, and HostFormat.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nfolio/services.h"

namespace {

// Runs the text calls against tables of cases: comparing, copying, measuring and formatting. Sign
// reduces a comparison's answer to -1, 0 or 1, so the tests fix the order of two texts but not the
// number returned. Format calls HostFormat with a marker byte just past the capacity, and fails if
// that byte changes. The format tests check the returned length as well as the text, since a
// caller may rely on either.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

struct CompareCase {
    const char* first;
    const char* second;
    std::uint16_t length;  // for HostTextCompareN; 0xFFFF compares whole texts
    int sign;
};

// "[" and "{" differ by 0x20, just as the two cases of a letter do, so folding without checking
// for a letter would make them equal. A length beyond both texts stops at their ends, and a length
// of 0 finds any two texts equal.
TEST(TextCompareTest, IgnoresAsciiCaseOnly) {
    const CompareCase cases[] = {
        {"distinct", "DISTINCT", 0xFFFF, 0},
        {"AbC", "aBc", 0xFFFF, 0},
        {"", "", 0xFFFF, 0},
        {"abc", "abd", 0xFFFF, -1},
        {"b", "A", 0xFFFF, 1},
        {"abc", "ab", 0xFFFF, 1},
        {"ab", "abc", 0xFFFF, -1},
        {"\xC3\xA9", "\xC3\x89", 0xFFFF, 1},  // é and É: not ASCII, so they differ
        {"[", "{", 0xFFFF, -1},               // punctuation is not folded
        {"ASCENDING", "ascending order", 9, 0},
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, -1},
        {"ab", "AB", 10, 0},
        {"ab", "abc", 10, -1},
        {"x", "y", 0, 0},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second + " / " + std::to_string(c.length));
        EXPECT_EQ(Sign(HostTextCompareN(c.first, c.second, c.length)), c.sign);
        // HostTextCompare takes no length, so only the rows that compare whole texts apply to it.
        if (c.length == 0xFFFF) {
            EXPECT_EQ(Sign(HostTextCompare(c.first, c.second)), c.sign);
        }
    }
}

TEST(TextTest, CopyAppendAndLength) {
    char buffer[32];
    // Filled with a non-zero byte, so the terminator has to come from the copy; the append depends
    // on finding it.
    std::memset(buffer, 'x', sizeof buffer);
    HostTextCopy(buffer, "Data");
    HostTextAppend(buffer, " source");
    EXPECT_STREQ(buffer, "Data source");
    EXPECT_EQ(HostTextLength(buffer), 11);
    HostTextCopy(buffer, "");
    EXPECT_EQ(HostTextLength(buffer), 0);

    // Zero bytes in the middle show that the copy goes by its count and does not stop as a text
    // copy would.
    const unsigned char bytes[5] = {1, 0, 2, 0, 3};
    unsigned char copy[5] = {};
    HostMemCopy(copy, bytes, sizeof bytes);
    EXPECT_EQ(std::memcmp(copy, bytes, sizeof bytes), 0);
}

TEST(TextTest, LengthStopsAtTheSixteenBitLimit) {
    // Cut to 16 bits, 70000 would come out as 4464; the length must stay at 65535 instead.
    const std::string longText(70000, 'a');
    EXPECT_EQ(HostTextLength(longText.c_str()), 65535);
}

// Values are plain 32-bit words, and the conversion decides the sign: 0x80000000 prints as
// -2147483648 with %ld and as 2147483648 with %lu.
struct FormatCase {
    const char* format;
    std::vector<std::uint32_t> values;
    const char* expected;
};

std::string Format(const char* format, const std::vector<std::uint32_t>& values,
                   std::uint16_t capacity, std::uint16_t& length) {
    std::vector<char> buffer(capacity + 1u, '#');
    length = HostFormat(buffer.data(), capacity, format, values.data(),
                        static_cast<std::uint16_t>(values.size()));
    EXPECT_EQ(buffer[capacity], '#') << "wrote past the capacity";
    // Reads up to the terminator, so HostFormat must end its text even when it refuses the format.
    return buffer.data();
}

// The width is a minimum and includes the sign: -42 in %05d gives -0042, while 12345 in %2d stays
// whole. A minus flag overrides zero padding, a plus has no effect on %u, and values left over are
// ignored.
TEST(FormatTest, ConversionsFlagsAndWidths) {
    const FormatCase cases[] = {
        {"%d", {static_cast<std::uint32_t>(-42)}, "-42"},
        {"%u", {0xFFFFFFFF}, "4294967295"},
        {"%ld", {0x80000000}, "-2147483648"},
        {"%lu", {0x80000000}, "2147483648"},
        {"%+d", {5}, "+5"},
        {"%+d", {static_cast<std::uint32_t>(-5)}, "-5"},
        {"%+d", {0}, "+0"},
        {"%+u", {5}, "5"},
        {"%5d", {42}, "   42"},
        {"%05d", {static_cast<std::uint32_t>(-42)}, "-0042"},
        {"%+05ld", {42}, "+0042"},
        {"%04lu", {7}, "0007"},
        {"%-5d|", {42}, "42   |"},
        {"%-05u|", {42}, "42   |"},
        {"%+-4d|", {3}, "+3  |"},
        {"%2d", {12345}, "12345"},
        {"%04d/%02d/%02d %02d:%02d:%04d", {2024, 1, 5, 13, 4, 3}, "2024/01/05 13:04:0003"},
        {"100%% of %u", {3}, "100% of 3"},
        {"plain", {}, "plain"},
        {"%d", {1, 2}, "1"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        std::uint16_t length = 0;
        EXPECT_EQ(Format(c.format, c.values, 64, length), c.expected);
        EXPECT_EQ(length, std::strlen(c.expected));
    }
}

// One bad conversion, or one value too few, refuses the whole format: "ok %d %c" gives an empty
// text, not the part before the fault.
TEST(FormatTest, RefusedFormatsLeaveAnEmptyText) {
    const FormatCase cases[] = {
        {"%x", {1}, ""},    {"%s", {1}, ""},  {"%5.2d", {1}, ""},    {"%", {1}, ""},
        {"%l", {1}, ""},    {"%lx", {1}, ""}, {"%hd", {1}, ""},      {"%d", {}, ""},
        {"%d %d", {1}, ""}, {"50%", {}, ""},  {"ok %d %c", {1}, ""},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        // Starts at 99, so that the 0 below must come from the call.
        std::uint16_t length = 99;
        EXPECT_EQ(Format(c.format, c.values, 64, length), "");
        EXPECT_EQ(length, 0);
    }
}

TEST(FormatTest, OutputIsCutAtTheCapacity) {
    std::uint16_t length = 0;
    // The capacity includes the terminator, so 4 leaves room for the first three characters of
    // 00042.
    EXPECT_EQ(Format("%05d", {42}, 4, length), "000");
    EXPECT_EQ(length, 3);
    // The full text would be "ab1", five blanks and "cd"; the cut falls inside the padding.
    EXPECT_EQ(Format("ab%-6dcd", {1}, 6, length), "ab1  ");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(Format("abc", {}, 1, length), "");
    EXPECT_EQ(length, 0);
}

}  // namespace
