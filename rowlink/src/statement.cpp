// Statements: executing a query's text (taking over its run) or a text of
// their own, describing the result columns with their type codes, walking
// the rows forward and delivering column values as texts or date-time
// records.
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bit_digit.h"
#include "cut_text.h"
#include "diagnostics.h"
#include "entries.h"
#include "host_settings.h"
#include "odbc_text.h"
#include "records.h"
#include "row_block.h"
#include "row_limit.h"
#include "running_statement.h"
#include "sql_words.h"
#include "timeouts.h"

namespace rowlink {
namespace {

constexpr std::size_t NUMBER_TEXT_SIZE = 64;

std::uint32_t TypeCodeFor(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
        case SQL_GUID:
            return ROWLINK_TYPE_TEXT;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return ROWLINK_TYPE_DECIMAL;
        case SQL_INTEGER:
            return ROWLINK_TYPE_INTEGER;
        case SQL_SMALLINT:
        case SQL_TINYINT:
        case SQL_BIT:
            return ROWLINK_TYPE_SMALL_INTEGER;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return ROWLINK_TYPE_FLOAT;
        case SQL_BIGINT:
            return ROWLINK_TYPE_BIG_INTEGER;
        case SQL_TYPE_DATE:
        case SQL_DATE:
            return ROWLINK_TYPE_DATE;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
            return ROWLINK_TYPE_TIMESTAMP;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            return ROWLINK_TYPE_TIME;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return ROWLINK_TYPE_BINARY;
        default:
            return sqlType >= SQL_INTERVAL_YEAR && sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND
                       ? ROWLINK_TYPE_INTERVAL
                       : ROWLINK_TYPE_OTHER;
    }
}

bool IsCharacterType(SQLSMALLINT sqlType) {
    return sqlType == SQL_CHAR || sqlType == SQL_VARCHAR || sqlType == SQL_WCHAR ||
           sqlType == SQL_WVARCHAR;
}

// The type code of result column number. A data source that describes a
// column declared DECIMAL or NUMERIC as character data (SQLite's does)
// still gets the decimal code, so its values arrive as numbers.
std::uint32_t DescribedTypeCode(SQLHSTMT odbc, SQLUSMALLINT number, SQLSMALLINT sqlType) {
    if (!IsCharacterType(sqlType))
        return TypeCodeFor(sqlType);
    char name[64] = "";
    SQLSMALLINT length = 0;
    const SQLRETURN rc =
        SQLColAttribute(odbc, number, SQL_DESC_TYPE_NAME, name, sizeof name, &length, nullptr);
    const bool decimal = (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) &&
                         (StartsWithWord(name, "decimal") || StartsWithWord(name, "numeric"));
    return decimal ? ROWLINK_TYPE_DECIMAL : ROWLINK_TYPE_TEXT;
}

void DropColumns(Statement& statement) {
    if (statement.columns != &statement.oneColumn) {
        std::free(statement.columns);
        std::free(statement.columnList);
    }
    statement.columns = nullptr;
    statement.columnList = nullptr;
    statement.columnCount = 0;
    WriteWord(statement.head, ROWLINK_STATEMENT_RESULT_SET, 0);
    WriteAddress(statement.head, ROWLINK_STATEMENT_COLUMNS, nullptr);
}

// Rolls back what the statement did on its connection, as closing the
// session after a command does: PostgreSQL's driver commits its cursor's
// transaction when the cursor closes, rows computed so far included.
void UndoStatement(const Statement& statement) {
    SQLHSTMT undo = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, statement.odbcOn->odbc, &undo)))
        return;
    SQLExecDirect(undo, reinterpret_cast<SQLCHAR*>(const_cast<char*>("ROLLBACK")), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, undo);
}

