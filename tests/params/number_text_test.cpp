// The text of number keys: whole numbers below 2^53 as integers, others in
// the general format with the fewest digits from 11 up that give back the
// same double, whatever the process locale.
#include "sqlgate/params/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The buffer is filled with '#' first, so a zero byte can be found in it only if NumberText wrote
// one.
std::string Text(double number) {
    char buffer[NUMBER_TEXT_SIZE];
    std::memset(buffer, '#', sizeof buffer);
    NumberText(number, buffer);
    EXPECT_NE(std::memchr(buffer, '\0', sizeof buffer), nullptr);
    return buffer;
}

double ReadBack(const std::string& text) {
    // NaN equals nothing, itself included, so a text that cannot be parsed fails the caller's
    // comparison instead of matching by chance.
    double number = std::numeric_limits<double>::quiet_NaN();
    // from_chars ignores the locale, and the pointer check makes sure the whole text was used, not
    // just a leading part.
    const auto read = std::from_chars(text.data(), text.data() + text.size(), number);
    EXPECT_EQ(read.ptr, text.data() + text.size()) << text;
    return number;
}

// A whole number below 2^53 keeps all its digits, so 1e11 is "100000000000". 1e16 is above that
// limit and needs no more than 11 digits, so it turns exponential, while 12345678901234567.0 needs
// 17 digits and stays in fixed notation. Between 0.1 and 0.09 the text changes from "0.1" to
// "9.e-002": the point stays without decimals and the exponent has at least three digits. The
// smallest denormal still shows 11 digits, and -0.0 loses its sign.
TEST(NumberTextTest, TextByCase) {
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {5, "5"},
        {0, "0"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {12.25, "12.25"},
        {0.05, "5.e-002"},
        {1e20, "1.e+020"},
        {-5, "-5"},
        {-0.05, "-5.e-002"},
        {-12.25, "-12.25"},
        {0.1, "0.1"},
        {0.09, "9.e-002"},
        {12345678901, "12345678901"},
        {-12345678901, "-12345678901"},
        {99999999999, "99999999999"},
        {1e10, "10000000000"},
        {9007199254740991, "9007199254740991"},
        {-9007199254740991, "-9007199254740991"},
        // From 2^53 on a double no longer tells neighbouring integers apart.
        {1e16, "1.e+016"},
        {1e11, "100000000000"},
        {5.5, "5.5"},
        {1e11 + 0.5, "100000000000.5"},
        {123456789012, "123456789012"},
        {12345678901234567.0, "12345678901234568"},
        {1.0 / 3, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {99999999999.5, "99999999999.5"},
        {2.0 / 3 * 1e-5, "6.666666666666667e-006"},
        {1234.5678901234, "1234.5678901234"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), "4.9406564584e-324"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(c.number), c.text);
    }
}

// Doubles from random bit patterns over the whole range, and random values
// of a few digits where the fixed notation is used.
TEST(NumberTextTest, TextReadsBackAsTheSameDouble) {
    // The fixed seed repeats the same bit patterns on every run, so a failure can be reproduced.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> small(-1e6, 1e6);
    for (int i = 0; i < 4000; ++i) {
        double number;
        if (i % 2 == 0) {
            const std::uint64_t bits = random();
            std::memcpy(&number, &bits, sizeof number);
            // Random bits can also form infinities and NaN, which are outside this check; a NaN
            // would never compare equal to itself.
            if (!std::isfinite(number))
                continue;
        } else {
            number = small(random);
        }
        const std::string text = Text(number);
        // The comparison is exact, with no tolerance: one lost digit that changes the last bit
        // fails.
        ASSERT_EQ(ReadBack(text), number) << text;
    }
}

TEST(NumberTextTest, CommaDecimalLocaleChangesNothing) {
    // A null locale only queries. The name is copied because later setlocale calls may overwrite
    // the returned storage.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "nl_NL.UTF-8"};
    const char* found = nullptr;
    // Once a name is accepted the short circuit makes no further setlocale call, so the process
    // stays in the locale that was found.
    for (const char* name : names)
        if (found == nullptr && std::setlocale(LC_ALL, name) != nullptr)
            found = name;
    if (found == nullptr)
        GTEST_SKIP() << "no locale with a comma decimal separator is installed";
    // This and both texts are taken while the locale is active, and the locale is restored before
    // anything is checked.
    const std::string decimalPoint = std::localeconv()->decimal_point;
    const std::string text = Text(12.25);
    const std::string exponential = Text(0.05);
    std::setlocale(LC_ALL, before.c_str());
    // Proves that the locale really used a comma; otherwise the two checks below would show
    // nothing.
    EXPECT_EQ(decimalPoint, ",") << found;
    EXPECT_EQ(text, "12.25");
    EXPECT_EQ(exponential, "5.e-002");
}

}  // namespace
