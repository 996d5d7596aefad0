// The driver's copy of the data-access interface against the data-access
// library's own header.
#include "mirror.h"
#include "rowlink/access_api.h"
#include "sqlgate/platform/dal_api.h"
#include "sqlgate/platform/data_access.h"

// Checks at compile time that the driver's data-access declarations and those of
// rowlink/access_api.h agree in values, handle types, record layouts and routine types; nothing
// here runs, and a mismatch stops the build. The record pairs come first, because field and
// routine types that mention one of these records are translated through them before being
// compared. Constants and handle types follow, then sizes and fields record by record, and last
// the table of routines, slot by slot. A specialisation of Counterpart must precede its first use,
// so a new record's pair belongs in the opening group.
MIRROR_RECORD(ConnectRequest, RowlinkConnectRequest);
MIRROR_RECORD(LoginReply, RowlinkLoginReply);
MIRROR_RECORD(AccessApi, RowlinkApi);
MIRROR_RECORD(AccessEntryInfo, RowlinkEntryInfo);

// Answers, messages, forms, arguments and object fields.
MIRROR_VALUE(ACCESS_OK, ROWLINK_OK);
MIRROR_VALUE(ACCESS_FAILED, ROWLINK_FAILED);
MIRROR_VALUE(ACCESS_CANCELLED, ROWLINK_CANCELLED);
MIRROR_VALUE(ACCESS_UNHANDLED, ROWLINK_UNHANDLED);
MIRROR_VALUE(ACCESS_ATTACH, ROWLINK_ATTACH);
MIRROR_VALUE(ACCESS_DETACH, ROWLINK_DETACH);
MIRROR_VALUE(ACCESS_LOGIN_REQUEST, ROWLINK_LOGIN_REQUEST);
MIRROR_VALUE(ACCESS_ALL_COLUMNS, ROWLINK_ALL_COLUMNS);
MIRROR_VALUE(ACCESS_FORM_TEXT, ROWLINK_FORM_TEXT);
MIRROR_VALUE(ACCESS_FORM_TIME_RECORD, ROWLINK_FORM_TIME_RECORD);
MIRROR_VALUE(ACCESS_CLOSE_MODE, ROWLINK_CLOSE_AND_FREE);
MIRROR_VALUE(NULL_INDICATOR, ROWLINK_NULL_INDICATOR);
// The offset constants are compared as plain numbers. No offsetof ties them to a record here, so
// the check shows that both sides agree, not where a field lies.
MIRROR_VALUE(STATEMENT_QUERY_OFFSET, ROWLINK_STATEMENT_QUERY);
MIRROR_VALUE(STATEMENT_RESULT_SET_OFFSET, ROWLINK_STATEMENT_RESULT_SET);
MIRROR_VALUE(STATEMENT_ROWS_FAILED_OFFSET, ROWLINK_STATEMENT_ROWS_FAILED);
MIRROR_VALUE(STATEMENT_COLUMNS_OFFSET, ROWLINK_STATEMENT_COLUMNS);
MIRROR_VALUE(QUERY_USAGE_OFFSET, ROWLINK_QUERY_USAGE);
MIRROR_VALUE(QUERY_CONNECTION_OFFSET, ROWLINK_QUERY_CONNECTION);
MIRROR_VALUE(CONNECTION_USAGE_OFFSET, ROWLINK_CONNECTION_USAGE);
MIRROR_VALUE(CONNECTION_LITERALS_OFFSET, ROWLINK_CONNECTION_LITERALS);
MIRROR_VALUE(LITERALS_UNKNOWN, ROWLINK_LITERALS_UNKNOWN);
MIRROR_VALUE(LITERALS_PLAIN_BACKSLASH, ROWLINK_LITERALS_PLAIN_BACKSLASH);
MIRROR_VALUE(COLUMN_TEXT, ROWLINK_TYPE_TEXT);
MIRROR_VALUE(COLUMN_DECIMAL, ROWLINK_TYPE_DECIMAL);
MIRROR_VALUE(COLUMN_INTEGER, ROWLINK_TYPE_INTEGER);
MIRROR_VALUE(COLUMN_SMALL_INTEGER, ROWLINK_TYPE_SMALL_INTEGER);
MIRROR_VALUE(COLUMN_FLOAT, ROWLINK_TYPE_FLOAT);
MIRROR_VALUE(COLUMN_DATE, ROWLINK_TYPE_DATE);
MIRROR_VALUE(COLUMN_TIMESTAMP, ROWLINK_TYPE_TIMESTAMP);
MIRROR_VALUE(COLUMN_TIME, ROWLINK_TYPE_TIME);
MIRROR_VALUE(COLUMN_BINARY, ROWLINK_TYPE_BINARY);
MIRROR_VALUE(COLUMN_BIG_INTEGER, ROWLINK_TYPE_BIG_INTEGER);
MIRROR_VALUE(ACCESS_API_SLOTS, ROWLINK_API_SLOTS);

