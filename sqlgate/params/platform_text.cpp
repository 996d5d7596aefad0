// Translation of a statement or a connection text into the platform
// character set through a scratch area wide enough to tell a translation
// that fits from one that the host cut short, and its translation back,
// which tells a text the platform character set holds from one it could only
// write with stand-ins.
#include "platform_text.h"

#include <algorithm>
#include <cstring>

#include "../core/request_context.h"
#include "../core/secrets.h"
#include "../platform/host_services.h"

namespace {

// More than the bytes of any one character in any platform character set:
// a translation that stops with this much room left was not cut.
constexpr std::uint32_t CHARACTER_MARGIN = 16;
constexpr std::uint32_t SCRATCH_SIZE = COMMAND_TEXT_SIZE + CHARACTER_MARGIN;

bool IsNonAscii(char byte) {
    return (static_cast<unsigned char>(byte) & 0x80) != 0;
}

// Bytes of the character at text that begins with a non-ASCII byte: that
// byte and the UTF-8 continuation bytes after it, at most four in all.
std::uint16_t NonAsciiCharacterLength(const char* text) {
    constexpr std::uint16_t UTF8_LONGEST = 4;
    std::uint16_t length = 1;
    while (length < UTF8_LONGEST && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

// Whether platform, translated back, is text again: a character the
// platform character set lacks came out as a stand-in, which reads back as
// another character.
bool ReadsBackAs(const char* platform, std::uint16_t length, const char* text) {
    char back[SCRATCH_SIZE];
    const std::uint16_t written = HostTranslate(TRANSLATE_IN, platform, length, back, SCRATCH_SIZE);
    const bool same = written < SCRATCH_SIZE - 1 && std::strcmp(back, text) == 0;
    WipeSecret(back, written + 1u);
    return same;
}

}  // namespace

DriverStatus TranslateToPlatform(char* buffer, std::uint32_t size, DriverStatus tooLong) {
    char scratch[SCRATCH_SIZE];
    if (size == 0 || size > COMMAND_TEXT_SIZE)
        return tooLong;
    // The empty text is written as itself in every character set; connection
    // texts often are (no options, no user ID or password).
    if (buffer[0] == '\0')
        return STATUS_OK;
    const std::uint16_t written =
        HostTranslate(TRANSLATE_OUT, buffer, HostTextLength(buffer), scratch,
                      static_cast<std::uint16_t>(size + CHARACTER_MARGIN));
    DriverStatus status = written < size ? STATUS_OK : tooLong;
    if (status == STATUS_OK && !ReadsBackAs(scratch, written, buffer))
        status = STATUS_INVALID_PARAMETER;
    if (status == STATUS_OK)
        HostMemCopy(buffer, scratch, written + 1u);
    // Connection texts hold passwords: the scratch copy is wiped.
    WipeSecret(scratch, written + 1u);
    return status;
}

bool PlatformTextHolds(const char* text, std::uint32_t length, char byte) {
    char scratch[SCRATCH_SIZE];
    const auto source = static_cast<std::uint16_t>(std::min<std::uint32_t>(length, UINT16_MAX));
    const std::uint16_t written =
        HostTranslate(TRANSLATE_OUT, text, source, scratch, sizeof scratch);
    return std::memchr(scratch, byte, written) != nullptr;
}

bool NonAsciiStaysNonAscii(const char* text) {
    for (const char* at = text; *at != '\0';) {
        if (!IsNonAscii(*at)) {
            ++at;
            continue;
        }
        const std::uint16_t length = NonAsciiCharacterLength(at);
        char written[CHARACTER_MARGIN];
        if (HostTranslate(TRANSLATE_OUT, at, length, written, sizeof written) > 0 &&
            !IsNonAscii(written[0]))
            return false;
        at += length;
    }
    return true;
}
