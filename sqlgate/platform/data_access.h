// The data-access library as the driver sees it: its entry routine, its
// dispatcher, the table of entries it fills, the records exchanged with it
// and the fields of its objects that the driver reads.
#pragma once

#include <type_traits>

#include "../../interfaces/data_access_table.h"
#include "abi.h"

// Results of data-access entries.
inline constexpr std::uint32_t ACCESS_OK = 500;
inline constexpr std::uint32_t ACCESS_FAILED = 501;
inline constexpr std::uint32_t ACCESS_CANCELLED = 502;
inline constexpr std::uint32_t ACCESS_UNHANDLED = 503;

// Dispatcher messages.
inline constexpr std::uint32_t ACCESS_ATTACH = 0x8000;
inline constexpr std::uint32_t ACCESS_DETACH = 0x8100;

// Message number of the login request the library sends to DALCallBack.
inline constexpr std::uint32_t ACCESS_LOGIN_REQUEST = 0x2005;

// Value forms of StatementSetForm.
inline constexpr std::int32_t ACCESS_ALL_COLUMNS = -1;
inline constexpr std::uint32_t ACCESS_FORM_TEXT = 1;
inline constexpr std::uint32_t ACCESS_FORM_TIME_RECORD = 8;

// Indicator StatementGetData sets for a null value.
inline constexpr std::int32_t NULL_INDICATOR = -2;

// Arguments the driver passes where the library defines the meaning.
inline constexpr std::uint32_t ACCESS_ENVIRONMENT_FLAGS = 0xC000;
inline constexpr std::uint32_t ACCESS_CLOSE_MODE = 3;

// A data-access object: the address of one of the library's records.
using AccessHandle = std::uintptr_t;

// Byte offsets of the object fields the driver reads. They are the same on
// every width; fields holding an address are pointer-sized and unaligned on
// 64-bit targets, so they are read with memcpy, by core/access_objects.h alone.
inline constexpr std::size_t STATEMENT_QUERY_OFFSET = 28;        // address of its query
inline constexpr std::size_t STATEMENT_RESULT_SET_OFFSET = 60;   // 32-bit, nonzero with rows
inline constexpr std::size_t STATEMENT_ROWS_FAILED_OFFSET = 64;  // 32-bit, below
inline constexpr std::size_t STATEMENT_COLUMNS_OFFSET = 92;      // address of column array
inline constexpr std::size_t QUERY_USAGE_OFFSET = 16;            // 32-bit usage count
inline constexpr std::size_t QUERY_CONNECTION_OFFSET = 24;       // address of its connection
inline constexpr std::size_t CONNECTION_USAGE_OFFSET = 16;       // 32-bit usage count
inline constexpr std::size_t CONNECTION_LITERALS_OFFSET = 20;    // 32-bit literal rules, below
inline constexpr std::size_t CONNECTION_QUOTING_OFFSET = 24;     // 32-bit identifier quoting
inline constexpr std::size_t CONNECTION_LOST_OFFSET = 28;        // 32-bit, below

// The statement's rows-failed field: when StatementFirstRow or
// StatementNextRow answers ACCESS_FAILED, 0 means the rows have ended and
// nonzero that the data source failed to deliver the next one.

// The connection's lost field: nonzero after a statement failed because the
// session taken over for it had been closed by the server and the connect
// that was to replace it failed. The request then failed as a connect does.

// What the connection's literal-rules field says of the string literals of
// its open session. Only with LITERALS_PLAIN_BACKSLASH is a backslash an
// ordinary character, so that doubling the single quotes of a text makes a
// literal that reads back as that text; LITERALS_UNKNOWN (also a connection
// that is not open) means a backslash may be an escape.
inline constexpr std::uint32_t LITERALS_UNKNOWN = 0;
inline constexpr std::uint32_t LITERALS_PLAIN_BACKSLASH = 1;

