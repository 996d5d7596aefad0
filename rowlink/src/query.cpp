// Queries: a statement text bound to a connection. Setting the text
// prepares it on the connection, so the data source can refuse a bad table
// or column there; a statement bound to the query then executes it.
#include <cstdlib>
#include <cstring>

#include "diagnostics.h"
#include "entries.h"
#include "records.h"

namespace rowlink {
namespace {

void ForgetText(Query& query) {
    std::free(query.text);
    query.text = nullptr;
    DropPrepared(query);
}

// Prepares the query's text on its open connection and has the data source
// describe the result, which makes a data source that defers preparing
// check the text now. False when the data source refuses the text.
bool Prepare(Query& query) {
    Connection& connection = *query.connection;
    SQLHSTMT prepared = SQL_NULL_HSTMT;
    if (!OdbcSucceeded(SQLAllocHandle(SQL_HANDLE_STMT, connection.odbc, &prepared), SQL_HANDLE_DBC,
                       connection.odbc))
        return false;
    SQLSMALLINT columns = 0;
    const bool accepted =
        OdbcSucceeded(SQLPrepare(prepared, reinterpret_cast<SQLCHAR*>(query.text), SQL_NTS),
                      SQL_HANDLE_STMT, prepared) &&
        OdbcSucceeded(SQLNumResultCols(prepared, &columns), SQL_HANDLE_STMT, prepared);
    if (!accepted) {
        SQLFreeHandle(SQL_HANDLE_STMT, prepared);
        connection.refused = true;
        return false;
    }
    query.prepared = prepared;
    query.preparedOn = &connection;
    return true;
}

}  // namespace

void DropPrepared(Query& query) {
    if (query.prepared != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, query.prepared);
    query.prepared = SQL_NULL_HSTMT;
    query.preparedOn = nullptr;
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
    if (query->preparedOn != bound)
        DropPrepared(*query);
    query->connection = bound;
    WriteAddress(query->head, ROWLINK_QUERY_CONNECTION, bound);
    return ROWLINK_OK;
}

// Takes the first length bytes of text (fewer at a zero byte). ROWLINK_OK
// when the text is kept, and, on an open connection, prepared.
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
    if (query->connection == nullptr || !query->connection->open)
        return ROWLINK_OK;
    if (Prepare(*query))
        return ROWLINK_OK;
    ForgetText(*query);
    return ROWLINK_FAILED;
}

}  // namespace rowlink
