// HostTextToNumber: a whole text as a decimal number, read the same way in
// every locale.
#include <charconv>
#include <cstdint>
#include <system_error>

#include "nfolio/services.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Moves at past a run of digits; answers how many there were.
std::size_t SkipDigits(const char*& at, const char* end) {
    const char* start = at;
    while (at < end && IsDigit(*at))
        ++at;
    return static_cast<std::size_t>(at - start);
}

// True when [text, end) is a sign, digits with an optional decimal point and
// an optional exponent, and nothing else.
bool IsDecimalNumber(const char* text, const char* end) {
    const char* at = text;
    if (at < end && (*at == '+' || *at == '-'))
        ++at;
    std::size_t digits = SkipDigits(at, end);
    if (at < end && *at == '.') {
        ++at;
        digits += SkipDigits(at, end);
    }
    if (digits == 0)
        return false;
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at < end && (*at == '+' || *at == '-'))
            ++at;
        if (SkipDigits(at, end) == 0)
            return false;
    }
    return at == end;
}

}  // namespace

extern "C" {

std::uint16_t NF_CALL HostTextToNumber(const void*, const void*, const char** text,
                                       std::uint16_t length, double* number) {
    if (text == nullptr || *text == nullptr || number == nullptr)
        return NFOLIO_BAD_ARGUMENT;
    const char* start = *text;
    const char* end = start + length;
    if (!IsDecimalNumber(start, end))
        return NFOLIO_NOT_CONVERTED;
    // from_chars takes no '+'; the grammar above has already placed it.
    const char* digits = *start == '+' ? start + 1 : start;
    double value = 0;
    const auto [stop, error] = std::from_chars(digits, end, value);
    if (error != std::errc() || stop != end)
        return NFOLIO_NOT_CONVERTED;
    *number = value;
    *text = end;
    return 0;
}

}  // extern "C"
