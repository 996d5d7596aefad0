// Texts the command writes as lines for a person to read: every control
// character is written as a C-style escape, so that no value or message can
// steer the terminal (clear it, retitle it, move the cursor) or break its
// line, and an escaped text reads back to the exact bytes.
#pragma once

#include <string>
#include <string_view>

// text with a backslash written \\, a tab, line feed and carriage return
// \t, \n and \r, and every other control character \xhh for each of its
// bytes: C0 and DEL, and C1 (U+0080 to U+009F, two bytes in UTF-8). Every
// other byte is kept as it is.
std::string EscapedText(std::string_view text);

// As EscapedText, but each line feed is kept and followed by indent, so
// that a text of several lines goes on in indented lines of its own.
std::string EscapedLines(std::string_view text, std::string_view indent);
