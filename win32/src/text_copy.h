// Copying a UTF-8 text into a caller's fixed buffer, as the Windows text
// functions do: cut to fit, never inside a character, always terminated.
#pragma once

#include <cstddef>

namespace win32_layer {

// Copies at most capacity - 1 bytes of text (length bytes long) into buffer
// and terminates it; a cut falls before a character, not inside one. Answers
// the bytes copied; with capacity 0 or below nothing is written.
int CopyTextToBuffer(const char* text, std::size_t length, char* buffer, int capacity);

}  // namespace win32_layer
