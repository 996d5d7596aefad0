// Connections: opening an ODBC data source by its DSN with the request's
// credentials, asking the driver for a login when the data source refuses
// them, and closing it again.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "connect_string.h"
#include "connection_cache.h"
#include "credentials.h"
#include "declare_fetch.h"
#include "diagnostics.h"
#include "entries.h"
#include "host_settings.h"
#include "odbc_text.h"
#include "records.h"
#include "row_limit.h"
#include "rowlink/diagnostics.h"
#include "session_changes.h"
#include "session_setup.h"
#include "timeouts.h"

namespace rowlink {
namespace {

// Connections open in a connection object, changed by requests of several
// threads; the cache counts the idle ones.
std::atomic<std::uint32_t> openConnections{0};

// True when name could be read as a connection string, which could name a
// driver library for the driver manager to load.
bool LooksLikeConnectionString(const char* name) {
    return std::strpbrk(name, "=;{") != nullptr;
}

RowlinkCallBack DriverCallBack(RowlinkModule module) {
    if (module == nullptr)
        return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<RowlinkCallBack>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), "DALCallBack")));
#else
    return reinterpret_cast<RowlinkCallBack>(dlsym(module, "DALCallBack"));
#endif
}

void ForgetKey(Connection& connection) {
    delete connection.key;
    connection.key = nullptr;
}

// Marks the session on odbc, of the traits given, as the connection's own,
// stating its literal rules and identifier quoting, with key, the record of
// the texts it was made with when it may be kept (null otherwise, which the
// connection then owns), and the query timeout it was connected under, so
// that it can be kept when released.
void TakeSession(Connection& connection, SQLHDBC odbc, SQLHSTMT spare, const SessionTraits& traits,
                 Credentials* key, std::uint32_t queryTimeout) {
    if (connection.odbc != SQL_NULL_HDBC && connection.odbc != odbc)
        SQLFreeHandle(SQL_HANDLE_DBC, connection.odbc);
    connection.odbc = odbc;
    connection.system = traits.system;
    connection.cursor = traits.cursor;
    WriteWord(connection.head, ROWLINK_CONNECTION_LITERALS, traits.literals);
    WriteWord(connection.head, ROWLINK_CONNECTION_QUOTING, traits.quoting);
    WriteWord(connection.head, ROWLINK_CONNECTION_LOST, 0);
    connection.open = true;
    connection.refused = false;
    connection.commandRan = false;
    connection.unchecked = false;
    connection.spare = spare;
    connection.spareMaxRows = traits.spareMaxRows;
    connection.queryTimeout = queryTimeout;
    ++openConnections;
    ForgetKey(connection);
    connection.key = key;
}

// Takes over the idle session kept for texts. Only the driver's own plain
// SELECTs ran on it since its literal rules were pinned and read back, so
// they stand, as do its other traits, and the session is taken without a
// call to the ODBC driver: unchecked, until its first statement shows that
// the server still holds it. False when none is kept.
bool Reuse(Connection& connection, const Credentials& texts) {
    SQLHSTMT spare = SQL_NULL_HSTMT;
    SessionTraits traits{};
    Credentials* key = nullptr;
    const HostSettings& settings = SettingsOf(*connection.head.owner);
    const std::uint32_t queryTimeout = settings.querySeconds;
    const SQLHDBC idle =
        TakeIdleConnection(texts, settings.keepSeconds, queryTimeout, spare, traits, key);
    if (idle == SQL_NULL_HDBC)
        return false;
    TakeSession(connection, idle, spare, traits, key, queryTimeout);
    connection.unchecked = true;
    return true;
}

// Connects odbc to the data source with texts, once no other connect or
// disconnect runs (session_changes.h).
bool ConnectOneAtATime(SQLHDBC odbc, const Credentials& texts, const HostSettings& settings,
                       bool& settingsCarried) {
    const std::lock_guard<std::mutex> held(SessionChangeLock());
    return ConnectToDataSource(odbc, texts, settings, settingsCarried);
}

