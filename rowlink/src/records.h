// rowlink's objects: heap records that begin with the bytes a driver reads
// at their documented offsets, each owned by the environment it was made in
// and linked into that environment's list until it is released.
#pragma once

#include "odbc.h"

#include <cstddef>
#include <cstdint>

#include "declare_fetch.h"
#include "host_settings.h"
#include "literal_rules.h"
#include "rowlink/access_api.h"

namespace rowlink {

struct Credentials;

enum class Kind : std::uint32_t {
    Released = 0,
    Environment = 0x524C0001,
    Buffer,
    Connection,
    Query,
    Statement,
};

struct Environment;

// The part every object shares. visible holds the driver-visible fields;
// the handle of an object is the address of its record, and so of visible.
struct Record {
    unsigned char visible[ROWLINK_VISIBLE_BYTES];
    Kind kind;
    Environment* owner;  // null for an environment
    Record* previous;
    Record* next;
    std::size_t size;  // bytes allocated for it
};

struct Environment {
    Record head;
    SQLHENV odbc;
    RowlinkModule driverModule;
    Record* first;          // the objects made in it, newest first
    HostSettings settings;  // of the request it serves
};

// A block of BufferAllocate: the record, then the caller's bytes.
struct Buffer {
    Record head;
    alignas(std::max_align_t) unsigned char bytes[1];
};

struct Connection {
    Record head;
    SQLHDBC odbc;
    bool open;
    Credentials* key;  // the texts the open session was made with, when it may be kept
    bool refused;      // the data source refused a statement on the open session
    bool commandRan;   // it ran a text other than a plain SELECT of the driver's queries
    bool unchecked;    // taken over idle without a round trip: not yet shown to be alive
    SQLHSTMT spare;    // a closed statement handle on the open session, for the next statement
    std::uint32_t spareMaxRows;  // the row limit spare holds (row_limit.h)
    std::uint32_t queryTimeout;  // the query timeout the open session was connected under
    LiteralSystem system;        // the database system of the open session
    CursorMode cursor;           // where the open session stands with psqlODBC's cursor mode
};

struct Query {
    Record head;
    Connection* connection;
    char* text;    // the accepted text, zero-terminated; null for none
    bool select;   // the text is a plain SELECT (IsSelect)
    SQLHSTMT ran;  // the text run on ranOn, waiting for a statement; or null
    // The row limit ran holds (row_limit.h).
    std::uint32_t ranMaxRows;
    Connection* ranOn;
    SQLRETURN ranResult;  // what running it answered
    bool ranLimited;      // it ran within the row limit (row_limit.h)
};

// Column description whose address the statement's column array holds.
struct Column {
    std::uint32_t typeCode;  // first, as a driver reads it
    SQLSMALLINT sqlType;
    std::uint32_t form;
};

enum class Cursor { None, BeforeFirst, OnRow, Ended };

// What moving a cursor forward came to: a row, the end of the rows, or a
// failure of the data source to deliver the row.
enum class RowMove { OnRow, Ended, Failed };

struct RowBlock;

struct Statement {
    Record head;
    Query* query;
    SQLHSTMT odbc;
    Connection* odbcOn;  // connection odbc was allocated on
    // The row limit odbc holds (row_limit.h).
    std::uint32_t odbcMaxRows;
    SQLSMALLINT columnCount;
    Column* columns;
    Column** columnList;  // the array ROWLINK_STATEMENT_COLUMNS points to
    // The two arrays of a result of one column (the driver's queries), kept
    // in the record itself; larger results have them allocated.
    Column oneColumn;
    Column* oneColumnList[2];
    std::uint32_t form;  // form of columns described from now on
    Cursor cursor;
    std::uint32_t rowNumber;     // 1 on the first row
    std::uint32_t textCapacity;  // the largest asked for a text on the first row
    RowBlock* block;             // the rows read in blocks, or null
    char* peeked;                // a value StatementPeekText points at outside a block
    std::uint32_t peekedCapacity;
    bool rowsLimited;  // the result is read within the row limit (row_limit.h)
    bool readToEnd;    // a command's result, read to its end when closed
};

static_assert(offsetof(Environment, head) == 0 && offsetof(Buffer, head) == 0 &&
              offsetof(Connection, head) == 0 && offsetof(Query, head) == 0 &&
              offsetof(Statement, head) == 0);

// Makes a record of size bytes and kind, linked into owner (null for an
// environment), zeroed but for what lies past its first cleared bytes; null
// when memory is short. A record released earlier is made again when it is
// large enough: a request makes the same few objects every time.
Record* NewRecord(std::size_t size, Kind kind, Environment* owner, std::size_t cleared);

inline Record* NewRecord(std::size_t size, Kind kind, Environment* owner) {
    return NewRecord(size, kind, owner, size);
}

// Unlinks record from its owner and releases it: kept for the next record
// of its kind when none is kept yet, else freed.
void FreeRecord(Record* record);

// Frees the records kept for reuse.
void FreeKeptRecords();

// The record behind handle when it is live and of kind; null otherwise. In
// the header, as every entry of the library begins with it.
inline Record* RecordOf(RowlinkHandle handle, Kind kind) {
    auto* record = reinterpret_cast<Record*>(handle);
    return record != nullptr && record->kind == kind ? record : nullptr;
}

template <typename Object>
Object* ObjectOf(RowlinkHandle handle, Kind kind) {
    return reinterpret_cast<Object*>(RecordOf(handle, kind));
}

inline RowlinkHandle HandleOf(const void* object) {
    return reinterpret_cast<RowlinkHandle>(object);
}

// The driver-visible fields, read and written with memcpy.
void WriteWord(Record& record, std::size_t offset, std::uint32_t value);
std::uint32_t ReadWord(const Record& record, std::size_t offset);
void WriteAddress(Record& record, std::size_t offset, const void* address);

std::uint32_t LiveRecords();

// Overwrites size bytes with zeros in a way the compiler keeps.
void Wipe(void* bytes, std::size_t size);

// What releasing an object gives back besides its record (ODBC handles,
// texts, column descriptions); shared by the single-object entries and the
// environment's release.
void ReleaseConnection(Connection& connection);
void ReleaseQuery(Query& query);

// Statement handles on a connection's open session: the connection keeps
// one that a statement or query gave back, closed, for the next one to take
// (and with the session when it is kept), so that a request on a kept
// session allocates none. A handle's row limit goes with it, so that it is
// set only when a text needs another. TakeStatementHandle answers the
// spare, else a new one (false, with the diagnostic noted, when none can be
// had), and the row limit it holds in maxRows; GiveBackStatementHandle
// closes a handle (unless closed says its cursor is closed already) and
// keeps it, with the row limit it holds, as the spare of on when on is open
// and has none, else frees it (on may be null).
bool TakeStatementHandle(Connection& connection, SQLHSTMT& handle, std::uint32_t& maxRows);
void GiveBackStatementHandle(Connection* on, SQLHSTMT handle, std::uint32_t maxRows,
                             bool closed = false);

// A session taken over idle is used without a round trip of its own; the
// first statement on it shows whether the server still holds it.
// CheckTakenOverSession, before a statement that must not run twice, pins
// the session's literal rules again, which proves it alive, and replaces it
// with a fresh one when it is not: false when neither worked. A driver query
// that failed as the first statement on such a session may run again when
// LostWhenTakenOver says the ODBC driver now knows the session lost, and
// ReplaceLostSession has connected afresh (false: the connection is closed).
// The session's statements are released when it is replaced.
bool CheckTakenOverSession(Connection& connection);
bool LostWhenTakenOver(const Connection& connection);
bool ReplaceLostSession(Connection& connection);
// Closes and frees the statement's ODBC statement; false when reading a
// command's result to its end failed.
bool ReleaseStatement(Statement& statement);

// Frees the ODBC statement the query's text ran on, if any.
void DropRan(Query& query);

}  // namespace rowlink
