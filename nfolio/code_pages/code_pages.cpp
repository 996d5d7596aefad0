// Character-set names to Windows code pages, and one character from UTF-16
// into a code page through the system's conversion.
#include "code_pages.h"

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

namespace {

// The whole of units UTF-16 units in code page, in one conversion, into at
// most room bytes at out: the bytes written, or 0 when a character has no
// place in the code page, the text does not fit, or it ends in a high
// surrogate, which a conversion one character at a time then handles.
std::size_t FromWideWhole(UINT page, const wchar_t* wide, std::size_t units, char* out,
                          std::size_t room) {
    if (units == 0 || IS_HIGH_SURROGATE(wide[units - 1]))
        return 0;
    const bool replacing = page != CP_UTF8 && page != kGb18030Page;
    BOOL replaced = FALSE;
    const int written = WideCharToMultiByte(page, replacing ? WC_NO_BEST_FIT_CHARS : 0, wide,
                                            static_cast<int>(units), out, static_cast<int>(room),
                                            nullptr, replacing ? &replaced : nullptr);
    return written > 0 && !replaced ? static_cast<std::size_t>(written) : 0;
}

}  // namespace

std::size_t FromWideText(UINT page, const wchar_t* wide, std::size_t units, char* out,
                         std::size_t room, std::size_t& used) {
    if (const std::size_t whole = FromWideWhole(page, wide, units, out, room); whole != 0) {
        used = units;
        return whole;
    }
    std::size_t written = 0;
    std::size_t& at = used;
    for (at = 0; at < units;) {
        const bool high = IS_HIGH_SURROGATE(wide[at]);
        const bool pair = high && at + 1 < units && IS_LOW_SURROGATE(wide[at + 1]);
        if (high && at + 1 == units)
            break;
        const int width = pair ? 2 : 1;
        char bytes[8];
        int length = FromWide(page, wide + at, width, bytes);
        if (length <= 0) {
            bytes[0] = '?';
            length = 1;
        }
        if (written + static_cast<std::size_t>(length) > room)
            break;
        std::memcpy(out + written, bytes, static_cast<std::size_t>(length));
        written += static_cast<std::size_t>(length);
        at += static_cast<std::size_t>(width);
    }
    return written;
}

}  // namespace code_pages
