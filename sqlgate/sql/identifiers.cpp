// The check that keeps table, column and key-column names from carrying SQL
// of their own, and their writing in the connected system's quoting: bare
// parts hold only what every supported system reads as part of a name, and
// quoted parts are written in the quotes that the system itself reads as an
// identifier's, whichever of the accepted forms they were typed in.
#include "identifiers.h"

#include "../platform/data_access.h"

namespace {

constexpr char PART_SEPARATOR = '.';

bool IsControlCharacter(unsigned char character) {
    return character < 0x20 || character == 0x7F;
}

bool IsBareCharacter(unsigned char character, bool first) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '_' || character >= 0x80 ||
           (character == '$' && !first);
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

// The quote character a quoted part is written between; 0 when no quoting
// is known.
char QuoteOf(std::uint32_t quoting) {
    switch (quoting) {
        case QUOTING_DOUBLE_QUOTES:
            return '"';
        case QUOTING_BACKTICKS:
            return '`';
        default:
            return 0;
    }
}

// The written name as it grows; a null text writes nothing, for a check
// alone. fits turns false once a character finds no room before the
// terminator.
struct Output {
    char* text;
    std::size_t size;
    std::size_t length;
    bool fits;

    void Put(char character) {
        if (text == nullptr)
            return;
        if (length + 1 >= size) {
            fits = false;
            return;
        }
        text[length++] = character;
    }
};

// Passes over one quoted part at text, whose first character opens it, and
// writes it between quote characters, each quote character inside written
// twice. Answers the character after the part's closer, or null when the part
// is empty, never closed, holds a control character, or quote is 0.
const char* PassQuotedPart(const char* text, char quote, Output& out) {
    if (quote == 0)
        return nullptr;
    const char closer = QuoteCloser(*text);
    out.Put(quote);
    const char* at = text + 1;
    for (;; ++at) {
        const char character = *at;
        if (character == '\0' || IsControlCharacter(static_cast<unsigned char>(character)))
            return nullptr;
        if (character == closer) {
            if (at[1] != closer)
                break;
            ++at;
        }
        if (character == quote)
            out.Put(quote);
        out.Put(character);
    }
    if (at == text + 1)
        return nullptr;
    out.Put(quote);
    return at + 1;
}

// Passes over one bare part at text and writes it as read. Answers the
// character after it, or null when the part is empty.
const char* PassBarePart(const char* text, Output& out) {
    const char* at = text;
    while (IsBareCharacter(static_cast<unsigned char>(*at), at == text)) {
        out.Put(*at);
        ++at;
    }
    return at == text ? nullptr : at;
}

// Walks the parts of name, writing each to out; quoted parts go between
// quote characters. True when name is an identifier whose written form fit.
bool PassName(const char* name, char quote, Output& out) {
    if (name == nullptr)
        return false;
    const char* at = name;
    for (;;) {
        at = QuoteCloser(*at) != 0 ? PassQuotedPart(at, quote, out) : PassBarePart(at, out);
        if (at == nullptr)
            return false;
        if (*at == '\0')
            return out.fits;
        if (*at != PART_SEPARATOR)
            return false;
        out.Put(*at);
        ++at;
    }
}

}  // namespace

bool IsSafeIdentifier(const char* name) {
    Output check{nullptr, 0, 0, true};
    return PassName(name, '"', check);
}

bool WriteIdentifier(const char* name, std::uint32_t quoting, char* out, std::size_t size) {
    Output written{out, size, 0, size > 0};
    if (!PassName(name, QuoteOf(quoting), written))
        return false;
    out[written.length] = '\0';
    return true;
}
