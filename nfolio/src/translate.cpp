// Translation between host text (UTF-8) and the platform character set, a
// setting of the runtime: over iconv, or on Windows over the system's code
// page conversions. The setting is read once and again only when it is
// changed; native converters are opened once per character set.
#if defined(_WIN32)
#include <windows.h>

#include "code_pages.h"
#else
#include <iconv.h>
#include <strings.h>

#include <cerrno>
#endif

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

constexpr const char* kHostCharset = "UTF-8";

// Bytes of the UTF-8 sequence that lead begins, 1 when it begins none.
std::size_t Utf8LeadLength(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    return byte >= 0xF0 && byte <= 0xF4   ? 4
           : byte >= 0xE0 && byte <= 0xEF ? 3
           : byte >= 0xC2 && byte <= 0xDF ? 2
                                          : 1;
}

bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Bytes of the UTF-8 character at text to pass over when it cannot be
// converted: the whole character when its sequence is well formed, else 1.
std::size_t Utf8SkipLength(const char* text, std::size_t available) {
    const std::size_t length = Utf8LeadLength(text[0]);
    if (length > available)
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(text[i]))
            return 1;
    }
    return length;
}

// Copies the ASCII run at the start of text, at most limit bytes, to out and
// answers its length: two words at a time while both are ASCII, then a word,
// then byte by byte. out may be text itself or lie before it, since every
// word is read before the bytes written over it could be.
std::size_t CopyAsciiRun(const char* text, std::size_t limit, char* out) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::uint64_t words[2];
    std::size_t run = 0;
    for (; run + sizeof words <= limit; run += sizeof words) {
        std::memcpy(words, text + run, sizeof words);
        if (((words[0] | words[1]) & kHighBits) != 0)
            break;
        std::memcpy(out + run, words, sizeof words);
    }
    if (run + sizeof words[0] <= limit) {
        std::memcpy(words, text + run, sizeof words[0]);
        if ((words[0] & kHighBits) == 0) {
            std::memcpy(out + run, words, sizeof words[0]);
            run += sizeof words[0];
        }
    }
    for (; run < limit && static_cast<unsigned char>(text[run]) < 0x80; ++run)
        out[run] = text[run];
    return run;
}

// Overwrites size bytes in a way the compiler keeps. Scratch copies of a
// text being translated go through it before their memory goes back, since
// user IDs and passwords are such texts.
void WipeBytes(void* bytes, std::size_t size) {
    std::memset(bytes, 0, size);
    // The zeros count as read, so the compiler cannot drop the memset as a
    // store to memory that dies.
    __asm__ __volatile__("" : : "r"(bytes) : "memory");
}

// A copy of a text that is translated over itself, wiped when it goes.
class ScratchCopy {
  public:
    ScratchCopy(const char* text, std::size_t length) : text_(text, length) {}
    ScratchCopy(const ScratchCopy&) = delete;
    ScratchCopy& operator=(const ScratchCopy&) = delete;
    ~ScratchCopy() { WipeBytes(text_.data(), text_.size()); }

    const char* data() const { return text_.data(); }
    std::size_t size() const { return text_.size(); }

  private:
    std::string text_;
};

// True when translating into capacity bytes at destination would write over
// the source text before reading it.
bool Overlaps(const char* source, std::size_t length, const char* destination,
              std::size_t capacity) {
    const auto from = reinterpret_cast<std::uintptr_t>(source);
    const auto to = reinterpret_cast<std::uintptr_t>(destination);
    return to < from + length && from < to + capacity;
}

#if defined(_WIN32)
// The platform code page in force and whether it writes every ASCII
// character as that one byte, packed into one word that the translations
// read without a lock; 0 until the setting is read.
constexpr std::uint32_t kPageBits = 0xFFFF;
constexpr std::uint32_t kAsciiCopiesBit = 0x10000;

struct Setting {
    std::mutex lock;
    bool overridden = false;
    std::string overrideName;
    std::atomic<std::uint32_t> state{0};
};

