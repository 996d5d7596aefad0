// The check that keeps table, column and key-column names from carrying SQL
// of their own: only identifiers, plain, qualified or quoted, pass.
#include "identifiers.h"

namespace {

constexpr char PART_SEPARATOR = '.';

bool IsPlainCharacter(unsigned char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '_' || character == '$' ||
           character == '#' || character == '@' || character >= 0x80;
}

// The closing character of a quoted part that opens with opener, or 0 when
// opener opens no quoted part.
char QuoteCloser(char opener) {
    switch (opener) {
        case '"':
            return '"';
        case '[':
            return ']';
        case '`':
            return '`';
        default:
            return 0;
    }
}

// True when at begins what a part in brackets or backticks may not hold: a
// statement separator, a quote character or a comment opener. A data source
// that does not know that quoting reads the part as bare SQL.
bool BreaksBareQuoting(const char* at) {
    return *at == ';' || *at == '\'' || *at == '"' || *at == '`' ||
           (at[0] == '-' && at[1] == '-') || (at[0] == '/' && at[1] == '*');
}

// Passes over one quoted part at text, whose first character opens it.
// Answers the character after the closing quote, or null when the part is
// empty, never closed, or holds what BreaksBareQuoting refuses in brackets or
// backticks. Only a double-quoted part may hold its closer, written twice.
const char* SkipQuotedPart(const char* text) {
    const char closer = QuoteCloser(*text);
    const char* at = text + 1;
    for (;; ++at) {
        if (*at == '\0')
            return nullptr;
        if (*at != closer) {
            if (closer != '"' && BreaksBareQuoting(at))
                return nullptr;
            continue;
        }
        if (closer == '"' && at[1] == '"') {
            ++at;
            continue;
        }
        break;
    }
    return at == text + 1 ? nullptr : at + 1;
}

// Passes over one plain part at text. Answers the character after it, or
// null when the part is empty.
const char* SkipPlainPart(const char* text) {
    const char* at = text;
    while (IsPlainCharacter(static_cast<unsigned char>(*at)))
        ++at;
    return at == text ? nullptr : at;
}

}  // namespace

bool IsSafeIdentifier(const char* name) {
    if (name == nullptr)
        return false;
    const char* at = name;
    for (;;) {
        at = QuoteCloser(*at) != 0 ? SkipQuotedPart(at) : SkipPlainPart(at);
        if (at == nullptr)
            return false;
        if (*at == '\0')
            return true;
        if (*at != PART_SEPARATOR)
            return false;
        ++at;
    }
}
