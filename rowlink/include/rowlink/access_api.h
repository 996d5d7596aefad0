// The data-access interface rowlink offers a driver: its entry routine, the
// dispatcher, the table of entries it fills, the records exchanged through
// it and the byte offsets of the object fields a driver reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../../../interfaces/data_access_table.h"

#if defined(_WIN32) && !defined(_WIN64)
#define ROWLINK_CALL __stdcall
#else
#define ROWLINK_CALL
#endif

#if defined(_WIN32)
#define ROWLINK_EXPORT
#else
#define ROWLINK_EXPORT __attribute__((visibility("default")))
#endif

// Results of the entries.
inline constexpr std::uint32_t ROWLINK_OK = 500;
inline constexpr std::uint32_t ROWLINK_FAILED = 501;
inline constexpr std::uint32_t ROWLINK_CANCELLED = 502;
inline constexpr std::uint32_t ROWLINK_UNHANDLED = 503;

// Dispatcher messages.
inline constexpr std::uint32_t ROWLINK_ATTACH = 0x8000;
inline constexpr std::uint32_t ROWLINK_DETACH = 0x8100;

// Message number of the login request sent to the driver's DALCallBack.
inline constexpr std::uint32_t ROWLINK_LOGIN_REQUEST = 0x2005;

// Value forms of StatementSetForm; ROWLINK_ALL_COLUMNS names every column.
inline constexpr std::int32_t ROWLINK_ALL_COLUMNS = -1;
inline constexpr std::uint32_t ROWLINK_FORM_TEXT = 1;
inline constexpr std::uint32_t ROWLINK_FORM_TIME_RECORD = 8;

// StatementClose mode that also frees the statement's ODBC handle.
inline constexpr std::uint32_t ROWLINK_CLOSE_AND_FREE = 3;

// Indicator StatementGetData sets for a null value.
inline constexpr std::int32_t ROWLINK_NULL_INDICATOR = -2;

// The first two words rowlink's entry routine writes.
inline constexpr std::uintptr_t ROWLINK_INTERFACE_VERSION = 1;
inline constexpr std::size_t ROWLINK_API_SLOTS = DATA_ACCESS_SLOTS;

// A rowlink object: the address of one of its records.
using RowlinkHandle = std::uintptr_t;
using RowlinkModule = void*;  // HMODULE on Windows, the dlopen handle elsewhere
using RowlinkSlot = void (*)();

// Byte offsets of the object fields a driver reads, the same on every
// width. Address fields are pointer-sized and unaligned on 64-bit targets;
// they are read and written with memcpy.
inline constexpr std::size_t ROWLINK_STATEMENT_QUERY = 28;        // address of its query
inline constexpr std::size_t ROWLINK_STATEMENT_RESULT_SET = 60;   // 32-bit, nonzero with columns
inline constexpr std::size_t ROWLINK_STATEMENT_ROWS_FAILED = 64;  // 32-bit, below
inline constexpr std::size_t ROWLINK_STATEMENT_COLUMNS = 92;      // address of column array
inline constexpr std::size_t ROWLINK_QUERY_USAGE = 16;            // 32-bit usage count
inline constexpr std::size_t ROWLINK_QUERY_CONNECTION = 24;       // address of its connection
inline constexpr std::size_t ROWLINK_CONNECTION_USAGE = 16;       // 32-bit usage count
inline constexpr std::size_t ROWLINK_CONNECTION_LITERALS = 20;    // 32-bit literal rules, below
inline constexpr std::size_t ROWLINK_CONNECTION_QUOTING = 24;  // 32-bit identifier quoting, below
inline constexpr std::size_t ROWLINK_CONNECTION_LOST = 28;     // 32-bit, below
inline constexpr std::size_t ROWLINK_VISIBLE_BYTES = ROWLINK_STATEMENT_COLUMNS + sizeof(void*);

static_assert(ROWLINK_STATEMENT_RESULT_SET >= ROWLINK_STATEMENT_QUERY + sizeof(void*));
static_assert(ROWLINK_STATEMENT_ROWS_FAILED >= ROWLINK_STATEMENT_RESULT_SET + 4);
static_assert(ROWLINK_STATEMENT_COLUMNS >= ROWLINK_STATEMENT_ROWS_FAILED + 4);
static_assert(ROWLINK_QUERY_CONNECTION >= ROWLINK_QUERY_USAGE + 4);
static_assert(ROWLINK_CONNECTION_LITERALS >= ROWLINK_CONNECTION_USAGE + 4);
static_assert(ROWLINK_CONNECTION_QUOTING >= ROWLINK_CONNECTION_LITERALS + 4);
static_assert(ROWLINK_CONNECTION_LOST >= ROWLINK_CONNECTION_QUOTING + 4);

// A statement's ROWLINK_STATEMENT_ROWS_FAILED field tells the two reasons
// StatementFirstRow and StatementNextRow answer ROWLINK_FAILED apart: 0 when
// there is no further row, nonzero when the data source failed to deliver
// it (its diagnostic is the last one). Executing or closing clears it.

// What a connection's ROWLINK_CONNECTION_LITERALS field says of the string
// literals of its open session; ROWLINK_LITERALS_UNKNOWN while it is not
// open. Only with ROWLINK_LITERALS_PLAIN_BACKSLASH is a text written between
// single quotes, with its single quotes doubled, read back as that text.
inline constexpr std::uint32_t ROWLINK_LITERALS_UNKNOWN = 0;          // a backslash may escape
inline constexpr std::uint32_t ROWLINK_LITERALS_PLAIN_BACKSLASH = 1;  // pinned or by definition