Setting& Translation() {
    static Setting setting;
    return setting;
}

// The setting's state word: the override, else the process setting, else the
// ANSI code page, read once.
std::uint32_t PlatformState() {
    Setting& setting = Translation();
    std::uint32_t state = setting.state.load(std::memory_order_acquire);
    if (state != 0)
        return state;
    std::lock_guard guard(setting.lock);
    const UINT page = setting.overridden ? code_pages::CodePageOf(setting.overrideName)
                                         : code_pages::ProcessCodePage();
    state = (page & kPageBits) | (code_pages::WritesAsciiAsItself(page) ? kAsciiCopiesBit : 0);
    setting.state.store(state, std::memory_order_release);
    return state;
}

using code_pages::kGb18030Page;

// True when text begins a four-byte GB18030 sequence: a lead byte, then a
// digit byte.
bool IsGb18030FourByteStart(const char* text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const auto second = static_cast<unsigned char>(text[1]);
    return lead >= 0x81 && lead <= 0xFE && second >= 0x30 && second <= 0x39;
}

// Bytes of the character at text in code page; a sequence cut by the end of
// the text counts as one character.
std::size_t CharacterLength(UINT page, const char* text, std::size_t available) {
    if (page == kGb18030Page && available >= 4 && IsGb18030FourByteStart(text))
        return 4;
    if (page != CP_UTF8)
        return available >= 2 && IsDBCSLeadByteEx(page, static_cast<BYTE>(text[0])) ? 2 : 1;
    if (Utf8LeadLength(text[0]) > available) {
        std::size_t continued = 1;
        while (continued < available && IsContinuation(text[continued]))
            ++continued;
        if (continued == available)
            return available;
    }
    return Utf8SkipLength(text, available);
}

// True when a byte of a Windows code page came out as a C1 control: the
// system's stand-in for the bytes such a code page leaves undefined. The
// ISO-8859 pages are the ones that define them.
bool IsUndefinedByte(UINT page, const char* text, wchar_t wide) {
    const bool isoPage = page >= 28591 && page <= 28599;
    return !isoPage && page != CP_UTF8 && static_cast<unsigned char>(text[0]) >= 0x80 &&
           wide >= 0x80 && wide <= 0x9F;
}

// One character from code page from to code page to, into out (room for 8
// bytes); answers its bytes, 0 when it is no character of from or to has no
// such character.
int ConvertCharacter(UINT from, UINT to, const char* text, std::size_t length, char* out) {
    wchar_t wide[2];
    const int units =
        MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), wide, 2);
    int written = 0;
    if (units > 0 && !(units == 1 && IsUndefinedByte(from, text, wide[0])))
        written = code_pages::FromWide(to, wide, units, out);
    WipeBytes(wide, sizeof wide);
    return written;
}

// Bytes of platform text at text to pass over as one '?' when they are no
// character of code page, as iconv reads them: a sequence that the end cuts
// short as a whole, anything else one byte at a time.
std::size_t InvalidPlatformLength(UINT page, const char* text, std::size_t length,
                                  std::size_t available) {
    const bool cutShort =
        page == CP_UTF8 && length == available && length > 1 && Utf8LeadLength(text[0]) > available;
    return cutShort ? length : 1;
}

// Converts text from code page from to code page to, one character at a
// time, into at most room bytes at out; a character that cannot be converted
// becomes '?' (fromHost: from is the host's UTF-8, else the platform's code
// page). at receives the bytes of text converted; answers the bytes written.
std::size_t ConvertCharacters(UINT from, UINT to, bool fromHost, const char* text,
                              std::size_t textLength, char* out, std::size_t room,
                              std::size_t& at) {
    std::size_t written = 0;
    char converted[8];
    for (at = 0; at < textLength;) {
        const std::size_t available = textLength - at;
        std::size_t length = CharacterLength(from, text + at, available);
        int bytes = ConvertCharacter(from, to, text + at, length, converted);
        if (bytes <= 0) {
            converted[0] = '?';
            bytes = 1;
            if (!fromHost)
                length = InvalidPlatformLength(from, text + at, length, available);
        }
        if (written + static_cast<std::size_t>(bytes) > room)
            break;
        std::memcpy(out + written, converted, static_cast<std::size_t>(bytes));
        written += static_cast<std::size_t>(bytes);
        at += length;
    }
    WipeBytes(converted, sizeof converted);
    return written;
}

