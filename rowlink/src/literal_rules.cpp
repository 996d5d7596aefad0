// The list of database systems whose string-literal rules rowlink knows.
// Only those that read a backslash as an ordinary character by their own
// definition need no setting: SQLite, whose string constants take a quote
// written twice and no C-style backslash escapes, as standard SQL has it.
#include "literal_rules.h"

#include <cstddef>
#include <cstring>

namespace rowlink {
namespace {

char Folded(char character) {
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A')
                                                : character;
}

// True when text, from at on, begins with upper (upper-case ASCII).
bool StartsWith(const char* at, const char* upper) {
    for (; *upper != '\0'; ++at, ++upper)
        if (Folded(*at) != *upper)
            return false;
    return true;
}

bool Mentions(const char* text, const char* upper) {
    for (const char* at = text; *at != '\0'; ++at)
        if (StartsWith(at, upper))
            return true;
    return false;
}

bool IsExactly(const char* text, const char* upper) {
    return std::strlen(text) == std::strlen(upper) && StartsWith(text, upper);
}

constexpr const char* PLAIN_BY_STANDARD[] = {"SQLITE"};

}  // namespace

LiteralSystem LiteralSystemOf(const char* dbmsName) {
    if (dbmsName == nullptr)
        return LiteralSystem::Unknown;
    if (Mentions(dbmsName, "POSTGRESQL"))
        return LiteralSystem::Postgres;
    if (Mentions(dbmsName, "MARIADB") || Mentions(dbmsName, "MYSQL"))
        return LiteralSystem::MysqlFamily;
    for (const char* name : PLAIN_BY_STANDARD)
        if (IsExactly(dbmsName, name))
            return LiteralSystem::PlainByStandard;
    return LiteralSystem::Unknown;
}

}  // namespace rowlink
