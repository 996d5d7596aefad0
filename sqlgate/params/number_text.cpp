// The text of a number key as it goes into SQL. Digits come from the
// standard conversions, which never consult the process locale, so the
// decimal point is '.' whatever the host's settings.
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

inline constexpr int FEWEST_DIGITS = 11;
inline constexpr int MOST_DIGITS = 17;  // enough for every double
inline constexpr int EXPONENT_DIGITS = 3;
// Every whole number of smaller magnitude is a double of its own, and so
// stands for exactly the integer its digits write.
inline constexpr double EXACT_INTEGER_LIMIT = 9007199254740992.0;  // 2^53

// The number rounded to a count of significant digits: those digits and the
// decimal exponent m of the first (the value is d.ddd... times 10 to the m).
struct Decimal {
    char digits[MOST_DIGITS];
    int count;
    int exponent;
};

// Rounds the magnitude (finite, not zero) to count significant digits.
// Answers false when that text does not read back as the same double.
bool RoundTo(double magnitude, int count, Decimal& decimal) {
    char text[NUMBER_TEXT_SIZE];
    const auto written = std::to_chars(text, text + sizeof text, magnitude,
                                       std::chars_format::scientific, count - 1);
    double back = 0;
    std::from_chars(text, written.ptr, back, std::chars_format::scientific);
    const char* exponent = static_cast<const char*>(std::memchr(text, 'e', written.ptr - text));
    decimal.count = count;
    decimal.digits[0] = text[0];
    std::memcpy(decimal.digits + 1, text + 2, count - 1);
    std::from_chars(exponent[1] == '+' ? exponent + 2 : exponent + 1, written.ptr,
                    decimal.exponent);
    return back == magnitude;
}

// The fewest digits from FEWEST_DIGITS up that give back the magnitude.
Decimal Shortest(double magnitude) {
    Decimal decimal{};
    for (int count = FEWEST_DIGITS; count < MOST_DIGITS; ++count)
        if (RoundTo(magnitude, count, decimal))
            return decimal;
    RoundTo(magnitude, MOST_DIGITS, decimal);
    return decimal;
}

// Zero written with the fewest digits: its exponent counts as -1.
Decimal Zero() {
    Decimal decimal{};
    std::memset(decimal.digits, '0', FEWEST_DIGITS);
    decimal.count = FEWEST_DIGITS;
    decimal.exponent = -1;
    return decimal;
}

// Writes digits after a decimal point without the zeros that end them; the
// point itself always stays. Answers the end of the text.
char* WriteFraction(char* at, const char* digits, int count) {
    while (count > 0 && digits[count - 1] == '0')
        --count;
    *at++ = '.';
    std::memcpy(at, digits, count);
    return at + count;
}

char* WriteFixed(char* at, const Decimal& decimal) {
    if (decimal.exponent < 0) {
        *at++ = '0';
        return WriteFraction(at, decimal.digits, decimal.count);
    }
    const int whole = decimal.exponent + 1;
    std::memcpy(at, decimal.digits, whole);
    at += whole;
    if (whole == decimal.count)
        return at;
    return WriteFraction(at, decimal.digits + whole, decimal.count - whole);
}

char* WriteExponential(char* at, const Decimal& decimal) {
    *at++ = decimal.digits[0];
    at = WriteFraction(at, decimal.digits + 1, decimal.count - 1);
    *at++ = 'e';
    *at++ = decimal.exponent < 0 ? '-' : '+';
    int exponent = std::abs(decimal.exponent);
    for (int place = EXPONENT_DIGITS - 1; place >= 0; --place, exponent /= 10)
        at[place] = static_cast<char>('0' + exponent % 10);
    return at + EXPONENT_DIGITS;
}

bool IsExactInteger(double number) {
    return std::fabs(number) < EXACT_INTEGER_LIMIT && std::trunc(number) == number;
}

}  // namespace

void NumberText(double number, char* buffer) {
    if (IsExactInteger(number)) {
        const auto written =
            std::to_chars(buffer, buffer + NUMBER_TEXT_SIZE - 1, static_cast<long long>(number));
        *written.ptr = '\0';
        return;
    }
    if (!std::isfinite(number)) {
        const auto written = std::to_chars(buffer, buffer + NUMBER_TEXT_SIZE - 1, number);
        *written.ptr = '\0';
        return;
    }
    char* at = buffer;
    if (number < 0)
        *at++ = '-';
    const double magnitude = std::fabs(number);
    const Decimal decimal = magnitude == 0 ? Zero() : Shortest(magnitude);
    const bool fixed = decimal.exponent >= -1 && decimal.exponent <= decimal.count - 1;
    at = fixed ? WriteFixed(at, decimal) : WriteExponential(at, decimal);
    *at = '\0';
}