// Fetches the rest of a command's result unread: a data source that reads a
// result through a cursor computes only the rows fetched, and a command's
// statement must run whole, as it does where the result is read at once (a
// function it calls, for every row; a row that fails, failing it all),
// within the query timeout. A result read within the row limit ends at the
// limit. False when a row failed, with its diagnostic, or the timeout
// passed, the statement then rolled back.
bool ReadToEnd(Statement& statement) {
    if (!statement.readToEnd || statement.odbc == SQL_NULL_HSTMT ||
        (statement.cursor != Cursor::BeforeFirst && statement.cursor != Cursor::OnRow))
        return true;
    const RunningStatement running(statement.odbc);
    const std::uint32_t seconds = SettingsOf(*statement.head.owner).querySeconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    SQLRETURN rc = SQL_SUCCESS;
    do {
        if (seconds > 0 && std::chrono::steady_clock::now() > deadline) {
            UndoStatement(statement);
            NoteRefusal("the statement ran longer than the query timeout");
            return false;
        }
        rc = SQLFetch(statement.odbc);
    } while (SQL_SUCCEEDED(rc));
    return rc == SQL_NO_DATA || OdbcSucceeded(rc, SQL_HANDLE_STMT, statement.odbc);
}

// Closes the statement's result; false when reading a command's result to
// its end failed.
bool CloseCursor(Statement& statement) {
    EndRowBlocks(statement);
    const bool whole = ReadToEnd(statement);
    statement.readToEnd = false;
    statement.textCapacity = 0;
    if (statement.odbc != SQL_NULL_HSTMT)
        SQLFreeStmt(statement.odbc, SQL_CLOSE);
    statement.cursor = Cursor::None;
    statement.rowNumber = 0;
    WriteWord(statement.head, ROWLINK_STATEMENT_ROWS_FAILED, 0);
    DropColumns(statement);
    return whole;
}

Connection* OpenConnectionOf(const Statement& statement) {
    Connection* connection = statement.query == nullptr ? nullptr : statement.query->connection;
    return connection != nullptr && connection->open ? connection : nullptr;
}

// Gives the statement an ODBC statement handle on connection.
bool HoldHandleOn(Statement& statement, Connection& connection) {
    if (statement.odbc != SQL_NULL_HSTMT && statement.odbcOn == &connection)
        return true;
    ReleaseStatement(statement);
    if (!TakeStatementHandle(connection, statement.odbc, statement.odbcMaxRows))
        return false;
    LimitQueryTime(statement.odbc, SettingsOf(*connection.head.owner).querySeconds);
    statement.odbcOn = &connection;
    return true;
}

// Executes the query's text: when setting the text ran it on connection,
// the statement takes over that run and its answer; else the text runs now.
SQLRETURN ExecuteQueryText(Statement& statement, Connection& connection) {
    Query& query = *statement.query;
    if (query.ran != SQL_NULL_HSTMT && query.ranOn == &connection) {
        ReleaseStatement(statement);
        statement.odbc = query.ran;
        statement.odbcOn = &connection;
        statement.rowsLimited = query.ranLimited;
        statement.odbcMaxRows = query.ranMaxRows;
        query.ran = SQL_NULL_HSTMT;
        query.ranOn = nullptr;
        return query.ranResult;
    }
    if (!HoldHandleOn(statement, connection))
        return SQL_ERROR;
    return ExecuteWithinRowLimit(connection, statement.odbc, statement.odbcMaxRows, query.text,
                                 !query.select, statement.rowsLimited);
}

// Gives the statement room for count column descriptions and the array of
// their addresses, which ends in a null; false when memory is short.
bool HoldColumns(Statement& statement, SQLSMALLINT count) {
    if (count == 1) {
        statement.columns = &statement.oneColumn;
        statement.columnList = statement.oneColumnList;
        statement.oneColumnList[1] = nullptr;
        return true;
    }
    statement.columns = static_cast<Column*>(std::calloc(count, sizeof(Column)));
    statement.columnList = static_cast<Column**>(std::calloc(count + 1, sizeof(Column*)));
    return statement.columns != nullptr && statement.columnList != nullptr;
}