// Whether the ODBC driver may connect a session of system, connected with
// or without rowlink's settings, again by itself, unasked and without what
// its connect pinned, once the server closes it: one of the MySQL family
// connected with the data source's own settings only (its driver's
// reconnect is then the data source's to turn on). It may do so between
// any two statements, the first included, so such a session is not kept
// (nothing would notice the loss on a session taken over without a round
// trip), and its literal rules are not stated: on the session made again
// a backslash is an escape.
bool MayReconnectUnpinned(LiteralSystem system, bool settingsCarried) {
    return !settingsCarried && system == LiteralSystem::MysqlFamily;
}

// A new session for texts, within the login timeout, with its literal rules
// pinned (allocating the ODBC connection handle first when it has none).
bool ConnectAfresh(Connection& connection, Credentials& texts) {
    if (connection.odbc == SQL_NULL_HDBC) {
        SQLHENV environment = connection.head.owner->odbc;
        if (!OdbcSucceeded(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection.odbc),
                           SQL_HANDLE_ENV, environment))
            return false;
    }
    const HostSettings& settings = ConnectSettingsOf(*connection.head.owner);
    LimitLoginTime(connection.odbc, settings.loginSeconds);
    SessionTraits traits{};
    bool settingsCarried = false;
    if (!ConnectOneAtATime(connection.odbc, texts, settings, settingsCarried) ||
        !PinLiteralRules(connection.odbc, traits.system, traits.literals, traits.cursor,
                         &traits.quoting))
        return false;
    if (traits.system == LiteralSystem::Postgres)
        ReadThroughCursor(connection.odbc, traits.cursor);
    const bool reconnects = MayReconnectUnpinned(traits.system, settingsCarried);
    if (reconnects)
        traits.literals = ROWLINK_LITERALS_UNKNOWN;
    Credentials* key =
        !reconnects && settings.keepSeconds > 0 ? new (std::nothrow) Credentials(texts) : nullptr;
    TakeSession(connection, connection.odbc, SQL_NULL_HSTMT, traits, key, settings.querySeconds);
    return true;
}

// A session for texts: a kept one when reuse is on and one is kept, else a
// new one.
bool Connect(Connection& connection, Credentials& texts) {
    return Reuse(connection, texts) || ConnectAfresh(connection, texts);
}

// Ends the connection's session: it goes to the idle cache when it was
// made with reuse on, only the driver's own plain SELECTs ran on it, none
// of them was refused, and the cache takes it; else it is disconnected. A
// command may leave anything behind (temporary tables, settings, prepared
// statements, listeners, locks, a transaction), and a refused statement a
// state of the data source's own, and no fresh session would answer with
// those. The connection's statements must be released first.
void Disconnect(Connection& connection) {
    if (!connection.open)
        return;
    SessionTraits traits{connection.system, ReadWord(connection.head, ROWLINK_CONNECTION_LITERALS),
                         ReadWord(connection.head, ROWLINK_CONNECTION_QUOTING), connection.cursor,
                         connection.spareMaxRows};
    connection.system = LiteralSystem::Unknown;
    connection.cursor = CursorMode::Unknown;
    WriteWord(connection.head, ROWLINK_CONNECTION_LITERALS, ROWLINK_LITERALS_UNKNOWN);
    WriteWord(connection.head, ROWLINK_CONNECTION_QUOTING, ROWLINK_QUOTING_NONE);
    connection.open = false;
    --openConnections;
    const SQLHSTMT spare = connection.spare;
    connection.spare = SQL_NULL_HSTMT;
    if (connection.key != nullptr && !connection.refused && !connection.commandRan &&
        KeepIdleConnection(connection.odbc, spare, traits, connection.key,
                           SettingsOf(*connection.head.owner).keepSeconds,
                           connection.queryTimeout)) {
        connection.odbc = SQL_NULL_HDBC;
    } else {
        if (spare != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, spare);
        DisconnectOneAtATime(connection.odbc);
    }
    ForgetKey(connection);
}

