// Which data sources take the row limit, and on which texts.
#include "row_limit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "declare_fetch.h"
#include "diagnostics.h"
#include "literal_rules.h"
#include "odbc_text.h"
#include "sql_words.h"

namespace rowlink {
namespace {

// How a data source bounds a result: with the row limit on any statement or
// on a plain SELECT only, through a cursor, or not at all.
enum class Limit { None, AnyStatement, PlainSelect, Cursor };

Limit LimitOf(LiteralSystem system) {
    switch (system) {
        case LiteralSystem::PlainByStandard:
            return Limit::AnyStatement;
        case LiteralSystem::MysqlFamily:
            return Limit::PlainSelect;
        case LiteralSystem::Postgres:
            return Limit::Cursor;
        default:
            return Limit::None;
    }
}

// True when a LIMIT clause written after text can only end its one SELECT:
// no ';' could start another statement, no comment could swallow it.
bool TakesLimitClause(const char* text) {
    return IsSelect(text) && std::strpbrk(text, ";#") == nullptr &&
           std::strstr(text, "--") == nullptr && std::strstr(text, "/*") == nullptr;
}

// True when text is a plain SELECT whose rows past those read need not be
// computed: one that the LIMIT clause can end, and that writes no rows into
// a table (SELECT ... INTO; the word anywhere keeps the text out).
bool ReadsWithinBlock(const char* text) {
    return TakesLimitClause(text) && !HoldsWord(text, "into");
}

// Gives odbc, which holds the row limit held, the limit rows; false when
// that fails, and held is then not known.
bool SetMaxRows(SQLHSTMT odbc, std::uint32_t& held, std::uint32_t rows) {
    if (held == rows)
        return true;
    const bool set = SQL_SUCCEEDED(SQLSetStmtAttr(
        odbc, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)), 0));
    held = set ? rows : kMaxRowsUnknown;
    return set;
}

// MariaDB's parse error: the server refused the text before running any of
// it. Its class 42000 also holds refusals raised while a statement runs
// (a function's SIGNAL, a missing privilege inside it), after side effects.
constexpr SQLINTEGER kParseError = 1064;

// True when the first diagnostic of odbc has the SQLSTATE wanted and, unless
// that is any, the native code wanted.
bool RefusedWith(SQLHSTMT odbc, const char* wanted, const SQLINTEGER* wantedNative = nullptr) {
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    return SQL_SUCCEEDED(
               SQLGetDiagRec(SQL_HANDLE_STMT, odbc, 1, state, &native, nullptr, 0, &length)) &&
           std::memcmp(state, wanted, 5) == 0 &&
           (wantedNative == nullptr || native == *wantedNative);
}

bool RefusedAsSyntax(SQLHSTMT odbc) {
    return RefusedWith(odbc, "42000", &kParseError);
}

// PostgreSQL's syntax error: the server refused the text before running any
// of it.
constexpr char kSyntaxError[] = "42601";

// True when PostgreSQL refused text as the query of psqlODBC's cursor, as it
// refuses a WITH holding INSERT, UPDATE or DELETE, before running any of it.
bool RefusedAsCursorQuery(SQLHSTMT odbc, const char* text) {
    text = SkipBlanks(text);
    SQLCHAR state[6] = "";
    SQLCHAR message[512] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    return StartsWithWord(text, "with") &&
           SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, odbc, 1, state, &native, message,
                                       sizeof message, &length)) &&
           std::memcmp(state, "0A000", 5) == 0 &&
           std::strstr(reinterpret_cast<const char*>(message), "DECLARE CURSOR") != nullptr;
}

// Runs text without the cursor once the server refused it as the cursor's
// query; a later text that needs the cursor turns it on again.
SQLRETURN ExecuteWithoutCursor(SQLHDBC connection, CursorMode& cursor, SQLHSTMT odbc,
                               const char* text) {
    if (!NeedCursor(connection, cursor, false))
        return SQL_ERROR;
    SQLFreeStmt(odbc, SQL_CLOSE);
    return ExecuteText(odbc, text);
}

// True when the executed result holds fewer rows than the block, so no row
// of text's result was left out by the LIMIT clause.
bool HeldWhole(SQLHSTMT odbc) {
    SQLLEN rows = -1;
    return SQL_SUCCEEDED(SQLRowCount(odbc, &rows)) && rows >= 0 &&
           static_cast<std::uint64_t>(rows) < kCursorBlockRows;
}

// Runs a plain query through psqlODBC's cursor in one round trip where it
// can: without the cursor, under a LIMIT clause of one block of rows, so
// the driver holds no more of it than of a cursor's block, and without the
// cursor's transaction, whose close is a round trip of its own. A result
// that fills the block may hold more rows, and a text that does not take
// the clause is a syntax error that ran nothing: either runs once more, as
// it stands, through the cursor, before any row of it is read. A limited
// run that fails otherwise fails as the cursor's run would, at its first
// block. The session stays without the cursor after a run within the block,
// until a text needs it.
SQLRETURN ExecuteWithinBlock(SQLHDBC connection, CursorMode& cursor, SQLHSTMT odbc,
                             const char* text) {
    if (!NeedCursor(connection, cursor, false))
        return ExecuteText(odbc, text);
    char clause[32];
    std::snprintf(clause, sizeof clause, " LIMIT %u", static_cast<unsigned>(kCursorBlockRows));
    const SQLRETURN rc = ExecuteText(odbc, (std::string(text) + clause).c_str());
    if (SQL_SUCCEEDED(rc) ? HeldWhole(odbc) : !RefusedWith(odbc, kSyntaxError))
        return rc;
    SQLFreeStmt(odbc, SQL_CLOSE);
    NeedCursor(connection, cursor, true);
    return ExecuteText(odbc, text);
}

}  // namespace

SQLRETURN ExecuteWithinRowLimit(Connection& on, SQLHSTMT odbc, std::uint32_t& maxRows,
                                const char* text, bool command, bool& limited) {
    const SQLHDBC connection = on.odbc;
    CursorMode& cursor = on.cursor;
    const Limit limit = LimitOf(on.system);
    limited =
        limit == Limit::AnyStatement || (limit == Limit::PlainSelect && TakesLimitClause(text));
    if (limit == Limit::Cursor && !command && ReadsWithinBlock(text))
        return ExecuteWithinBlock(connection, cursor, odbc, text);
    if (limit == Limit::Cursor)
        NeedCursor(connection, cursor, true);
    // The handle may hold the limit of an earlier text.
    if (limit == Limit::AnyStatement || limit == Limit::PlainSelect)
        limited = SetMaxRows(odbc, maxRows, limited ? kResultRowLimit : 0) && limited;
    const SQLRETURN rc = ExecuteText(odbc, text);
    if (limit == Limit::Cursor && !SQL_SUCCEEDED(rc) && RefusedAsCursorQuery(odbc, text))
        return ExecuteWithoutCursor(connection, cursor, odbc, text);
    if (!limited || limit != Limit::PlainSelect || SQL_SUCCEEDED(rc) || !RefusedAsSyntax(odbc))
        return rc;
    limited = false;
    SetMaxRows(odbc, maxRows, 0);
    return ExecuteText(odbc, text);
}

bool EndedAtRowLimit(bool limited, std::uint32_t rowsRead) {
    if (!limited || rowsRead < kResultRowLimit)
        return false;
    NoteRefusal("the result holds more rows than the data-access library reads of it");
    return true;
}

}  // namespace rowlink
