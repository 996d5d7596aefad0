// The last step before a statement or a connection text reaches the
// data-access library: its translation into the platform character set,
// which is never sent cut, nor with stand-ins for characters the platform
// character set lacks.
#pragma once

#include <cstdint>

#include "../core/status.h"

// Translates the zero-terminated host text in buffer (size bytes, at most
// COMMAND_TEXT_SIZE) into the platform character set in place. Answers
// tooLong when the translation and its terminator would not fit in size
// bytes, and 122 when the platform character set cannot hold a character of
// the text (it would arrive as a stand-in, such as '?'); buffer is left as it
// was then. No copy of the text is left behind.
DriverStatus TranslateToPlatform(char* buffer, std::uint32_t size, DriverStatus tooLong);

// True when the host text (length bytes) holds byte once translated into
// the platform character set, where a double-byte character can end in the
// byte of an ASCII character it does not hold (Shift_JIS writes U+30BD as
// 0x83 0x5C, a backslash last). Only what fits a statement is translated: a
// text whose translation is longer is never sent.
bool PlatformTextHolds(const char* text, std::uint32_t length, char byte);

// True when every non-ASCII character of the zero-terminated host text is
// written in the platform character set as bytes that begin with a
// non-ASCII byte. One written as an ASCII byte reads as that ASCII character
// on the data source (the British variant of ISO 646 writes U+00A3 as '#',
// Shift_JIS writes U+203E as '~'); a lead byte and its trail bytes read as
// one character on a data source that reads the same set.
bool NonAsciiStaysNonAscii(const char* text);
