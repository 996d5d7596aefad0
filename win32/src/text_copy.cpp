// The text-to-buffer copy shared by string loading and WM_GETTEXT.

#include "text_copy.h"

#include <cstring>

namespace win32_layer {

// Cuts by bytes first, then moves the cut back to the start of a character.
int CopyTextToBuffer(const char* text, std::size_t length, char* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0)
        return 0;
    std::size_t copied = length;
    if (copied > static_cast<std::size_t>(capacity - 1)) {
        copied = static_cast<std::size_t>(capacity - 1);
        const auto isContinuation = [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
        };
        // The first byte left out decides: for bytes 61 C3 A9 and capacity 3, copied goes from 2
        // to 1, dropping C3 too.
        while (copied > 0 && isContinuation(text[copied]))
            --copied;
    }
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}

}  // namespace win32_layer
