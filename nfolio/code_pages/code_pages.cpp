// Character-set names to Windows code pages, and UTF-16 into a code page:
// one character, or a whole text, through the system's conversion, ASCII
// units copied as their bytes where the code page writes ASCII as itself.
#include "code_pages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace code_pages {
namespace {

constexpr const char* kCharsetSetting = "SQLGATE_PLATFORM_CHARSET";

bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    return text.size() >= length && _strnicmp(text.c_str(), prefix, length) == 0;
}

// The number that ends name after prefix, 0 when there is none.
UINT NumberAfter(const std::string& name, const char* prefix) {
    if (!StartsWithIgnoringCase(name, prefix))
        return 0;
    const char* digits = name.c_str() + std::strlen(prefix);
    if (*digits == '\0' || std::strspn(digits, "0123456789") != std::strlen(digits))
        return 0;
    return static_cast<UINT>(std::strtoul(digits, nullptr, 10));
}

// Code pages of character-set names that carry no number of their own.
struct NamedCodePage {
    const char* name;
    UINT page;
};
constexpr NamedCodePage kNamedCodePages[] = {
    {"UTF-8", CP_UTF8}, {"UTF8", CP_UTF8}, {"US-ASCII", 20127}, {"ASCII", 20127},
    {"GB18030", 54936}, {"GBK", 936},      {"GB2312", 936},     {"BIG5", 950},
    {"SHIFT_JIS", 932}, {"SJIS", 932},     {"EUC-JP", 20932},   {"EUC-KR", 51949},
    {"KOI8-R", 20866},  {"KOI8-U", 21866}, {"LATIN1", 28591},   {"MACINTOSH", 10000},
};

}  // namespace

UINT CodePageOf(const std::string& name) {
    UINT page = 0;
    for (const NamedCodePage& named : kNamedCodePages) {
        if (_stricmp(name.c_str(), named.name) == 0)
            page = named.page;
    }
    for (const char* prefix : {"ISO-8859-", "ISO8859-"}) {
        if (const UINT part = NumberAfter(name, prefix); part != 0)
            page = 28590 + part;
    }
    for (const char* prefix : {"windows-", "CP", "IBM"}) {
        if (const UINT number = NumberAfter(name, prefix); number != 0)
            page = number;
    }
    return page != 0 && IsValidCodePage(page) ? page : CP_UTF8;
}

UINT ProcessCodePage() {
    const char* name = std::getenv(kCharsetSetting);
    return name != nullptr && *name != '\0' ? CodePageOf(name) : GetACP();
}

int FromWide(UINT page, const wchar_t* wide, int units, char* out) {
    // Both encode every character and take no replacement flags.
    if (page == CP_UTF8 || page == kGb18030Page)
        return WideCharToMultiByte(page, 0, wide, units, out, 8, nullptr, nullptr);
    BOOL replaced = FALSE;
    const int written =
        WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide, units, out, 8, nullptr, &replaced);
    return replaced ? 0 : written;
}

bool WritesAsciiAsItself(UINT page) {
    char ascii[128];
    for (int i = 0; i < 128; ++i)
        ascii[i] = static_cast<char>(i);
    wchar_t wide[128];
    if (MultiByteToWideChar(page, 0, ascii, 128, wide, 128) != 128)
        return false;
    for (int i = 0; i < 128; ++i) {
        if (wide[i] != static_cast<wchar_t>(i))
            return false;
    }
    char back[128];
    return WideCharToMultiByte(page, 0, wide, 128, back, 128, nullptr, nullptr) == 128 &&
           std::memcmp(back, ascii, sizeof ascii) == 0;
}

