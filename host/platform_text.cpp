// Through the host runtime's translation, in whichever character set it is
// set to. The texts are statements (at most 8001 bytes), diagnostics and
// data-source names; one longer than a translation's 16-bit lengths allow
// would pass in parts, which may split a character where a part ends.
#include "platform_text.h"

#include <algorithm>
#include <limits>

#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

// The most bytes of platform text one call translates: a UTF-8 result of up
// to four bytes a byte still fits the 16-bit capacity.
constexpr std::size_t kPart = (std::numeric_limits<std::uint16_t>::max() - 1) / 4;

std::string Translated(std::uint16_t direction, const std::string& text) {
    std::string result;
    std::string out(kPart * 4 + 1, '\0');
    for (std::size_t at = 0; at < text.size(); at += kPart) {
        const auto length = static_cast<std::uint16_t>(std::min(kPart, text.size() - at));
        const std::uint16_t written = HostTranslate(direction, text.data() + at, length, out.data(),
                                                    static_cast<std::uint16_t>(out.size()));
        result.append(out.data(), written);
    }
    return result;
}

}  // namespace

std::string FromPlatform(const std::string& text) {
    return Translated(NFOLIO_TRANSLATE_IN, text);
}

bool PlatformHolds(const std::string& text) {
    return FromPlatform(Translated(NFOLIO_TRANSLATE_OUT, text)) == text;
}

std::string PlatformCharsetName() {
    return NfolioPlatformCharset();
}