// Builds the column descriptions of the executed statement and sets the
// result-set field. False when the data source cannot describe them.
bool Describe(Statement& statement) {
    SQLSMALLINT count = 0;
    if (!OdbcSucceeded(SQLNumResultCols(statement.odbc, &count), SQL_HANDLE_STMT, statement.odbc))
        return false;
    if (count <= 0)
        return true;
    if (!HoldColumns(statement, count)) {
        NoteRefusal("out of memory for column descriptions");
        DropColumns(statement);
        return false;
    }
    for (SQLSMALLINT i = 0; i < count; ++i) {
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        if (!OdbcSucceeded(SQLDescribeCol(statement.odbc, static_cast<SQLUSMALLINT>(i + 1), nullptr,
                                          0, nullptr, &sqlType, &size, &digits, &nullable),
                           SQL_HANDLE_STMT, statement.odbc)) {
            DropColumns(statement);
            return false;
        }
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        statement.columns[i] =
            Column{DescribedTypeCode(statement.odbc, number, sqlType), sqlType, statement.form};
        statement.columnList[i] = &statement.columns[i];
    }
    statement.columnCount = count;
    statement.cursor = Cursor::BeforeFirst;
    WriteWord(statement.head, ROWLINK_STATEMENT_RESULT_SET, 1);
    WriteAddress(statement.head, ROWLINK_STATEMENT_COLUMNS, statement.columnList);
    return true;
}

// Moves to the next row with one fetch.
RowMove FetchSingleRow(Statement& statement) {
    const SQLRETURN rc = SQLFetch(statement.odbc);
    if (rc == SQL_NO_DATA)
        return RowMove::Ended;
    return OdbcSucceeded(rc, SQL_HANDLE_STMT, statement.odbc) ? RowMove::OnRow : RowMove::Failed;
}

// Moves to the next row. ROWLINK_OK on a row; ROWLINK_FAILED at the end or
// on a failure, which the rows-failed field tells apart (the end of a
// result read within the row limit, at the limit, is a failure); the cursor
// then stays ended.
std::uint32_t FetchRow(Statement& statement) {
    RowMove move = statement.block != nullptr ? NextBlockRow(statement) : FetchSingleRow(statement);
    if (move == RowMove::Ended && EndedAtRowLimit(statement.rowsLimited, statement.rowNumber))
        move = RowMove::Failed;
    if (move != RowMove::OnRow) {
        statement.cursor = Cursor::Ended;
        WriteWord(statement.head, ROWLINK_STATEMENT_ROWS_FAILED, move == RowMove::Failed ? 1 : 0);
        return ROWLINK_FAILED;
    }
    statement.cursor = Cursor::OnRow;
    ++statement.rowNumber;
    return ROWLINK_OK;
}

// The shortest text that reads back as value; a single-precision column
// whose value is a float is written at float precision.
std::size_t ShortestNumberText(double value, SQLSMALLINT sqlType, char* text) {
    const bool fitsFloat = !std::isfinite(value) || std::fabs(value) <= FLT_MAX;
    std::to_chars_result result;
    if (sqlType == SQL_REAL && fitsFloat && static_cast<double>(static_cast<float>(value)) == value)
        result = std::to_chars(text, text + NUMBER_TEXT_SIZE, static_cast<float>(value));
    else
        result = std::to_chars(text, text + NUMBER_TEXT_SIZE, value);
    return static_cast<std::size_t>(result.ptr - text);
}

std::uint32_t DeliverNull(char* text, std::int32_t* indicator) {
    text[0] = '\0';
    *indicator = ROWLINK_NULL_INDICATOR;
    return ROWLINK_OK;
}

// Delivers the value as a zero-terminated text of at most capacity - 1
// bytes; approximate numbers in their shortest round-trip form, bits as
// their digit.
std::uint32_t DeliverText(Statement& statement, SQLUSMALLINT number, std::uint32_t capacity,
                          char* text, std::int32_t* indicator) {
    const Column& column = statement.columns[number - 1];
    SQLLEN length = 0;
    if (column.typeCode == ROWLINK_TYPE_FLOAT) {
        double value = 0;
        if (!OdbcSucceeded(SQLGetData(statement.odbc, number, SQL_C_DOUBLE, &value, 0, &length),
                           SQL_HANDLE_STMT, statement.odbc))
            return ROWLINK_FAILED;
        if (length == SQL_NULL_DATA)
            return DeliverNull(text, indicator);
        char numberText[NUMBER_TEXT_SIZE];
        const std::size_t size = ShortestNumberText(value, column.sqlType, numberText);
        const std::size_t kept = size < capacity ? size : capacity - 1;
        std::memcpy(text, numberText, kept);
        text[kept] = '\0';
        *indicator = static_cast<std::int32_t>(size);
        return ROWLINK_OK;
    }
    if (statement.block != nullptr)
        return DeliverBlockText(statement, capacity, text, indicator);
    if (statement.rowNumber == 1 && capacity > statement.textCapacity)
        statement.textCapacity = capacity;
    if (!OdbcSucceeded(GetTextData(statement.odbc, number, text, capacity, &length),
                       SQL_HANDLE_STMT, statement.odbc))
        return ROWLINK_FAILED;
    if (length == SQL_NULL_DATA)
        return DeliverNull(text, indicator);
    if (column.sqlType == SQL_BIT)
        WriteBitDigit(text, length, capacity);
    *indicator = WasCut(length, capacity) ? WholeLength(length)
                                          : static_cast<std::int32_t>(std::strlen(text));
    return ROWLINK_OK;
}

