// The last step before a statement or a connection text reaches the
// data-access library: its translation into the platform character set,
// which is never sent cut.
#pragma once

#include <cstdint>

// Translates the zero-terminated host text in buffer (size bytes, at most
// COMMAND_TEXT_SIZE) into the platform character set in place. Answers
// false, leaving buffer as it was, when the translation and its terminator
// would not fit in size bytes. No copy of the text is left behind.
bool TranslateToPlatform(char* buffer, std::uint32_t size);
