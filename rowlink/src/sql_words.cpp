// Words of SQL texts: which statements are plain queries, which write into
// a table, and how a data source's type name begins.
#include "sql_words.h"

#include <cstring>

namespace rowlink {
namespace {

constexpr char kSelect[] = "select";

// True when text holds no ';' but one followed by blanks only.
bool IsOneStatement(const char* text) {
    const char* semicolon = std::strchr(text, ';');
    return semicolon == nullptr || *SkipBlanks(semicolon + 1) == '\0';
}

bool ContinuesWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

const char* SkipBlanks(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    return text;
}

bool StartsWithWord(const char* text, const char* word) {
    for (; *word != '\0'; ++text, ++word)
        if ((*text | 0x20) != *word)
            return false;
    return true;
}

bool HoldsWord(const char* text, const char* word) {
    const std::size_t length = std::strlen(word);
    for (const char* at = text; *at != '\0'; ++at)
        if (StartsWithWord(at, word) && !ContinuesWord(at[length]))
            return true;
    return false;
}

bool IsSelect(const char* text) {
    text = SkipBlanks(text);
    // The character after the word is read only once the word is there, so
    // a text shorter than it is never read past its terminator.
    return StartsWithWord(text, kSelect) && !ContinuesWord(text[sizeof kSelect - 1]) &&
           IsOneStatement(text);
}

}  // namespace rowlink