void PutFields(unsigned char* bytes, const std::uint16_t* fields, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(fields[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(fields[i] >> 8);
    }
}

// Delivers the value as 16-bit little-endian fields: year, month, day for a
// date, hour, minute, second for a time, all six for anything else.
std::uint32_t DeliverTimeRecord(Statement& statement, SQLUSMALLINT number, std::uint32_t capacity,
                                unsigned char* bytes, std::int32_t* indicator) {
    const std::uint32_t typeCode = statement.columns[number - 1].typeCode;
    SQL_TIMESTAMP_STRUCT value{};
    SQLSMALLINT cType = SQL_C_TYPE_TIMESTAMP;
    void* target = &value;
    DATE_STRUCT date{};
    TIME_STRUCT time{};
    if (typeCode == ROWLINK_TYPE_DATE) {
        cType = SQL_C_TYPE_DATE;
        target = &date;
    } else if (typeCode == ROWLINK_TYPE_TIME) {
        cType = SQL_C_TYPE_TIME;
        target = &time;
    }
    SQLLEN length = 0;
    if (!OdbcSucceeded(SQLGetData(statement.odbc, number, cType, target, 0, &length),
                       SQL_HANDLE_STMT, statement.odbc))
        return ROWLINK_FAILED;
    if (length == SQL_NULL_DATA) {
        *indicator = ROWLINK_NULL_INDICATOR;
        return ROWLINK_OK;
    }
    std::uint16_t fields[6] = {};
    std::size_t count = 3;
    if (typeCode == ROWLINK_TYPE_DATE) {
        const std::uint16_t parts[3] = {static_cast<std::uint16_t>(date.year), date.month,
                                        date.day};
        std::memcpy(fields, parts, sizeof parts);
    } else if (typeCode == ROWLINK_TYPE_TIME) {
        const std::uint16_t parts[3] = {time.hour, time.minute, time.second};
        std::memcpy(fields, parts, sizeof parts);
    } else {
        const std::uint16_t parts[6] = {static_cast<std::uint16_t>(value.year),
                                        value.month,
                                        value.day,
                                        value.hour,
                                        value.minute,
                                        value.second};
        std::memcpy(fields, parts, sizeof parts);
        count = 6;
    }
    if (capacity < 2 * count) {
        NoteRefusal("buffer too small for a date-time record");
        return ROWLINK_FAILED;
    }
    PutFields(bytes, fields, count);
    *indicator = static_cast<std::int32_t>(2 * count);
    return ROWLINK_OK;
}

}  // namespace

bool ReleaseStatement(Statement& statement) {
    const bool whole = CloseCursor(statement);
    std::free(statement.peeked);
    statement.peeked = nullptr;
    statement.peekedCapacity = 0;
    // CloseCursor closed the handle's cursor.
    GiveBackStatementHandle(statement.odbcOn, statement.odbc, statement.odbcMaxRows, true);
    statement.odbc = SQL_NULL_HSTMT;
    statement.odbcOn = nullptr;
    return whole;
}

RowlinkHandle ROWLINK_CALL StatementCreate(RowlinkHandle environment) {
    auto* owner = ObjectOf<Environment>(environment, Kind::Environment);
    if (owner == nullptr)
        return 0;
    auto* statement =
        reinterpret_cast<Statement*>(NewRecord(sizeof(Statement), Kind::Statement, owner));
    if (statement == nullptr) {
        NoteRefusal("out of memory for a statement");
        return 0;
    }
    statement->form = ROWLINK_FORM_TEXT;
    return HandleOf(statement);
}