// Frees the ODBC statements of statements and queries on connection.
void ReleaseStatementsOn(Connection& connection) {
    Environment& environment = *connection.head.owner;
    for (Record* record = environment.first; record != nullptr; record = record->next) {
        if (record->kind == Kind::Statement) {
            auto& statement = *reinterpret_cast<Statement*>(record);
            if (statement.odbcOn == &connection)
                ReleaseStatement(statement);
        } else if (record->kind == Kind::Query) {
            auto& query = *reinterpret_cast<Query*>(record);
            if (query.ranOn == &connection)
                DropRan(query);
        }
    }
}

// Asks the driver for a user ID and password and connects once more with
// them. ROWLINK_OK, ROWLINK_CANCELLED when the driver answers that, else
// ROWLINK_FAILED.
std::uint32_t ConnectWithLogin(Connection& connection, Credentials& texts) {
    const RowlinkCallBack callBack = DriverCallBack(connection.head.owner->driverModule);
    if (callBack == nullptr)
        return ROWLINK_FAILED;
    RowlinkLoginReply reply{};
    const std::uint32_t answer = callBack(0, 0, ROWLINK_LOGIN_REQUEST, 0, &reply);
    std::uint32_t result = answer == ROWLINK_CANCELLED ? ROWLINK_CANCELLED : ROWLINK_FAILED;
    if (answer == ROWLINK_OK) {
        CopyField(texts.userId, reply.userId, sizeof reply.userId);
        CopyField(texts.password, reply.password, sizeof reply.password);
        if (Connect(connection, texts))
            result = ROWLINK_OK;
    }
    Wipe(&reply, sizeof reply);
    return result;
}

// Closes the connection's session, which is lost or cannot be trusted, and
// connects afresh with the texts it was made with. False when they are not
// known (reuse was turned off meanwhile) or the new connect fails, which
// the connection's lost field tells the driver.
bool ReplaceSession(Connection& connection) {
    if (connection.key == nullptr)
        return false;
    Credentials texts = *connection.key;
    ReleaseStatementsOn(connection);
    connection.refused = true;
    Disconnect(connection);
    if (ConnectAfresh(connection, texts))
        return true;
    WriteWord(connection.head, ROWLINK_CONNECTION_LOST, 1);
    return false;
}

// True when the ODBC driver holds the session on odbc lost. psqlODBC
// answers from its own state; MariaDB's driver pings the server, a round
// trip, so this is asked only once a statement has failed.
bool KnownDead(SQLHDBC odbc) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN rc = SQLGetConnectAttr(odbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

}  // namespace

bool TakeStatementHandle(Connection& connection, SQLHSTMT& handle, std::uint32_t& maxRows) {
    handle = connection.spare;
    connection.spare = SQL_NULL_HSTMT;
    maxRows = connection.spareMaxRows;
    if (handle != SQL_NULL_HSTMT)
        return true;
    // Taken as unknown: the row limit is set on its first text whatever the
    // ODBC driver starts a handle with.
    maxRows = kMaxRowsUnknown;
    if (OdbcSucceeded(SQLAllocHandle(SQL_HANDLE_STMT, connection.odbc, &handle), SQL_HANDLE_DBC,
                      connection.odbc))
        return true;
    handle = SQL_NULL_HSTMT;
    return false;
}

void GiveBackStatementHandle(Connection* on, SQLHSTMT handle, std::uint32_t maxRows, bool closed) {
    if (handle == SQL_NULL_HSTMT)
        return;
    if (on == nullptr || !on->open || on->spare != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, handle);
        return;
    }
    // Back to what a new handle is: no cursor, no query timeout (only a
    // request with one set it). Nothing binds parameters, and only the row
    // blocks bind columns, which they undo with themselves, as they do
    // their row arrays; the row limit goes with the handle.
    if (!closed)
        SQLFreeStmt(handle, SQL_CLOSE);
    if (SettingsOf(*on->head.owner).querySeconds > 0)
        SQLSetStmtAttr(handle, SQL_ATTR_QUERY_TIMEOUT, nullptr, 0);
    on->spare = handle;
    on->spareMaxRows = maxRows;
}