namespace {

// The whole of units UTF-16 units in code page, in one conversion, into at
// most room bytes at out: the bytes written, or 0 when a character has no
// place in the code page, the text does not fit (no room at all included,
// for which the system would answer the size it needs), or it ends in a
// high surrogate, which a conversion one character at a time then handles.
std::size_t FromWideWhole(UINT page, const wchar_t* wide, std::size_t units, char* out,
                          std::size_t room) {
    if (units == 0 || room == 0 || IS_HIGH_SURROGATE(wide[units - 1]))
        return 0;
    const bool replacing = page != CP_UTF8 && page != kGb18030Page;
    BOOL replaced = FALSE;
    const int written = WideCharToMultiByte(page, replacing ? WC_NO_BEST_FIT_CHARS : 0, wide,
                                            static_cast<int>(units), out, static_cast<int>(room),
                                            nullptr, replacing ? &replaced : nullptr);
    return written > 0 && !replaced ? static_cast<std::size_t>(written) : 0;
}

// Converts the units from at up to end one character at a time into out
// from written on, at most room bytes in all; a character the code page
// cannot hold becomes '?', a high surrogate that the end of the text (units)
// cuts from its pair ends the text. False when it stopped before end.
bool FromWideCharacters(UINT page, const wchar_t* wide, std::size_t& at, std::size_t end,
                        std::size_t units, char* out, std::size_t& written, std::size_t room) {
    while (at < end) {
        const bool high = IS_HIGH_SURROGATE(wide[at]);
        const bool pair = high && at + 1 < units && IS_LOW_SURROGATE(wide[at + 1]);
        if (high && at + 1 == units)
            return false;
        const int width = pair ? 2 : 1;
        char bytes[8];
        int length = FromWide(page, wide + at, width, bytes);
        if (length <= 0) {
            bytes[0] = '?';
            length = 1;
        }
        if (written + static_cast<std::size_t>(length) > room)
            return false;
        std::memcpy(out + written, bytes, static_cast<std::size_t>(length));
        written += static_cast<std::size_t>(length);
        at += static_cast<std::size_t>(width);
    }
    return true;
}

// Copies the units below 0x80 from at on, as their bytes, into out from
// written on while room lasts; four at a time where it can (two units a
// word, little-endian as every Windows machine is).
void CopyAsciiUnits(const wchar_t* wide, std::size_t& at, std::size_t units, char* out,
                    std::size_t& written, std::size_t room) {
    constexpr std::uint32_t kHighBits = 0xFF80FF80u;
    for (; at + 4 <= units && written + 4 <= room; at += 4, written += 4) {
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        std::memcpy(&first, wide + at, sizeof first);
        std::memcpy(&second, wide + at + 2, sizeof second);
        if (((first | second) & kHighBits) != 0)
            break;
        const std::uint32_t bytes = (first & 0xFFu) | ((first >> 8) & 0xFF00u) |
                                    ((second & 0xFFu) << 16) | ((second << 8) & 0xFF000000u);
        std::memcpy(out + written, &bytes, sizeof bytes);
    }
    for (; at < units && written < room && wide[at] < 0x80; ++at, ++written)
        out[written] = static_cast<char>(wide[at]);
}

// The end of the run of units from at on that are no ASCII.
std::size_t OtherRunEnd(const wchar_t* wide, std::size_t at, std::size_t units) {
    while (at < units && wide[at] >= 0x80)
        ++at;
    return at;
}

// Converts the units from at on, a run of units that are no ASCII first,
// run by run into out from written on while room lasts: each run of other
// units in one call where it can be, else one character at a time, each
// run of ASCII units copied as their bytes.
void FromWideRuns(UINT page, const wchar_t* wide, std::size_t& at, std::size_t units, char* out,
                  std::size_t& written, std::size_t room) {
    while (at < units) {
        const std::size_t end = OtherRunEnd(wide, at, units);
        const std::size_t whole =
            FromWideWhole(page, wide + at, end - at, out + written, room - written);
        if (whole != 0) {
            written += whole;
            at = end;
        } else if (!FromWideCharacters(page, wide, at, end, units, out, written, room)) {
            return;
        }
        CopyAsciiUnits(wide, at, units, out, written, room);
        if (at < units && wide[at] < 0x80)
            return;
    }
}

}  // namespace

std::size_t FromWideText(UINT page, bool asciiCopies, const wchar_t* wide, std::size_t units,
                         char* out, std::size_t room, std::size_t& used) {
    std::size_t written = 0;
    std::size_t& at = used;
    at = 0;
    if (asciiCopies) {
        CopyAsciiUnits(wide, at, units, out, written, room);
        if (at == units || wide[at] < 0x80)
            return written;
    }
    // The rest in one conversion where it can be, so that a text of words
    // with accents costs one call, not one a word.
    if (const std::size_t whole =
            FromWideWhole(page, wide + at, units - at, out + written, room - written);
        whole != 0) {
        at = units;
        return written + whole;
    }
    if (asciiCopies)
        FromWideRuns(page, wide, at, units, out, written, room);
    else
        FromWideCharacters(page, wide, at, units, units, out, written, room);
    return written;
}

}  // namespace code_pages