void ROWLINK_CALL StatementDestroy(RowlinkHandle handle) {
    auto* statement = ObjectOf<Statement>(handle, Kind::Statement);
    if (statement == nullptr)
        return;
    ReleaseStatement(*statement);
    FreeRecord(&statement->head);
}

// Binds the statement to the query and raises the usage counts of the
// query and of its connection by one; the caller lowers them again.
std::uint32_t ROWLINK_CALL StatementBindQuery(RowlinkHandle handle, RowlinkHandle query) {
    auto* statement = ObjectOf<Statement>(handle, Kind::Statement);
    auto* bound = ObjectOf<Query>(query, Kind::Query);
    if (statement == nullptr || bound == nullptr)
        return ROWLINK_FAILED;
    statement->query = bound;
    WriteAddress(statement->head, ROWLINK_STATEMENT_QUERY, bound);
    WriteWord(bound->head, ROWLINK_QUERY_USAGE, ReadWord(bound->head, ROWLINK_QUERY_USAGE) + 1);
    if (bound->connection != nullptr) {
        Record& connection = bound->connection->head;
        WriteWord(connection, ROWLINK_CONNECTION_USAGE,
                  ReadWord(connection, ROWLINK_CONNECTION_USAGE) + 1);
    }
    return ROWLINK_OK;
}

// Closes the cursor; ROWLINK_CLOSE_AND_FREE also frees the ODBC statement.
// ROWLINK_FAILED when a command's result, read to its end first, failed.
std::uint32_t ROWLINK_CALL StatementClose(RowlinkHandle handle, std::uint32_t mode) {
    auto* statement = ObjectOf<Statement>(handle, Kind::Statement);
    if (statement == nullptr)
        return ROWLINK_FAILED;
    const bool whole =
        mode == ROWLINK_CLOSE_AND_FREE ? ReleaseStatement(*statement) : CloseCursor(*statement);
    return whole ? ROWLINK_OK : ROWLINK_FAILED;
}

// ROWLINK_OK when the result has a first column; *value receives the
// number of result columns.
std::uint32_t ROWLINK_CALL StatementCheckColumn(RowlinkHandle handle, std::uint32_t* value) {
    auto* statement = ObjectOf<Statement>(handle, Kind::Statement);
    if (statement == nullptr || statement->columnCount < 1)
        return ROWLINK_FAILED;
    if (value != nullptr)
        *value = static_cast<std::uint32_t>(statement->columnCount);
    return ROWLINK_OK;
}

// Executes text directly, or the bound query's text when text is null.
// A text given here is a command, which may change the session in any way
// (a SELECT can take a lock or call a function), and so may a query text
// that is not a plain SELECT: the connection is told when it runs one.
std::uint32_t ROWLINK_CALL StatementExecute(RowlinkHandle handle, const char* text) {
    auto* statement = ObjectOf<Statement>(handle, Kind::Statement);
    if (statement == nullptr)
        return ROWLINK_FAILED;
    CloseCursor(*statement);
    Connection* connection = OpenConnectionOf(*statement);
    if (connection == nullptr) {
        NoteRefusal("the statement is not bound to an open connection");
        return ROWLINK_FAILED;
    }
    if (text == nullptr && statement->query->text == nullptr) {
        NoteRefusal("the statement's query has no text");
        return ROWLINK_FAILED;
    }
    // A text of its own, or a query text not run yet, must not run twice.
    if (!CheckTakenOverSession(*connection))
        return ROWLINK_FAILED;
    const bool command = text != nullptr || !statement->query->select;
    if (command)
        connection->commandRan = true;
    SQLRETURN rc = SQL_ERROR;
    if (text != nullptr) {
        if (HoldHandleOn(*statement, *connection))
            rc = ExecuteWithinRowLimit(*connection, statement->odbc, statement->odbcMaxRows, text,
                                       true, statement->rowsLimited);
    } else {
        rc = ExecuteQueryText(*statement, *connection);
    }
    // SQL_NO_DATA: a searched update or delete that touched no row.
    if (statement->odbc == SQL_NULL_HSTMT ||
        (rc != SQL_NO_DATA && !OdbcSucceeded(rc, SQL_HANDLE_STMT, statement->odbc))) {
        connection->refused = true;
        return ROWLINK_FAILED;
    }
    statement->readToEnd = command && !statement->rowsLimited;
    return Describe(*statement) ? ROWLINK_OK : ROWLINK_FAILED;
}