// Most bytes of a run that is converted in one piece.
constexpr std::size_t kRunBytes = 256;

// Bytes from the start of text, at most kRunBytes and whole characters of
// code page, up to the first ASCII character.
std::size_t NonAsciiRun(UINT page, const char* text, std::size_t length) {
    std::size_t run = 0;
    while (run < length && static_cast<unsigned char>(text[run]) >= 0x80) {
        const std::size_t character = CharacterLength(page, text + run, length - run);
        if (run + character > kRunBytes)
            break;
        run += character;
    }
    return run != 0 ? run : CharacterLength(page, text, length);
}

// True when a conversion of text into wide came out with a stand-in for an
// undefined byte (see IsUndefinedByte).
bool HoldsUndefinedByte(UINT page, const wchar_t* wide, int units) {
    const bool isoPage = page >= 28591 && page <= 28599;
    if (isoPage || page == CP_UTF8)
        return false;
    for (int i = 0; i < units; ++i) {
        if (wide[i] >= 0x80 && wide[i] <= 0x9F)
            return true;
    }
    return false;
}

// Converts a run of whole characters from code page from to code page to in
// one piece into at most room bytes at out: its bytes, or -1 when one of its
// characters cannot be converted or the run does not fit, which a
// conversion one character at a time then handles.
int ConvertRun(UINT from, UINT to, const char* text, std::size_t length, char* out,
               std::size_t room) {
    wchar_t wide[kRunBytes];
    const int units =
        MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), wide,
                            static_cast<int>(kRunBytes));
    int written = -1;
    if (units > 0 && !HoldsUndefinedByte(from, wide, units)) {
        const bool replacing = to != CP_UTF8 && to != code_pages::kGb18030Page;
        BOOL replaced = FALSE;
        const int bytes =
            WideCharToMultiByte(to, replacing ? WC_NO_BEST_FIT_CHARS : 0, wide, units, out,
                                static_cast<int>(room), nullptr, replacing ? &replaced : nullptr);
        written = bytes > 0 && !replaced ? bytes : -1;
    }
    WipeBytes(wide, sizeof wide);
    return written;
}

// Converts text from code page from to code page to into at most room bytes
// at out: ASCII runs copied as they are when both code pages write ASCII as
// itself, other runs converted whole where they can be, else one character
// at a time; a character that cannot be converted becomes '?' (fromHost:
// from is the host's UTF-8, else the platform's code page). Answers the
// bytes written.
std::size_t Convert(UINT from, UINT to, bool fromHost, bool asciiCopies, const char* text,
                    std::size_t textLength, char* out, std::size_t room) {
    std::size_t written = 0;
    for (std::size_t at = 0; at < textLength && written < room;) {
        const std::size_t left = textLength - at;
        const std::size_t ascii =
            asciiCopies ? CopyAsciiRun(text + at, left < room - written ? left : room - written,
                                       out + written)
                        : 0;
        if (ascii != 0) {
            written += ascii;
            at += ascii;
            continue;
        }
        const std::size_t run = asciiCopies ? NonAsciiRun(from, text + at, left) : left;
        const int bytes = ConvertRun(from, to, text + at, run, out + written, room - written);
        if (bytes > 0) {
            written += static_cast<std::size_t>(bytes);
            at += run;
            continue;
        }
        std::size_t converted = 0;
        written += ConvertCharacters(from, to, fromHost, text + at, run, out + written,
                                     room - written, converted);
        if (converted < run)
            break;
        at += run;
    }
    return written;
}

