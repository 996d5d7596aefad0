// Translation of a statement or a connection text into the platform
// character set through a scratch area wide enough to tell a translation
// that fits from one that the host cut short.
#include "platform_text.h"

#include "../core/request_context.h"
#include "../core/secrets.h"
#include "../platform/host_services.h"

namespace {

// More than the bytes of any one character in any platform character set:
// a translation that stops with this much room left was not cut.
constexpr std::uint32_t CHARACTER_MARGIN = 16;

}  // namespace

bool TranslateToPlatform(char* buffer, std::uint32_t size) {
    char scratch[COMMAND_TEXT_SIZE + CHARACTER_MARGIN];
    if (size == 0 || size > COMMAND_TEXT_SIZE)
        return false;
    const std::uint16_t written =
        HostTranslate(TRANSLATE_OUT, buffer, HostTextLength(buffer), scratch,
                      static_cast<std::uint16_t>(size + CHARACTER_MARGIN));
    // Connection texts hold passwords: the scratch copy is wiped.
    const bool fits = written < size;
    if (fits)
        HostMemCopy(buffer, scratch, written + 1u);
    WipeSecret(scratch, written + 1u);
    return fits;
}