// What the connection's quoting field says of how the database system of
// its open session quotes an identifier: between double quotes or between
// backticks, the closing character written twice inside. QUOTING_NONE (also
// a connection that is not open) means no quoting is known, so that only
// unquoted names can be written.
inline constexpr std::uint32_t QUOTING_NONE = 0;
inline constexpr std::uint32_t QUOTING_DOUBLE_QUOTES = 1;
inline constexpr std::uint32_t QUOTING_BACKTICKS = 2;

// Type codes that begin a column description (32-bit).
inline constexpr std::uint32_t COLUMN_TEXT = 1;
inline constexpr std::uint32_t COLUMN_DECIMAL = 2;
inline constexpr std::uint32_t COLUMN_INTEGER = 3;
inline constexpr std::uint32_t COLUMN_SMALL_INTEGER = 4;
inline constexpr std::uint32_t COLUMN_FLOAT = 6;
inline constexpr std::uint32_t COLUMN_DATE = 7;
inline constexpr std::uint32_t COLUMN_TIMESTAMP = 8;
inline constexpr std::uint32_t COLUMN_TIME = 9;
inline constexpr std::uint32_t COLUMN_BINARY = 10;
inline constexpr std::uint32_t COLUMN_BIG_INTEGER = 17;

// The record handed to ConnectionOpen: zero-terminated texts at fixed
// offsets, zero elsewhere.
struct ConnectRequest {
    unsigned char reserved0[4];
    std::uint32_t sessionId;
    char firstOption[256];
    char dataSource[512];
    char secondOption[768];
    char userIds[256];
    char passwords[260];
};
static_assert(sizeof(ConnectRequest) == 2060);
static_assert(offsetof(ConnectRequest, sessionId) == 4);
static_assert(offsetof(ConnectRequest, firstOption) == 8);
static_assert(offsetof(ConnectRequest, dataSource) == 264);
static_assert(offsetof(ConnectRequest, secondOption) == 776);
static_assert(offsetof(ConnectRequest, userIds) == 1544);
static_assert(offsetof(ConnectRequest, passwords) == 1800);

// The record DALCallBack fills for a login request.
struct LoginReply {
    char userId[256];
    char password[256];
};
static_assert(sizeof(LoginReply) == 512);
static_assert(offsetof(LoginReply, password) == 256);

// The date-time record of form 8: 16-bit fields; year, month, day for a date,
// hour, minute, second for a time, all six for a timestamp.
inline constexpr std::size_t COLUMN_TIME_RECORD_SIZE = 12;

struct AccessApi;

using AccessDispatchRoutine = std::uint32_t(SG_CALL*)(std::uint32_t message, HostModule module,
                                                      AccessApi* api);

// Filled by the library's entry routine: its interface version, its table's
// slot count and its dispatcher, of which the driver reads the dispatcher.
struct AccessEntryInfo {
    std::uintptr_t version;
    std::uintptr_t slots;
    AccessDispatchRoutine dispatch;
};
static_assert(offsetof(AccessEntryInfo, dispatch) == 2 * sizeof(void*));
static_assert(sizeof(AccessEntryInfo) == 3 * sizeof(void*));

using AccessEntryRoutine = std::uint32_t(SG_CALL*)(AccessEntryInfo* info, std::uint32_t reserved);

// The table the library fills in answer to ACCESS_ATTACH, made from the
// list of its slots. Entry i sits in slot i; a slot is 4 bytes on the 32-bit
// target and pointer-sized elsewhere.
struct AccessApi : DataAccessTable<ConnectRequest> {};
static_assert(DataAccessSlotsInPlace<AccessApi>());
static_assert(std::is_same_v<AccessApi::Handle, AccessHandle>);
static_assert(std::is_same_v<AccessApi::Module, HostModule>);
static_assert(std::is_same_v<AccessApi::Slot, RawRoutine>);
inline constexpr std::size_t ACCESS_API_SLOTS = DATA_ACCESS_SLOTS;
static_assert(sizeof(AccessApi) == ACCESS_API_SLOTS * sizeof(void*));
static_assert(!kNarrowTarget || offsetof(AccessApi, StatementGetData) == 4 * 54);
