// HostFormat: printf-like formatting of 32-bit values with the conversions
// d, u, ld and lu, the flags +, 0 and -, a width, and %%.
#include <charconv>
#include <cstdint>

#include "nfolio/services.h"

namespace {

struct Conversion {
    bool plus = false;
    bool zeroPad = false;
    bool leftAlign = false;
    bool isSigned = false;
    std::uint32_t width = 0;
};

// Output cut at a capacity: characters past the room are dropped.
struct Output {
    char* at;
    std::size_t room;
    std::size_t written = 0;
    void Put(char c, std::uint32_t times = 1) {
        for (; times > 0 && written < room; --times)
            at[written++] = c;
    }
    void Put(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i)
            Put(text[i]);
    }
};

// Reads the conversion after a '%' at *format; answers false when it is not
// one of the accepted ones, else moves *format past it.
bool ReadConversion(const char** format, Conversion& conversion) {
    constexpr std::uint32_t kWidestField = 0xFFFF;
    const char* at = *format;
    for (;; ++at) {
        if (*at == '+') {
            conversion.plus = true;
        } else if (*at == '0') {
            conversion.zeroPad = true;
        } else if (*at == '-') {
            conversion.leftAlign = true;
        } else {
            break;
        }
    }
    for (; *at >= '0' && *at <= '9'; ++at) {
        conversion.width = conversion.width * 10 + static_cast<std::uint32_t>(*at - '0');
        if (conversion.width > kWidestField)
            return false;
    }
    if (*at == 'l')
        ++at;
    if (*at != 'd' && *at != 'u')
        return false;
    conversion.isSigned = *at == 'd';
    *format = at + 1;
    return true;
}

void WriteValue(Output& output, const Conversion& conversion, std::uint32_t value) {
    const bool negative = conversion.isSigned && static_cast<std::int32_t>(value) < 0;
    // The magnitude of INT32_MIN is 2^31, which still fits the unsigned word.
    const std::uint32_t magnitude = negative ? 0u - value : value;
    char digits[10];
    const auto length = static_cast<std::size_t>(
        std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    const char sign = negative ? '-' : conversion.isSigned && conversion.plus ? '+' : '\0';
    const std::size_t used = length + (sign != '\0' ? 1 : 0);
    const std::uint32_t pad =
        conversion.width > used ? conversion.width - static_cast<std::uint32_t>(used) : 0;
    if (!conversion.leftAlign && !conversion.zeroPad)
        output.Put(' ', pad);
    if (sign != '\0')
        output.Put(sign);
    if (!conversion.leftAlign && conversion.zeroPad)
        output.Put('0', pad);
    output.Put(digits, length);
    if (conversion.leftAlign)
        output.Put(' ', pad);
}

}  // namespace

extern "C" {

std::uint16_t NF_CALL HostFormat(char* destination, std::uint16_t capacity, const char* format,
                                 const std::uint32_t* values, std::uint16_t valueCount) {
    if (destination == nullptr || capacity == 0)
        return 0;
    *destination = '\0';
    if (format == nullptr)
        return 0;
    Output output{destination, capacity - 1u};
    std::uint16_t used = 0;
    while (*format != '\0') {
        const char c = *format++;
        if (c != '%') {
            output.Put(c);
        } else if (*format == '%') {
            output.Put('%');
            ++format;
        } else {
            Conversion conversion;
            if (!ReadConversion(&format, conversion) || used == valueCount || values == nullptr) {
                *destination = '\0';
                return 0;
            }
            WriteValue(output, conversion, values[used++]);
        }
    }
    destination[output.written] = '\0';
    return static_cast<std::uint16_t>(output.written);
}

}  // extern "C"
