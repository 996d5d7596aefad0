// Windows code pages of the platform character set, and the conversion of
// UTF-16 into a code page, a character or a text. A static library that the
// host runtime translates with and that the data-access library links too,
// so that both read the setting the same way and write every character
// alike, replacements included (Windows builds only).
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace code_pages {

// GB18030's code page: it encodes every character, some in four bytes.
inline constexpr UINT kGb18030Page = 54936;

// The code page of a character-set name (UTF-8, ASCII, GB18030, GBK, BIG5,
// SHIFT_JIS, EUC-JP, EUC-KR, KOI8-R/U, LATIN1, MACINTOSH, windows-N, CPN,
// IBMN, ISO-8859-N, in any case); UTF-8 for a name the system has no code
// page for.
UINT CodePageOf(const std::string& name);

// The platform code page the process setting SQLGATE_PLATFORM_CHARSET
// names, the ANSI code page when it is unset or empty.
UINT ProcessCodePage();

// The character of units UTF-16 units (1, or 2 for a surrogate pair) in code
// page, into out (room for 8 bytes); answers its bytes, 0 when the code page
// has no such character.
int FromWide(UINT page, const wchar_t* wide, int units, char* out);

// True when code page reads and writes each of the 128 ASCII characters as
// its own byte, so that ASCII text is the same in it as in UTF-8 and UTF-16
// units below 0x80 are its bytes.
bool WritesAsciiAsItself(UINT page);

// Writes units UTF-16 units in code page into at most room bytes at out,
// whole characters only; a character the code page cannot hold becomes '?',
// and a high surrogate that the end of the units cuts from its pair ends the
// text. When asciiCopies (WritesAsciiAsItself of page), units below 0x80
// are copied as their bytes. What follows the first ASCII units so copied
// (the whole text without asciiCopies) converts in one call when every
// character has its place and it fits; else, with asciiCopies, run by run,
// each run of other units in one call where it can be. Answers the bytes
// written (no terminator); used receives the units they came from.
std::size_t FromWideText(UINT page, bool asciiCopies, const wchar_t* wide, std::size_t units,
                         char* out, std::size_t room, std::size_t& used);

}  // namespace code_pages
