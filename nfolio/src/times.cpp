// Host date-times: their 8-byte encoding, the reading of date and time texts
// and the breakdown into calendar fields. Bytes 0-3 hold the day number
// since 0001-01-01 plus one, bytes 4-7 the second of the day plus one, both
// little-endian; 0 marks a missing date or time of day.
#include <cstdint>
#include <cstring>

#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

constexpr std::uint32_t kSecondsPerDay = 86400;

struct Fields {
    bool hasDate = false;
    bool hasTime = false;
    std::int32_t year = 0, month = 0, day = 0;
    std::int32_t hour = 0, minute = 0, second = 0;
};

bool IsLeapYear(std::int32_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::int32_t DaysInMonth(std::int32_t year, std::int32_t month) {
    static constexpr std::int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool ValidDate(const Fields& f) {
    return f.year >= 1 && f.year <= 9999 && f.month >= 1 && f.month <= 12 && f.day >= 1 &&
           f.day <= DaysInMonth(f.year, f.month);
}

bool ValidClock(const Fields& f) {
    return f.hour >= 0 && f.hour <= 23 && f.minute >= 0 && f.minute <= 59 && f.second >= 0 &&
           f.second <= 59;
}

// Days from 0001-01-01 to a valid date of the proleptic Gregorian calendar.
std::uint32_t DayNumber(std::int32_t year, std::int32_t month, std::int32_t day) {
    const std::int32_t y = month <= 2 ? year - 1 : year;
    const std::int32_t era = y / 400;
    const std::int32_t yearOfEra = y - era * 400;
    const std::int32_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Counted from 0000-03-01, which lies 306 days before 0001-01-01.
    return static_cast<std::uint32_t>(era * 146097 + dayOfEra - 306);
}

// The calendar date of a day number that DayNumber made.
void DateOf(std::uint32_t dayNumber, Fields& f) {
    const std::int32_t z = static_cast<std::int32_t>(dayNumber) + 306;
    const std::int32_t era = z / 146097;
    const std::int32_t dayOfEra = z - era * 146097;
    const std::int32_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int32_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    f.day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    f.month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    f.year = yearOfEra + era * 400 + (f.month <= 2 ? 1 : 0);
}

void PutWord32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint32_t GetWord32(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Writes the encoding of fields; false, with nothing written, when a present
// part is out of range.
bool Encode(const Fields& f, unsigned char out[8]) {
    if ((f.hasDate && !ValidDate(f)) || (f.hasTime && !ValidClock(f)))
        return false;
    PutWord32(out, f.hasDate ? DayNumber(f.year, f.month, f.day) + 1 : 0);
    PutWord32(
        out + 4,
        f.hasTime ? static_cast<std::uint32_t>(f.hour * 3600 + f.minute * 60 + f.second) + 1 : 0);
    return true;
}

// Reads an encoding; false for bytes that Encode cannot have written.
bool Decode(const unsigned char bytes[8], Fields& f) {
    static const std::uint32_t kLastDay = DayNumber(9999, 12, 31) + 1;
    const std::uint32_t day = GetWord32(bytes);
    const std::uint32_t second = GetWord32(bytes + 4);
    if (day > kLastDay || second > kSecondsPerDay)
        return false;
    f.hasDate = day != 0;
    f.hasTime = second != 0;
    if (f.hasDate)
        DateOf(day - 1, f);
    if (f.hasTime) {
        f.hour = static_cast<std::int32_t>((second - 1) / 3600);
        f.minute = static_cast<std::int32_t>((second - 1) / 60 % 60);
        f.second = static_cast<std::int32_t>((second - 1) % 60);
    }
    return true;
}

// The shape of the date and time texts to accept.
struct Syntax {
    const char* dateSeparators[2];  // the second may be null
    const char* timeSeparator;
    int secondDigits;  // most digits of the seconds
    int form;          // an NFOLIO_TIME_FORM_..., or -1 for any
};

class Cursor {
  public:
    Cursor(const char* at, const char* end) : at_(at), end_(end) {}
    bool AtEnd() const { return at_ == end_; }

    // Reads minDigits to maxDigits decimal digits.
    bool Number(int minDigits, int maxDigits, std::int32_t& value) {
        value = 0;
        int digits = 0;
        while (digits < maxDigits && at_ < end_ && *at_ >= '0' && *at_ <= '9') {
            value = value * 10 + (*at_++ - '0');
            ++digits;
        }
        return digits >= minDigits;
    }

    bool Literal(const char* text) {
        const std::size_t length = std::strlen(text);
        if (static_cast<std::size_t>(end_ - at_) < length || std::memcmp(at_, text, length) != 0)
            return false;
        at_ += length;
        return true;
    }

  private:
    const char* at_;
    const char* end_;
};

bool ReadDate(Cursor& text, const Syntax& syntax, Fields& f) {
    if (!text.Number(4, 4, f.year))
        return false;
    for (const char* separator : syntax.dateSeparators) {
        if (separator == nullptr)
            break;
        Cursor attempt = text;
        if (attempt.Literal(separator) && attempt.Number(1, 2, f.month) &&
            attempt.Literal(separator) && attempt.Number(1, 2, f.day)) {
            text = attempt;
            f.hasDate = true;
            return true;
        }
    }
    return false;
}

bool ReadClock(Cursor& text, const Syntax& syntax, Fields& f) {
    if (!text.Number(1, 2, f.hour) || !text.Literal(syntax.timeSeparator) ||
        !text.Number(1, 2, f.minute))
        return false;
    Cursor seconds = text;
    if (seconds.Literal(syntax.timeSeparator) && seconds.Number(1, syntax.secondDigits, f.second))
        text = seconds;
    f.hasTime = true;
    return true;
}

// Reads the whole text as one of the forms syntax allows.
bool ReadTimeText(Cursor text, const Syntax& syntax, Fields& f) {
    const bool dateAllowed = syntax.form != NFOLIO_TIME_FORM_TIME;
    const bool clockAllowed = syntax.form != NFOLIO_TIME_FORM_DATE;
    Cursor dated = text;
    if (dateAllowed && ReadDate(dated, syntax, f)) {
        if (dated.AtEnd())
            return syntax.form != NFOLIO_TIME_FORM_DATE_TIME;
        return clockAllowed && dated.Literal(" ") && ReadClock(dated, syntax, f) && dated.AtEnd();
    }
    return syntax.form != NFOLIO_TIME_FORM_DATE_TIME && clockAllowed &&
           ReadClock(text, syntax, f) && text.AtEnd();
}

// Reads a separator of at most four bytes from the settings record.
const char* SettingsSeparator(const unsigned char* settings, std::size_t offset) {
    const char* separator = reinterpret_cast<const char*>(settings + offset);
    return strnlen(separator, 5) < 5 ? separator : nullptr;
}

// The syntax a settings record and form record ask for; false when either
// record is not one this runtime knows.
bool SyntaxOf(const void* settings, const void* form, Syntax& syntax) {
    if (settings == nullptr) {
        syntax = {{"-", "/"}, ":", 2, -1};
        return true;
    }
    const auto* record = static_cast<const unsigned char*>(settings);
    std::uint16_t tag;
    std::memcpy(&tag, record, sizeof tag);
    if (tag != NFOLIO_TIME_SETTINGS_TAG || record[3] != NFOLIO_TIME_SETTINGS_SIZE_TAG)
        return false;
    const char* date = SettingsSeparator(record, NFOLIO_TIME_SETTINGS_DATE_SEPARATOR);
    const char* time = SettingsSeparator(record, NFOLIO_TIME_SETTINGS_TIME_SEPARATOR);
    const int wanted = form == nullptr ? -1 : static_cast<const unsigned char*>(form)[3];
    if (date == nullptr || time == nullptr || wanted > NFOLIO_TIME_FORM_DATE_TIME)
        return false;
    syntax = {{date, nullptr}, time, 4, wanted};
    return true;
}

}  // namespace

extern "C" {

std::uint16_t NF_CALL HostTextToTime(const void* settings, const void* form, const char** text,
                                     std::uint16_t length, NfolioTime* time) {
    if (text == nullptr || *text == nullptr || time == nullptr)
        return NFOLIO_BAD_ARGUMENT;
    Syntax syntax;
    Fields fields;
    if (!SyntaxOf(settings, form, syntax) ||
        !ReadTimeText(Cursor(*text, *text + length), syntax, fields) ||
        !Encode(fields, time->bytes))
        return NFOLIO_NOT_CONVERTED;
    *text += length;
    return 0;
}

std::uint16_t NF_CALL HostTimeToParts(NfolioTimeParts* parts) {
    if (parts == nullptr)
        return NFOLIO_BAD_ARGUMENT;
    Fields f;
    if (!Decode(parts->input.bytes, f))
        return NFOLIO_NOT_CONVERTED;
    parts->year = f.hasDate ? f.year : -1;
    parts->month = f.hasDate ? f.month : 0;
    parts->day = f.hasDate ? f.day : 0;
    parts->reserved12 = 0;
    parts->hour = f.hasTime ? f.hour : -1;
    parts->minute = f.hasTime ? f.minute : 0;
    parts->second = f.hasTime ? f.second : 0;
    return 0;
}

void NF_CALL NfolioMakeTime(std::int32_t year, std::int32_t month, std::int32_t day,
                            std::int32_t hour, std::int32_t minute, std::int32_t second,
                            unsigned char time[8]) {
    const Fields fields{year >= 0, hour >= 0, year, month, day, hour, minute, second};
    if (!Encode(fields, time))
        std::memcpy(time, NFOLIO_INVALID_TIME, sizeof NFOLIO_INVALID_TIME);
}

}  // extern "C"
