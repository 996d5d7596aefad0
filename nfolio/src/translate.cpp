// Translation between host text (UTF-8) and the platform character set, a
// setting of the runtime, over iconv. Converters are opened once per
// character set and kept until the setting changes.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

constexpr const char* kHostCharset = "UTF-8";
constexpr const char* kCharsetSetting = "SQLGATE_PLATFORM_CHARSET";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

struct Converters {
    std::mutex lock;
    bool overridden = false;
    std::string overrideName;
    std::string openName;  // the platform character set the converters below were opened for
    iconv_t toPlatform = kNoConverter;
    iconv_t toHost = kNoConverter;
};

Converters& Translation() {
    static Converters converters;
    return converters;
}

std::string PlatformCharset(const Converters& converters) {
    if (converters.overridden)
        return converters.overrideName;
    const char* setting = std::getenv(kCharsetSetting);
    return setting != nullptr && *setting != '\0' ? setting : kHostCharset;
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

// The converter for direction, opened for the platform character set now in
// force. The caller holds the lock.
iconv_t ConverterFor(Converters& converters, std::uint16_t direction) {
    const std::string platform = PlatformCharset(converters);
    if (platform != converters.openName || converters.toPlatform == kNoConverter) {
        CloseConverters(converters);
        converters.toPlatform = OpenConverter(platform.c_str(), kHostCharset);
        converters.toHost = OpenConverter(kHostCharset, platform.c_str());
        converters.openName = platform;
    }
    return direction == NFOLIO_TRANSLATE_OUT ? converters.toPlatform : converters.toHost;
}

// Bytes of the UTF-8 character at text to pass over when it cannot be
// converted: the whole character when its sequence is well formed, else 1.
std::size_t Utf8SkipLength(const char* text, std::size_t available) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 1;
    if (length > available)
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

// Converts the text through converter into at most room bytes at out; a
// character that cannot be converted becomes '?'. Answers the bytes written.
std::size_t Convert(iconv_t converter, bool fromHost, std::string& text, char* out,
                    std::size_t room) {
    char* in = text.data();
    std::size_t inLeft = text.size();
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
    // A copy, since the translation may be written over its own source.
    std::string text(source, sourceLength);
    Converters& converters = Translation();
    std::lock_guard guard(converters.lock);
    const std::size_t written =
        Convert(ConverterFor(converters, direction), direction == NFOLIO_TRANSLATE_OUT, text,
                destination, capacity - 1u);
    destination[written] = '\0';
    return static_cast<std::uint16_t>(written);
}

void NF_CALL NfolioSetPlatformCharset(const char* name) {
    Converters& converters = Translation();
    std::lock_guard guard(converters.lock);
    converters.overridden = name != nullptr;
    converters.overrideName = name != nullptr ? name : "";
}

}  // extern "C"