bool CheckTakenOverSession(Connection& connection) {
    if (!connection.unchecked)
        return true;
    connection.unchecked = false;
    std::uint32_t literals = ROWLINK_LITERALS_UNKNOWN;
    if (PinLiteralRules(connection.odbc, connection.system, literals, connection.cursor)) {
        WriteWord(connection.head, ROWLINK_CONNECTION_LITERALS, literals);
        return true;
    }
    // The failed pin disconnected the session, and a disconnect frees the
    // statement handles left on it: the spare one is gone.
    connection.spare = SQL_NULL_HSTMT;
    return ReplaceSession(connection);
}

bool LostWhenTakenOver(const Connection& connection) {
    return connection.unchecked && KnownDead(connection.odbc);
}

bool ReplaceLostSession(Connection& connection) {
    connection.unchecked = false;
    return ReplaceSession(connection);
}

void ReleaseConnection(Connection& connection) {
    ReleaseStatementsOn(connection);
    Environment& environment = *connection.head.owner;
    for (Record* record = environment.first; record != nullptr; record = record->next) {
        if (record->kind != Kind::Query)
            continue;
        auto& query = *reinterpret_cast<Query*>(record);
        if (query.connection == &connection) {
            query.connection = nullptr;
            WriteAddress(query.head, ROWLINK_QUERY_CONNECTION, nullptr);
        }
    }
    Disconnect(connection);
    if (connection.odbc != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, connection.odbc);
    connection.odbc = SQL_NULL_HDBC;
}

RowlinkHandle ROWLINK_CALL ConnectionCreate(RowlinkHandle environment) {
    auto* owner = ObjectOf<Environment>(environment, Kind::Environment);
    if (owner == nullptr)
        return 0;
    Record* record = NewRecord(sizeof(Connection), Kind::Connection, owner);
    if (record == nullptr)
        NoteRefusal("out of memory for a connection");
    return HandleOf(record);
}

std::uint32_t ROWLINK_CALL ConnectionOpen(RowlinkHandle handle,
                                          const RowlinkConnectRequest* request,
                                          std::uint32_t silent, std::uint32_t /*last*/) {
    auto* connection = ObjectOf<Connection>(handle, Kind::Connection);
    if (connection == nullptr || request == nullptr)
        return ROWLINK_FAILED;
    // Each copy fills its whole area, its rest with zeros.
    Credentials texts;
    CopyField(texts.dataSource, request->dataSource, sizeof request->dataSource);
    CopyField(texts.userId, request->userIds, sizeof request->userIds);
    CopyField(texts.password, request->passwords, sizeof request->passwords);
    if (texts.dataSource[0] == '\0' || LooksLikeConnectionString(texts.dataSource)) {
        NoteRefusal("refused data-source name: not a DSN");
        return ROWLINK_FAILED;
    }
    ReleaseStatementsOn(*connection);
    Disconnect(*connection);
    WriteWord(connection->head, ROWLINK_CONNECTION_LOST, 0);
    if (Connect(*connection, texts))
        return ROWLINK_OK;
    if (silent != 0 || connection->odbc == SQL_NULL_HDBC ||
        !LacksAuthorization(SQL_HANDLE_DBC, connection->odbc))
        return ROWLINK_FAILED;
    return ConnectWithLogin(*connection, texts);
}

void ROWLINK_CALL ConnectionDestroy(RowlinkHandle handle) {
    auto* connection = ObjectOf<Connection>(handle, Kind::Connection);
    if (connection == nullptr)
        return;
    ReleaseConnection(*connection);
    FreeRecord(&connection->head);
}

}  // namespace rowlink

std::uint32_t ROWLINK_CALL RowlinkOpenConnections() {
    return rowlink::openConnections;
}

std::uint32_t ROWLINK_CALL RowlinkIdleConnections() {
    return rowlink::IdleConnections();
}