// Moves to the first row, or stays there when it is the current row; so
// asking twice does not skip a row. ROWLINK_FAILED ("no row") for an empty
// result, a statement without a result set, a cursor past the first row,
// or a first row the data source failed to deliver (see FetchRow).
std::uint32_t ROWLINK_CALL StatementFirstRow(RowlinkHandle handle) {
    auto* statement = ObjectOf<Statement>(handle, Kind::Statement);
    if (statement == nullptr)
        return ROWLINK_FAILED;
    switch (statement->cursor) {
        case Cursor::BeforeFirst:
            return FetchRow(*statement);
        case Cursor::OnRow:
            if (statement->rowNumber == 1)
                return ROWLINK_OK;
            NoteRefusal("the cursor has moved past the first row");
            return ROWLINK_FAILED;
        default:
            return ROWLINK_FAILED;
    }
}

// Moves to the next row; ROWLINK_FAILED at the end of the rows or on a
// failure, which the rows-failed field tells apart (see FetchRow). Past the
// second row the rows come in blocks where they can (row_block.h).
std::uint32_t ROWLINK_CALL StatementNextRow(RowlinkHandle handle) {
    auto* statement = ObjectOf<Statement>(handle, Kind::Statement);
    if (statement == nullptr ||
        (statement->cursor != Cursor::BeforeFirst && statement->cursor != Cursor::OnRow))
        return ROWLINK_FAILED;
    if (statement->cursor == Cursor::OnRow && statement->rowNumber == 2)
        StartRowBlocks(*statement);
    return FetchRow(*statement);
}

// Sets the form of one column, or of every column (also those a later
// execution describes) for ROWLINK_ALL_COLUMNS.
std::uint32_t ROWLINK_CALL StatementSetForm(RowlinkHandle handle, std::int32_t column,
                                            std::uint32_t form) {
    auto* statement = ObjectOf<Statement>(handle, Kind::Statement);
    if (statement == nullptr || (form != ROWLINK_FORM_TEXT && form != ROWLINK_FORM_TIME_RECORD))
        return ROWLINK_FAILED;
    if (column == ROWLINK_ALL_COLUMNS) {
        statement->form = form;
        for (SQLSMALLINT i = 0; i < statement->columnCount; ++i)
            statement->columns[i].form = form;
        return ROWLINK_OK;
    }
    if (column < 1 || column > statement->columnCount)
        return ROWLINK_FAILED;
    statement->columns[column - 1].form = form;
    return ROWLINK_OK;
}

// Delivers the current row's value of column in the column's form. The
// indicator receives the bytes delivered, ROWLINK_NULL_INDICATOR for a null
// value, or for a text cut to fit the capacity its whole length (capacity or
// more). ROWLINK_FAILED when no value could be delivered: the indicator is
// then 0, never the null indicator, and the reason is the last diagnostic.
// Past the second row, a one-column text result comes from rows read in
// blocks (row_block.h), which refuse a value they cut when it is asked for
// into more room than the first row was.
std::uint32_t ROWLINK_CALL StatementGetData(RowlinkHandle handle, std::uint32_t column,
                                            std::uint32_t capacity, void* buffer,
                                            std::int32_t* indicator) {
    std::int32_t unused = 0;
    std::int32_t* delivered = indicator == nullptr ? &unused : indicator;
    *delivered = 0;
    auto* statement = ObjectOf<Statement>(handle, Kind::Statement);
    if (statement == nullptr || statement->cursor != Cursor::OnRow || column < 1 ||
        column > static_cast<std::uint32_t>(statement->columnCount) || buffer == nullptr ||
        capacity == 0) {
        NoteRefusal("no value to deliver: no current row, no such column or no buffer");
        return ROWLINK_FAILED;
    }
    const auto number = static_cast<SQLUSMALLINT>(column);
    std::uint32_t result =
        statement->columns[column - 1].form == ROWLINK_FORM_TIME_RECORD
            ? DeliverTimeRecord(*statement, number, capacity, static_cast<unsigned char*>(buffer),
                                delivered)
            : DeliverText(*statement, number, capacity, static_cast<char*>(buffer), delivered);
    if (result != ROWLINK_OK)
        *delivered = 0;
    return result;
}