// A connection's ROWLINK_CONNECTION_LOST field is nonzero when a statement
// found the session it took over idle closed by the server and the connect
// that was to replace it failed (its diagnostic is the last one): the
// connection is then not open, and the request failed as a connect fails.
// Opening the connection clears it.

// What a connection's ROWLINK_CONNECTION_QUOTING field says of how the
// database system of its open session quotes an identifier: between double
// quotes or between backticks, the closing character written twice inside;
// ROWLINK_QUOTING_NONE while it is not open, or when rowlink knows no
// quoting of the system's, so that only unquoted names can be written.
inline constexpr std::uint32_t ROWLINK_QUOTING_NONE = 0;
inline constexpr std::uint32_t ROWLINK_QUOTING_DOUBLE_QUOTES = 1;  // "a name", "" inside
inline constexpr std::uint32_t ROWLINK_QUOTING_BACKTICKS = 2;      // `a name`, `` inside

// Type codes a column description begins with (32-bit).
inline constexpr std::uint32_t ROWLINK_TYPE_TEXT = 1;  // character and GUID types
inline constexpr std::uint32_t ROWLINK_TYPE_DECIMAL = 2;
inline constexpr std::uint32_t ROWLINK_TYPE_INTEGER = 3;
inline constexpr std::uint32_t ROWLINK_TYPE_SMALL_INTEGER = 4;  // SMALLINT, TINYINT, BIT
inline constexpr std::uint32_t ROWLINK_TYPE_FLOAT = 6;          // REAL, FLOAT, DOUBLE
inline constexpr std::uint32_t ROWLINK_TYPE_DATE = 7;
inline constexpr std::uint32_t ROWLINK_TYPE_TIMESTAMP = 8;
inline constexpr std::uint32_t ROWLINK_TYPE_TIME = 9;
inline constexpr std::uint32_t ROWLINK_TYPE_BINARY = 10;
inline constexpr std::uint32_t ROWLINK_TYPE_INTERVAL = 11;
inline constexpr std::uint32_t ROWLINK_TYPE_OTHER = 16;
inline constexpr std::uint32_t ROWLINK_TYPE_BIG_INTEGER = 17;

// The record ConnectionOpen reads: zero-terminated texts at fixed offsets.
struct RowlinkConnectRequest {
    unsigned char reserved0[4];
    std::uint32_t sessionId;
    char firstOption[256];
    char dataSource[512];
    char secondOption[768];
    char userIds[256];
    char passwords[260];
};
static_assert(sizeof(RowlinkConnectRequest) == 2060);
static_assert(offsetof(RowlinkConnectRequest, sessionId) == 4);
static_assert(offsetof(RowlinkConnectRequest, firstOption) == 8);
static_assert(offsetof(RowlinkConnectRequest, dataSource) == 264);
static_assert(offsetof(RowlinkConnectRequest, secondOption) == 776);
static_assert(offsetof(RowlinkConnectRequest, userIds) == 1544);
static_assert(offsetof(RowlinkConnectRequest, passwords) == 1800);

// The record the driver's DALCallBack fills for a login request.
struct RowlinkLoginReply {
    char userId[256];
    char password[256];
};
static_assert(sizeof(RowlinkLoginReply) == 512);
static_assert(offsetof(RowlinkLoginReply, password) == 256);

// The driver's DALCallBack: (0, 0, message, 0, reply) -> 500, 502 or 503.
using RowlinkCallBack = std::uint32_t(ROWLINK_CALL*)(std::uint32_t first, std::uint32_t second,
                                                     std::uint32_t message, std::uint32_t fourth,
                                                     RowlinkLoginReply* reply);

struct RowlinkApi;

using RowlinkDispatch = std::uint32_t(ROWLINK_CALL*)(std::uint32_t message, RowlinkModule module,
                                                     RowlinkApi* api);

// What AccessEntry fills: the interface version, the table's slot count and
// the dispatcher.
struct RowlinkEntryInfo {
    std::uintptr_t version;
    std::uintptr_t slots;
    RowlinkDispatch dispatch;
};
static_assert(offsetof(RowlinkEntryInfo, dispatch) == 2 * sizeof(void*));

// The table ROWLINK_ATTACH fills, made from the list of its slots. Entry i
// sits in slot i; a slot is 4 bytes on the 32-bit target and pointer-sized
// elsewhere.
struct RowlinkApi : DataAccessTable<RowlinkConnectRequest> {};
static_assert(DataAccessSlotsInPlace<RowlinkApi>());
static_assert(sizeof(RowlinkApi) == ROWLINK_API_SLOTS * sizeof(void*));

// Sets every entry of table, a RowlinkApi, to the routine of the entry's name
// where the statement stands; the unused slots are left as they are.
#define ROWLINK_FILL_GAP(slot, count)
#define ROWLINK_FILL_ENTRY(slot, result, name, params, failure) filled.name = &name;
#define ROWLINK_FILL_TABLE(table)                               \
    do {                                                        \
        RowlinkApi& filled = (table);                           \
        DATA_ACCESS_TABLE(ROWLINK_FILL_GAP, ROWLINK_FILL_ENTRY) \
    } while (false)

extern "C" {
// Fills info's three words; ROWLINK_OK, or ROWLINK_FAILED for a null info.
ROWLINK_EXPORT std::uint32_t ROWLINK_CALL AccessEntry(RowlinkEntryInfo* info,
                                                      std::uint32_t reserved);
}
