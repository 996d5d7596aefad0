// Date-time keys as text: the host breaks a date-time into calendar fields,
// which are written zero-padded through the host's formatter.
#include "time_text.h"

#include <charconv>

#include "../core/blocks.h"

namespace {

// What HostFormat prints into before the text is checked against its width.
inline constexpr std::uint16_t FORMAT_WORK_SIZE = 256;
// "%+0255ld" and its terminator, with room to spare.
inline constexpr unsigned PRINT_FORMAT_SIZE = 16;
inline constexpr std::uint16_t FIELD_KIND_MASK = 0x3000;
// "YYYY-MM-DD hh:mm:ss" and its terminator.
inline constexpr unsigned TIME_TEXT_SIZE = 20;

// Writes the print format of a field format word into format.
void MakePrintFormat(std::uint16_t field, char* format) {
    char* at = format;
    *at++ = '%';
    if ((field & FIELD_SHOW_SIGN) != 0)
        *at++ = '+';
    if ((field & FIELD_ZERO_PAD) != 0)
        *at++ = '0';
    else if ((field & FIELD_ALIGN_RIGHT) == 0)
        *at++ = '-';
    at = std::to_chars(at, format + PRINT_FORMAT_SIZE, field & FIELD_WIDTH_MASK).ptr;
    switch (field & FIELD_KIND_MASK) {
        case FIELD_SIGNED:
            *at++ = 'd';
            break;
        case FIELD_UNSIGNED_LONG:
            *at++ = 'l';
            *at++ = 'u';
            break;
        case FIELD_SIGNED_LONG:
            *at++ = 'l';
            *at++ = 'd';
            break;
        default:
            *at++ = 'u';
            break;
    }
    *at = '\0';
}

// The flag bits of a format-text character; false for a character that
// is neither a flag, a kind nor a digit.
bool FlagOf(char c, std::uint16_t& bits) {
    switch (c) {
        case '+':
            bits = FIELD_SHOW_SIGN;
            return true;
        case '<':
            bits = FIELD_ZERO_PAD;
            return true;
        case '>':
            bits = FIELD_ALIGN_RIGHT;
            return true;
        case 'S':
        case 's':
            bits = FIELD_SIGNED;
            return true;
        case 'W':
        case 'w':
            bits = FIELD_UNSIGNED_LONG;
            return true;
        case 'L':
        case 'l':
            bits = FIELD_SIGNED_LONG;
            return true;
        case 'U':
        case 'u':
            bits = 0;
            return true;
        default:
            return false;
    }
}

// Appends value, formatted by field, to text; a field that does not fit
// its width comes out as asterisks.
void AppendField(char* text, std::int32_t value, const char* fieldFormat) {
    char field[FIELD_WIDTH_MASK + 1];
    FormatField(&value, field, ParseFieldFormat(fieldFormat));
    HostTextAppend(text, field);
}

void AppendDate(char* text, const TimeParts& parts) {
    AppendField(text, parts.year, "<4U");
    HostTextAppend(text, "-");
    AppendField(text, parts.month, "<2U");
    HostTextAppend(text, "-");
    AppendField(text, parts.day, "<2U");
}

void AppendTimeOfDay(char* text, const TimeParts& parts) {
    AppendField(text, parts.hour, "<2U");
    HostTextAppend(text, ":");
    AppendField(text, parts.minute, "<2U");
    HostTextAppend(text, ":");
    AppendField(text, parts.second, "<2U");
}

}  // namespace

std::uint16_t ParseFieldFormat(const char* format) {
    if (format == nullptr)
        return 0;
    std::uint16_t bits = 0;
    unsigned width = 0;
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at >= '0' && *at <= '9') {
            width = width * 10 + static_cast<unsigned>(*at - '0');
            if (width > FIELD_WIDTH_MASK)
                return 0;
            continue;
        }
        std::uint16_t flag = 0;
        if (!FlagOf(*at, flag))
            return 0;
        bits |= flag;
    }
    return static_cast<std::uint16_t>(bits | width);
}

std::uint16_t FormatField(const std::int32_t* value, char* output, std::uint16_t format) {
    char printFormat[PRINT_FORMAT_SIZE];
    MakePrintFormat(format, printFormat);
    char work[FORMAT_WORK_SIZE];
    const std::uint32_t word = static_cast<std::uint32_t>(*value);
    const std::uint16_t printed = HostFormat(work, FORMAT_WORK_SIZE, printFormat, &word, 1);
    const std::uint16_t width = format & FIELD_WIDTH_MASK;
    if (printed == 0 || printed > width) {
        for (std::uint16_t i = 0; i < width; ++i)
            output[i] = '*';
        output[width] = '\0';
        return 2;
    }
    std::uint16_t length = printed;
    while (length > 0 && work[length - 1] == ' ')
        --length;
    HostMemCopy(output, work, length);
    output[length] = '\0';
    return 0;
}

DriverStatus TimeToText(const HostTime& time, char*& text) {
    text = nullptr;
    TimeParts parts{};
    parts.input = time;
    if (HostTimeToParts(&parts) != 0)
        return STATUS_CONVERSION_FAILED;
    char assembled[TIME_TEXT_SIZE] = "";
    if (parts.year >= 0)
        AppendDate(assembled, parts);
    if (parts.year >= 0 && parts.hour >= 0)
        HostTextAppend(assembled, " ");
    if (parts.hour >= 0)
        AppendTimeOfDay(assembled, parts);
    const std::uint16_t length = HostTextLength(assembled);
    auto* block = static_cast<char*>(BlockAlloc(length + 1u));
    if (block == nullptr)
        return STATUS_NO_MEMORY;
    HostMemCopy(block, assembled, length + 1u);
    text = block;
    return STATUS_OK;
}