// Points *text at the current row's value of column in text form, as
// StatementGetData into capacity bytes would deliver it, indicator and
// answer alike, without copying it out: into the block of rows, or a buffer
// of the statement's own for a row read on its own. The text is valid until
// the cursor moves, the statement runs again or is released; on a failure
// it is the empty text.
std::uint32_t ROWLINK_CALL StatementPeekText(RowlinkHandle handle, std::uint32_t column,
                                             std::uint32_t capacity, const char** text,
                                             std::int32_t* indicator) {
    static const char kNothing[] = "";
    std::int32_t unused = 0;
    std::int32_t* delivered = indicator == nullptr ? &unused : indicator;
    *delivered = 0;
    if (text == nullptr)
        return ROWLINK_FAILED;
    *text = kNothing;
    auto* statement = ObjectOf<Statement>(handle, Kind::Statement);
    if (statement == nullptr || statement->cursor != Cursor::OnRow || column < 1 ||
        column > static_cast<std::uint32_t>(statement->columnCount) || capacity == 0 ||
        statement->columns[column - 1].form != ROWLINK_FORM_TEXT) {
        NoteRefusal("no text to deliver: no current row, no such column, no room or not text");
        return ROWLINK_FAILED;
    }
    std::uint32_t result = ROWLINK_FAILED;
    if (statement->block != nullptr && column == 1 &&
        statement->columns[0].typeCode != ROWLINK_TYPE_FLOAT &&
        PeekBlockText(*statement, capacity, text, delivered, result)) {
        if (result != ROWLINK_OK)
            *delivered = 0;
        return result;
    }
    if (statement->peekedCapacity < capacity) {
        char* room = static_cast<char*>(std::realloc(statement->peeked, capacity));
        if (room == nullptr) {
            NoteRefusal("out of memory for a value");
            return ROWLINK_FAILED;
        }
        statement->peeked = room;
        statement->peekedCapacity = capacity;
    }
    result = DeliverText(*statement, static_cast<SQLUSMALLINT>(column), capacity, statement->peeked,
                         delivered);
    if (result != ROWLINK_OK) {
        *delivered = 0;
        statement->peeked[0] = '\0';
    }
    *text = statement->peeked;
    return result;
}

// Points texts[0] and indicators[0] at the current row's value of column as
// StatementPeekText into capacity bytes would, with its answer, and the
// next ones at those of up to room - 1 rows after it that the library
// already holds (rows read in blocks), each as StatementPeekText would
// after a StatementNextRow; the last of them is then the current row.
// *count receives the rows pointed at, 0 when the current row's value could
// not be delivered. Rows stop before one the data source failed to deliver,
// which the next StatementNextRow moves onto, and at the end of the block.
// The texts are valid until the cursor moves on, the statement runs again
// or is released.
std::uint32_t ROWLINK_CALL StatementPeekRows(RowlinkHandle handle, std::uint32_t column,
                                             std::uint32_t capacity, std::uint32_t room,
                                             const char** texts, std::int32_t* indicators,
                                             std::uint32_t* count) {
    std::uint32_t unused = 0;
    std::uint32_t* peeked = count == nullptr ? &unused : count;
    *peeked = 0;
    if (texts == nullptr || indicators == nullptr || room == 0) {
        NoteRefusal("no room for the rows' texts");
        return ROWLINK_FAILED;
    }
    const std::uint32_t result = StatementPeekText(handle, column, capacity, texts, indicators);
    if (result != ROWLINK_OK)
        return result;
    *peeked = 1;
    auto* statement = ObjectOf<Statement>(handle, Kind::Statement);
    if (statement->block != nullptr && column == 1 && room > 1 &&
        statement->columns[0].typeCode != ROWLINK_TYPE_FLOAT) {
        const std::uint32_t following =
            PeekFollowingBlockRows(*statement, capacity, room - 1, texts + 1, indicators + 1);
        statement->rowNumber += following;
        *peeked += following;
    }
    return ROWLINK_OK;
}

}  // namespace rowlink
