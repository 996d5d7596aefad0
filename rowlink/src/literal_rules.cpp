// The list of database systems whose string-literal rules rowlink knows.
// Only those that read a backslash as an ordinary character by their own
// definition need no setting: SQLite, whose string constants take a quote
// written twice and no C-style backslash escapes, as standard SQL has it.
#include "literal_rules.h"

#include <cstring>

#include "sql_words.h"

namespace rowlink {
namespace {

// True when word (lower-case ASCII) appears anywhere in text, ignoring case.
bool Mentions(const char* text, const char* word) {
    for (const char* at = text; *at != '\0'; ++at)
        if (StartsWithWord(at, word))
            return true;
    return false;
}

bool IsExactly(const char* text, const char* word) {
    return std::strlen(text) == std::strlen(word) && StartsWithWord(text, word);
}

constexpr const char* SQLITE = "sqlite";
constexpr const char* PLAIN_BY_STANDARD[] = {SQLITE};

}  // namespace

LiteralSystem LiteralSystemOf(const char* dbmsName) {
    if (dbmsName == nullptr)
        return LiteralSystem::Unknown;
    if (Mentions(dbmsName, "postgresql"))
        return LiteralSystem::Postgres;
    if (Mentions(dbmsName, "mariadb") || Mentions(dbmsName, "mysql"))
        return LiteralSystem::MysqlFamily;
    for (const char* name : PLAIN_BY_STANDARD)
        if (IsExactly(dbmsName, name))
            return LiteralSystem::PlainByStandard;
    return LiteralSystem::Unknown;
}

bool IsSqlite(const char* dbmsName) {
    return dbmsName != nullptr && IsExactly(dbmsName, SQLITE);
}

}  // namespace rowlink