// Translates length bytes of text in direction into at most room bytes at
// out, which must not overlap the text.
std::size_t TranslateText(std::uint16_t direction, const char* text, std::size_t length, char* out,
                          std::size_t room) {
    const std::uint32_t state = PlatformState();
    const UINT platform = state & kPageBits;
    const bool asciiCopies = (state & kAsciiCopiesBit) != 0;
    return direction == NFOLIO_TRANSLATE_OUT
               ? Convert(CP_UTF8, platform, true, asciiCopies, text, length, out, room)
               : Convert(platform, CP_UTF8, false, asciiCopies, text, length, out, room);
}

// The name of the platform code page in force, as the setting names one.
std::string PlatformCharsetName() {
    const UINT page = PlatformState() & kPageBits;
    if (page == CP_UTF8)
        return "UTF-8";
    if (page >= 1250 && page <= 1258)
        return "windows-" + std::to_string(page);
    return "CP" + std::to_string(page);
}

void SetPlatformCharset(const char* name) {
    Setting& setting = Translation();
    std::lock_guard guard(setting.lock);
    setting.overridden = name != nullptr;
    setting.overrideName = name != nullptr ? name : "";
    setting.state.store(0, std::memory_order_release);
}
#else
constexpr const char* kCharsetSetting = "SQLGATE_PLATFORM_CHARSET";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// What the platform character set is, as far as the fast path cares.
enum class PlatformKind : int { Unread, Utf8, Other };

struct Converters {
    std::mutex lock;
    bool overridden = false;
    std::string overrideName;
    std::string platform;  // the platform character set in force, once read
    std::string openName;  // the platform character set the converters below were opened for
    iconv_t toPlatform = kNoConverter;
    iconv_t toHost = kNoConverter;
    bool asciiCopies = false;  // the converters write every ASCII character as itself
};

Converters& Translation() {
    static Converters converters;
    return converters;
}

// The kind of the platform character set in force, beside the converters so
// that a translation reads it without their lock or their guarded start-up.
constinit std::atomic<PlatformKind> platformKind{PlatformKind::Unread};

bool IsUtf8Name(const std::string& name) {
    return strcasecmp(name.c_str(), "UTF-8") == 0 || strcasecmp(name.c_str(), "UTF8") == 0;
}

// The platform character set in force: the override, else the process
// setting, else UTF-8, read once. The caller holds the lock.
const std::string& PlatformCharset(Converters& converters) {
    if (platformKind.load(std::memory_order_relaxed) != PlatformKind::Unread)
        return converters.platform;
    const char* setting = std::getenv(kCharsetSetting);
    converters.platform = converters.overridden                    ? converters.overrideName
                          : setting != nullptr && *setting != '\0' ? setting
                                                                   : kHostCharset;
    platformKind.store(IsUtf8Name(converters.platform) ? PlatformKind::Utf8 : PlatformKind::Other,
                       std::memory_order_release);
    return converters.platform;
}

// Opens a converter, falling back to UTF-8 on a side iconv does not know.
iconv_t OpenConverter(const char* to, const char* from) {
    iconv_t converter = iconv_open(to, from);
    return converter != kNoConverter ? converter : iconv_open(kHostCharset, kHostCharset);
}

void CloseConverters(Converters& converters) {
    if (converters.toPlatform != kNoConverter)
        iconv_close(converters.toPlatform);
    if (converters.toHost != kNoConverter)
        iconv_close(converters.toHost);
    converters.toPlatform = converters.toHost = kNoConverter;
}

// True when the converters write each of the 128 ASCII characters as its own
// byte both ways, so that ASCII text is the same in the platform character
// set as in UTF-8.
bool WritesAsciiAsItself(const Converters& converters) {
    char ascii[128];
    for (int i = 0; i < 128; ++i)
        ascii[i] = static_cast<char>(i);
    for (iconv_t converter : {converters.toPlatform, converters.toHost}) {
        char converted[128 * 4];
        char* in = ascii;
        std::size_t inLeft = sizeof ascii;
        char* out = converted;
        std::size_t outLeft = sizeof converted;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
            iconv(converter, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1) ||
            out - converted != static_cast<std::ptrdiff_t>(sizeof ascii) ||
            std::memcmp(converted, ascii, sizeof ascii) != 0)
            return false;
    }
    return true;
}