// Handles have no MIRROR_RECORD pair, and an unpaired type maps to itself, so a signature that
// mentions AccessHandle can match only if both sides name one identical type.
static_assert(std::is_same_v<AccessHandle, RowlinkHandle>);
static_assert(std::is_same_v<HostModule, RowlinkModule>);
static_assert(std::is_same_v<RawRoutine, RowlinkSlot>);

// Equal sizes also catch a member added at the end, which the field checks below would miss.
MIRROR_SIZE(ConnectRequest, RowlinkConnectRequest);
MIRROR_FIELD(ConnectRequest, RowlinkConnectRequest, reserved0, reserved0);
MIRROR_FIELD(ConnectRequest, RowlinkConnectRequest, sessionId, sessionId);
MIRROR_FIELD(ConnectRequest, RowlinkConnectRequest, firstOption, firstOption);
MIRROR_FIELD(ConnectRequest, RowlinkConnectRequest, dataSource, dataSource);
MIRROR_FIELD(ConnectRequest, RowlinkConnectRequest, secondOption, secondOption);
MIRROR_FIELD(ConnectRequest, RowlinkConnectRequest, userIds, userIds);
MIRROR_FIELD(ConnectRequest, RowlinkConnectRequest, passwords, passwords);

MIRROR_SIZE(LoginReply, RowlinkLoginReply);
MIRROR_FIELD(LoginReply, RowlinkLoginReply, userId, userId);
MIRROR_FIELD(LoginReply, RowlinkLoginReply, password, password);

MIRROR_SIZE(AccessEntryInfo, RowlinkEntryInfo);
// Fields are paired by place, not by name: first must share version's offset and type, and second
// those of slots.
MIRROR_FIELD(AccessEntryInfo, RowlinkEntryInfo, first, version);
MIRROR_FIELD(AccessEntryInfo, RowlinkEntryInfo, second, slots);
MIRROR_FIELD(AccessEntryInfo, RowlinkEntryInfo, dispatch, dispatch);
static_assert(kMirrors<AccessDispatchRoutine, RowlinkDispatch>);
// AccessEntry appears only inside decltype, so its type is checked without calling it or needing
// its definition.
static_assert(kMirrors<AccessEntryRoutine, decltype(&AccessEntry)>);

// The driver's login callback, as the library calls it.
static_assert(kMirrors<decltype(&DALCallBack), RowlinkCallBack>);

#define MIRROR_ENTRY(entry) MIRROR_FIELD(AccessApi, RowlinkApi, entry, entry)
MIRROR_SIZE(AccessApi, RowlinkApi);
// The unused members are compared too. Should one be an array, its length belongs to its type, so
// a gap that grows on one side fails at the gap itself.
MIRROR_ENTRY(unused0);
MIRROR_ENTRY(EnvironmentCreate);
MIRROR_ENTRY(EnvironmentDestroy);
MIRROR_ENTRY(unused4);
MIRROR_ENTRY(BufferAllocate);
MIRROR_ENTRY(BufferFree);
MIRROR_ENTRY(unused16);
MIRROR_ENTRY(ConnectionCreate);
MIRROR_ENTRY(unused18);
MIRROR_ENTRY(ConnectionOpen);
MIRROR_ENTRY(ConnectionDestroy);
MIRROR_ENTRY(unused22);
MIRROR_ENTRY(QueryCreate);
MIRROR_ENTRY(unused32);
MIRROR_ENTRY(QueryBindConnection);
MIRROR_ENTRY(QuerySetText);
MIRROR_ENTRY(unused36);
MIRROR_ENTRY(StatementCreate);
MIRROR_ENTRY(StatementDestroy);
MIRROR_ENTRY(unused39);
MIRROR_ENTRY(StatementBindQuery);
MIRROR_ENTRY(unused41);
MIRROR_ENTRY(StatementClose);
MIRROR_ENTRY(StatementCheckColumn);
MIRROR_ENTRY(unused44);
MIRROR_ENTRY(StatementExecute);
MIRROR_ENTRY(unused46);
MIRROR_ENTRY(StatementFirstRow);
MIRROR_ENTRY(unused50);
MIRROR_ENTRY(StatementNextRow);
MIRROR_ENTRY(unused52);
MIRROR_ENTRY(StatementSetForm);
MIRROR_ENTRY(StatementGetData);
MIRROR_ENTRY(unused55);
#undef MIRROR_ENTRY
