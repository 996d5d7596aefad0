// Queries: a statement text bound to a connection. Setting the text on an
// open connection runs it there at once, so that the data source refuses a
// bad table or column then, in the same round trip that runs the statement;
// a statement bound to the query then takes over that run and its result.
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "diagnostics.h"
#include "entries.h"
#include "host_settings.h"
#include "odbc_text.h"
#include "records.h"
#include "row_limit.h"
#include "sql_words.h"
#include "timeouts.h"

namespace rowlink {
namespace {

void ForgetText(Query& query) {
    std::free(query.text);
    query.text = nullptr;
    query.select = false;
    DropRan(query);
}

// True when the diagnostic of a failed run says that the text itself does
// not stand: SQLSTATE class 42 (syntax error or access rule violation), or
// the general HY000 of a data source that reports every failure so (SQLite's
// does). Other failures (a division by zero, a lost connection) belong to
// the execution.
bool TextRefused(SQLHSTMT statement) {
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(
            SQLGetDiagRec(SQL_HANDLE_STMT, statement, 1, state, &native, nullptr, 0, &length)))
        return true;
    return std::memcmp(state, "42", 2) == 0 || std::memcmp(state, "HY000", 5) == 0;
}

using Clock = std::chrono::steady_clock;

// True when a statement started at start has run for the query timeout of
// seconds (never when there is none). MariaDB's driver ends such a
// statement by dropping the session, and that loss is the statement's own.
bool RanOutItsTime(Clock::time_point start, std::uint32_t seconds) {
    return seconds > 0 && Clock::now() - start >= std::chrono::seconds(seconds);
}

// Runs the query's text on its open connection. False when the data source
// refuses the text; a failure of the run itself is kept for the statement
// that takes the run over. A plain SELECT that fails as the first statement
// on a session taken over idle, because the server had closed the session
// (not because the query timeout ended it), runs once more on a fresh one;
// anything else is first checked, as it must not run twice.
bool Run(Query& query) {
    Connection& connection = *query.connection;
    const bool select = query.select;
    if (!select && !CheckTakenOverSession(connection))
        return false;
    SQLHSTMT ran = SQL_NULL_HSTMT;
    std::uint32_t maxRows = kMaxRowsUnknown;
    if (!TakeStatementHandle(connection, ran, maxRows))
        return false;
    const std::uint32_t querySeconds = SettingsOf(*connection.head.owner).querySeconds;
    LimitQueryTime(ran, querySeconds);
    if (!select)
        connection.commandRan = true;
    bool limited = false;
    const Clock::time_point start = Clock::now();
    const SQLRETURN rc =
        ExecuteWithinRowLimit(connection, ran, maxRows, query.text, !select, limited);
    const bool failed = !SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA;
    if (failed && !RanOutItsTime(start, querySeconds) && LostWhenTakenOver(connection)) {
        GiveBackStatementHandle(&connection, ran, maxRows);
        return ReplaceLostSession(connection) && Run(query);
    }
    connection.unchecked = false;
    if (failed && TextRefused(ran)) {
        OdbcSucceeded(rc, SQL_HANDLE_STMT, ran);
        GiveBackStatementHandle(&connection, ran, maxRows);
        connection.refused = true;
        return false;
    }
    query.ran = ran;
    query.ranOn = &connection;
    query.ranResult = rc;
    query.ranLimited = limited;
    query.ranMaxRows = maxRows;
    return true;
}

}  // namespace

void DropRan(Query& query) {
    GiveBackStatementHandle(query.ranOn, query.ran, query.ranMaxRows);
    query.ran = SQL_NULL_HSTMT;
    query.ranOn = nullptr;
}

void ReleaseQuery(Query& query) {
    ForgetText(query);
}

RowlinkHandle ROWLINK_CALL QueryCreate(RowlinkHandle environment) {
    auto* owner = ObjectOf<Environment>(environment, Kind::Environment);
    if (owner == nullptr)
        return 0;
    Record* record = NewRecord(sizeof(Query), Kind::Query, owner);
    if (record == nullptr)
        NoteRefusal("out of memory for a query");
    return HandleOf(record);
}

std::uint32_t ROWLINK_CALL QueryBindConnection(RowlinkHandle handle, RowlinkHandle connection) {
    auto* query = ObjectOf<Query>(handle, Kind::Query);
    auto* bound = ObjectOf<Connection>(connection, Kind::Connection);
    if (query == nullptr || bound == nullptr)
        return ROWLINK_FAILED;
    if (query->ranOn != bound)
        DropRan(*query);
    query->connection = bound;
    WriteAddress(query->head, ROWLINK_QUERY_CONNECTION, bound);
    return ROWLINK_OK;
}

// Takes the first length bytes of text (fewer at a zero byte). ROWLINK_OK
// when the text is kept, and, on an open connection, not refused.
std::uint32_t ROWLINK_CALL QuerySetText(RowlinkHandle handle, const char* text,
                                        std::uint16_t length) {
    auto* query = ObjectOf<Query>(handle, Kind::Query);
    if (query == nullptr)
        return ROWLINK_FAILED;
    ForgetText(*query);
    const std::size_t size = text == nullptr ? 0 : strnlen(text, length);
    if (size == 0) {
        NoteRefusal("empty query text");
        return ROWLINK_FAILED;
    }
    query->text = static_cast<char*>(std::malloc(size + 1));
    if (query->text == nullptr) {
        NoteRefusal("out of memory for a query text");
        return ROWLINK_FAILED;
    }
    std::memcpy(query->text, text, size);
    query->text[size] = '\0';
    query->select = IsSelect(query->text);
    if (query->connection == nullptr || !query->connection->open)
        return ROWLINK_OK;
    if (Run(*query))
        return ROWLINK_OK;
    ForgetText(*query);
    return ROWLINK_FAILED;
}

}  // namespace rowlink