// The converter for direction, opened for the platform character set now in
// force. The caller holds the lock.
iconv_t ConverterFor(Converters& converters, std::uint16_t direction) {
    const std::string& platform = PlatformCharset(converters);
    if (platform != converters.openName || converters.toPlatform == kNoConverter) {
        CloseConverters(converters);
        converters.toPlatform = OpenConverter(platform.c_str(), kHostCharset);
        converters.toHost = OpenConverter(kHostCharset, platform.c_str());
        converters.openName = platform;
        converters.asciiCopies = WritesAsciiAsItself(converters);
    }
    return direction == NFOLIO_TRANSLATE_OUT ? converters.toPlatform : converters.toHost;
}

// Converts length bytes of text through converter into at most room bytes at
// out; a character that cannot be converted becomes '?'. Answers the bytes
// written.
std::size_t Convert(iconv_t converter, bool fromHost, const char* text, std::size_t length,
                    char* out, std::size_t room) {
    // iconv reads its input through a pointer to non-const but never writes it.
    char* in = const_cast<char*>(text);
    std::size_t inLeft = length;
    char* const start = out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0 &&
           iconv(converter, &in, &inLeft, &out, &room) == static_cast<std::size_t>(-1)) {
        if (errno == E2BIG || room == 0)
            break;
        const std::size_t skip = errno == EINVAL ? inLeft
                                 : fromHost      ? Utf8SkipLength(in, inLeft)
                                                 : 1;
        *out++ = '?';
        --room;
        in += skip;
        inLeft -= skip;
    }
    iconv(converter, nullptr, nullptr, &out, &room);
    return static_cast<std::size_t>(out - start);
}

// Reads the setting under the lock and answers the kind it gives.
[[gnu::noinline]] PlatformKind ReadPlatformKind() {
    Converters& converters = Translation();
    std::lock_guard guard(converters.lock);
    PlatformCharset(converters);
    return platformKind.load(std::memory_order_relaxed);
}

// True when the platform character set now in force is UTF-8 itself; takes
// the lock only while the setting is still unread.
bool PlatformIsUtf8() {
    const PlatformKind kind = platformKind.load(std::memory_order_acquire);
    return (kind != PlatformKind::Unread ? kind : ReadPlatformKind()) == PlatformKind::Utf8;
}

// Bytes of the well-formed UTF-8 character at text, 0 when none begins there
// within available bytes.
std::size_t WellFormedUtf8Length(const char* text, std::size_t available) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return 1;
    const std::size_t length = Utf8LeadLength(text[0]);
    if (length == 1 || length > available)
        return 0;
    // The second byte's range also rules out overlong forms and surrogates.
    const auto second = static_cast<unsigned char>(text[1]);
    const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(text[i]))
            return 0;
    }
    return length;
}

// True when text holds only the start of a character the end cut short.
bool CutShortAtEnd(const char* text, std::size_t available) {
    if (Utf8LeadLength(text[0]) <= available)
        return false;
    for (std::size_t i = 1; i < available; ++i) {
        if (!IsContinuation(text[i]))
            return false;
    }
    return true;
}

// Translation between UTF-8 and UTF-8: whole characters are copied, as
// iconv would, without a converter or a copy of the text, ASCII runs in one
// move. out may be text itself, since the output never runs ahead of the
// input.
[[gnu::noinline]] std::size_t CopyUtf8(bool fromHost, const char* text, std::size_t length,
                                       char* out, std::size_t room) {
    std::size_t at = 0;
    std::size_t written = 0;
    while (at < length) {
        const std::size_t run =
            CopyAsciiRun(text + at, length - at < room ? length - at : room, out + written);
        if (run != 0) {
            written += run;
            room -= run;
            at += run;
            continue;
        }
        const std::size_t whole = WellFormedUtf8Length(text + at, length - at);
        if (whole == 0) {
            if (room == 0)
                break;
            out[written++] = '?';
            --room;
            const std::size_t left = length - at;
            at += CutShortAtEnd(text + at, left) ? left
                  : fromHost                     ? Utf8SkipLength(text + at, left)
                                                 : 1;
            continue;
        }
        if (whole > room)
            break;
        std::memmove(out + written, text + at, whole);
        written += whole;
        room -= whole;
        at += whole;
    }
    return written;
}

