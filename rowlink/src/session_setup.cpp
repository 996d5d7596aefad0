// Pinning a session's literal rules. The settings are made with statements
// of the session itself and read back, so that neither a server, database or
// role default, nor the data source's own connect-time settings, nor an
// earlier user of a reused session can leave backslashes as escapes. Each
// statement is one that no search path redirects: SET, or a catalogue
// function named with its schema.
#include "session_setup.h"

#include <cstring>

#include "declare_fetch.h"
#include "diagnostics.h"
#include "literal_rules.h"
#include "odbc_text.h"
#include "rowlink/access_api.h"
#include "session_changes.h"

namespace rowlink {
namespace {

// set_config answers the setting's value once it has been made, so one
// round trip both sets and reads back. It is named with its schema: a
// function of the same name in a schema earlier in the session's search path
// (set by the data source, the role or an earlier command) would otherwise
// answer instead.
constexpr char kPostgresPin[] =
    "SELECT pg_catalog.set_config('standard_conforming_strings', 'on', false)";
constexpr char kPostgresPinned[] = "on";

constexpr char kMysqlPin[] =
    "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')";
constexpr char kMysqlReadBack[] = "SELECT @@SESSION.sql_mode";
constexpr char kMysqlPinnedFlag[] = "NO_BACKSLASH_ESCAPES";

// Room for a setting's text; an sql_mode with every flag fits.
struct Answer {
    SQLCHAR text[1024];
};

bool ReadSystemName(SQLHDBC connection, Answer& name) {
    SQLSMALLINT length = 0;
    name.text[0] = '\0';
    return OdbcSucceeded(
        SQLGetInfo(connection, SQL_DBMS_NAME, name.text, sizeof name.text, &length), SQL_HANDLE_DBC,
        connection);
}

// Runs text on a statement handle of its own; when answer is not null, the
// first column of the first row goes there as text. True when all of that
// succeeded.
bool Run(SQLHDBC connection, const char* text, Answer* answer) {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!OdbcSucceeded(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement), SQL_HANDLE_DBC,
                       connection))
        return false;
    bool ran =
        OdbcSucceeded(SQLExecDirect(statement, Sql(text), SQL_NTS), SQL_HANDLE_STMT, statement);
    if (ran && answer != nullptr) {
        SQLLEN indicator = 0;
        answer->text[0] = '\0';
        ran = OdbcSucceeded(SQLFetch(statement), SQL_HANDLE_STMT, statement) &&
              OdbcSucceeded(SQLGetData(statement, 1, SQL_C_CHAR, answer->text, sizeof answer->text,
                                       &indicator),
                            SQL_HANDLE_STMT, statement) &&
              indicator != SQL_NULL_DATA;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return ran;
}

// True when the comma-separated flags of mode include flag.
bool HasFlag(const char* mode, const char* flag) {
    const std::size_t length = std::strlen(flag);
    for (const char* at = mode; at != nullptr; at = std::strchr(at, ',')) {
        if (*at == ',')
            ++at;
        if (std::strncmp(at, flag, length) == 0 && (at[length] == ',' || at[length] == '\0'))
            return true;
    }
    return false;
}

const char* Text(const Answer& answer) {
    return reinterpret_cast<const char*>(answer.text);
}

// The pin runs without psqlODBC's cursor, whose transaction would cost its
// one row a round trip more.
bool PinPostgres(SQLHDBC connection, CursorMode& cursor) {
    Answer value;
    NeedCursor(connection, cursor, false);
    if (!Run(connection, kPostgresPin, &value))
        return false;
    if (std::strcmp(Text(value), kPostgresPinned) == 0)
        return true;
    NoteRefusal("standard_conforming_strings did not stay on: the session is not safe to use");
    return false;
}

bool PinMysqlFamily(SQLHDBC connection) {
    Answer mode;
    if (!Run(connection, kMysqlPin, nullptr) || !Run(connection, kMysqlReadBack, &mode))
        return false;
    if (HasFlag(Text(mode), kMysqlPinnedFlag))
        return true;
    NoteRefusal("sql_mode did not keep NO_BACKSLASH_ESCAPES: the session is not safe to use");
    return false;
}

// Pins what system needs; literals says afterwards what the session does
// with a backslash.
bool Pin(SQLHDBC connection, LiteralSystem system, std::uint32_t& literals, CursorMode& cursor) {
    literals = ROWLINK_LITERALS_UNKNOWN;
    bool pinned = true;
    switch (system) {
        case LiteralSystem::Postgres:
            pinned = PinPostgres(connection, cursor);
            break;
        case LiteralSystem::MysqlFamily:
            pinned = PinMysqlFamily(connection);
            break;
        case LiteralSystem::PlainByStandard:
            break;
        case LiteralSystem::Unknown:
            return true;
    }
    if (pinned)
        literals = ROWLINK_LITERALS_PLAIN_BACKSLASH;
    return pinned;
}

// The identifier quoting that the ODBC driver names for its system.
std::uint32_t DriverQuoting(SQLHDBC connection) {
    SQLCHAR quote[8] = "";
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            SQLGetInfo(connection, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length)))
        return ROWLINK_QUOTING_NONE;
    const char* text = reinterpret_cast<const char*>(quote);
    if (std::strcmp(text, "\"") == 0)
        return ROWLINK_QUOTING_DOUBLE_QUOTES;
    if (std::strcmp(text, "`") == 0)
        return ROWLINK_QUOTING_BACKTICKS;
    return ROWLINK_QUOTING_NONE;
}

// How the system of name, on the session open on connection, quotes an
// identifier.
std::uint32_t IdentifierQuoting(SQLHDBC connection, const char* name) {
    if (LiteralSystemOf(name) == LiteralSystem::MysqlFamily || IsSqlite(name))
        return ROWLINK_QUOTING_BACKTICKS;
    return DriverQuoting(connection);
}

}  // namespace

bool PinLiteralRules(SQLHDBC connection, LiteralSystem& system, std::uint32_t& literals,
                     CursorMode& cursor, std::uint32_t* quoting) {
    Answer name;
    system = LiteralSystem::Unknown;
    literals = ROWLINK_LITERALS_UNKNOWN;
    const bool named = ReadSystemName(connection, name);
    if (named)
        system = LiteralSystemOf(Text(name));
    const bool ready = named && Pin(connection, system, literals, cursor);
    if (!ready)
        DisconnectOneAtATime(connection);
    else if (quoting != nullptr)
        *quoting = IdentifierQuoting(connection, Text(name));
    return ready;
}

}  // namespace rowlink
