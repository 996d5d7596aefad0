// The conversion of a date or time column value into a host date-time: the
// record's fields are written as a date or time text, which the host reads
// back with the settings below.
#include "column_time.h"

#include "../params/host_value.h"
#include "../platform/data_access.h"

namespace {

// The host's settings record for reading date and time texts.
inline constexpr std::uint16_t TIME_SETTINGS_SIZE = 140;
inline constexpr std::uint16_t TIME_SETTINGS_KIND = 136;
inline constexpr std::size_t TIME_SETTINGS_LENGTH_AT = 3;
inline constexpr std::size_t TIME_SETTINGS_DATE_SEPARATOR_AT = 33;
inline constexpr std::size_t TIME_SETTINGS_TIME_SEPARATOR_AT = 38;

// Byte 3 of the host's form record: which parts the text holds.
inline constexpr unsigned char TIME_FORM_DATE = 0;
inline constexpr unsigned char TIME_FORM_TIME = 1;
inline constexpr unsigned char TIME_FORM_DATE_AND_TIME = 2;

inline constexpr std::uint16_t TIME_TEXT_SIZE = 84;

struct TimeTextSettings {
    unsigned char bytes[TIME_SETTINGS_SIZE];
};

struct TimeTextForm {
    unsigned char bytes[4];
};

TimeTextSettings MakeTimeTextSettings() {
    TimeTextSettings settings{};
    WriteWord(settings.bytes, TIME_SETTINGS_KIND);
    settings.bytes[TIME_SETTINGS_LENGTH_AT] = static_cast<unsigned char>(TIME_SETTINGS_SIZE);
    settings.bytes[TIME_SETTINGS_DATE_SEPARATOR_AT] = '/';
    settings.bytes[TIME_SETTINGS_TIME_SEPARATOR_AT] = ':';
    return settings;
}

TimeTextForm MakeTimeTextForm(std::uint16_t typeCode) {
    TimeTextForm form{};
    form.bytes[3] = typeCode == COLUMN_DATE   ? TIME_FORM_DATE
                    : typeCode == COLUMN_TIME ? TIME_FORM_TIME
                                              : TIME_FORM_DATE_AND_TIME;
    return form;
}

// The record's 16-bit field number index, widened as HostFormat takes it:
// the year as a signed value, every other field as an unsigned one.
std::uint32_t SignedField(const unsigned char* record, std::size_t index) {
    const auto field = static_cast<std::int16_t>(ReadWord(record + 2 * index));
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(field));
}

std::uint32_t UnsignedField(const unsigned char* record, std::size_t index) {
    return ReadWord(record + 2 * index);
}

// Writes the record's text into text (TIME_TEXT_SIZE bytes); reads only the
// fields that typeCode gives the record.
void FormatTimeRecord(const unsigned char* record, std::uint16_t typeCode, char* text) {
    if (typeCode == COLUMN_TIME) {
        const std::uint32_t values[] = {UnsignedField(record, 0), UnsignedField(record, 1),
                                        UnsignedField(record, 2)};
        HostFormat(text, TIME_TEXT_SIZE, "%02d:%02d:%02d", values, 3);
    } else if (typeCode == COLUMN_DATE) {
        const std::uint32_t values[] = {SignedField(record, 0), UnsignedField(record, 1),
                                        UnsignedField(record, 2)};
        HostFormat(text, TIME_TEXT_SIZE, "%04d/%02d/%02d", values, 3);
    } else {
        const std::uint32_t values[] = {SignedField(record, 0),   UnsignedField(record, 1),
                                        UnsignedField(record, 2), UnsignedField(record, 3),
                                        UnsignedField(record, 4), UnsignedField(record, 5)};
        HostFormat(text, TIME_TEXT_SIZE, "%04d/%02d/%02d %02d:%02d:%04d", values, 6);
    }
}

}  // namespace

DriverStatus ColumnTimeToHostTime(const unsigned char* record, HostTime& time,
                                  std::uint16_t typeCode) {
    const TimeTextSettings settings = MakeTimeTextSettings();
    const TimeTextForm form = MakeTimeTextForm(typeCode);
    char text[TIME_TEXT_SIZE] = {};
    FormatTimeRecord(record, typeCode, text);
    const char* textAddress = text;
    if (HostTextToTime(settings.bytes, form.bytes, &textAddress, HostTextLength(text), &time) != 0)
        return STATUS_CONVERSION_FAILED;
    return STATUS_OK;
}