// Translates length bytes of text in direction into at most room bytes at
// out, which must not overlap the text; the ASCII run it begins with is
// copied as it is when the platform character set writes ASCII as itself.
std::size_t TranslateText(std::uint16_t direction, const char* text, std::size_t length, char* out,
                          std::size_t room) {
    Converters& converters = Translation();
    std::lock_guard guard(converters.lock);
    const iconv_t converter = ConverterFor(converters, direction);
    const std::size_t ascii =
        converters.asciiCopies ? CopyAsciiRun(text, length < room ? length : room, out) : 0;
    if (ascii == length)
        return ascii;
    return ascii + Convert(converter, direction == NFOLIO_TRANSLATE_OUT, text + ascii,
                           length - ascii, out + ascii, room - ascii);
}

std::string PlatformCharsetName() {
    Converters& converters = Translation();
    std::lock_guard guard(converters.lock);
    return PlatformCharset(converters);
}

void SetPlatformCharset(const char* name) {
    Converters& converters = Translation();
    std::lock_guard guard(converters.lock);
    converters.overridden = name != nullptr;
    converters.overrideName = name != nullptr ? name : "";
    platformKind.store(PlatformKind::Unread, std::memory_order_release);
}
#endif

// Translates into capacity bytes at destination through the platform
// character set's converters, on a scratch copy of a source that the output
// would run over. Out of line, as is the character by character copy, so
// that the copy of a plain text into room is a short path of its own.
[[gnu::noinline]] std::uint16_t TranslateThroughConverters(std::uint16_t direction,
                                                           const char* source,
                                                           std::uint16_t sourceLength,
                                                           char* destination,
                                                           std::uint16_t capacity) {
    std::size_t written = 0;
    if (Overlaps(source, sourceLength, destination, capacity)) {
        const ScratchCopy text(source, sourceLength);
        written = TranslateText(direction, text.data(), text.size(), destination, capacity - 1u);
    } else {
        written = TranslateText(direction, source, sourceLength, destination, capacity - 1u);
    }
    destination[written] = '\0';
    return static_cast<std::uint16_t>(written);
}

}  // namespace

extern "C" {

std::uint16_t NF_CALL HostTranslate(std::uint16_t direction, const char* source,
                                    std::uint16_t sourceLength, char* destination,
                                    std::uint16_t capacity) {
    if (destination == nullptr || capacity == 0)
        return 0;
    if (source == nullptr || sourceLength == 0) {
        *destination = '\0';
        return 0;
    }
#if !defined(_WIN32)
    const bool copiesForward = destination <= source || destination >= source + sourceLength;
    if (copiesForward && PlatformIsUtf8()) {
        // The ASCII run a text begins with, most often the whole text, before
        // the character by character copy of the rest.
        const std::size_t room = capacity - 1u;
        std::size_t written =
            CopyAsciiRun(source, sourceLength < room ? sourceLength : room, destination);
        if (written < sourceLength)
            written += CopyUtf8(direction == NFOLIO_TRANSLATE_OUT, source + written,
                                sourceLength - written, destination + written, room - written);
        destination[written] = '\0';
        return static_cast<std::uint16_t>(written);
    }
#endif
    return TranslateThroughConverters(direction, source, sourceLength, destination, capacity);
}

void NF_CALL NfolioSetPlatformCharset(const char* name) {
    SetPlatformCharset(name);
}

const char* NF_CALL NfolioPlatformCharset() {
    static thread_local std::string name;
    name = PlatformCharsetName();
    return name.c_str();
}

}  // extern "C"
