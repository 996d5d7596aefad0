// Connection reuse: idle ODBC connections kept for the next connect to the
// same data source with the same credentials, within an idle timeout. The
// host setting DBOPTIKKeepConnections turns it on (host_settings.h): the
// number of seconds an idle connection is kept; 0 keeps none, and every
// connect opens a session of its own. A kept connection is closed when its
// time is up, by a thread of the cache's own, whether or not a further
// connect comes. Every entry here may be called from any thread.
#pragma once

#include <cstdint>

#include "credentials.h"
#include "declare_fetch.h"
#include "literal_rules.h"
#include "odbc.h"

namespace rowlink {

// What a session's connect found out about it, kept with it while it is
// idle: only the driver's own plain SELECTs run on a kept session, and they
// change none of it but where it stands with the cursor mode and the row
// limit of its closed statement handle, which statements after a take-over
// change again as they need.
struct SessionTraits {
    LiteralSystem system;    // its database system, by the name it reports
    std::uint32_t literals;  // its ROWLINK_CONNECTION_LITERALS
    std::uint32_t quoting;   // its ROWLINK_CONNECTION_QUOTING
    CursorMode cursor;       // where it stands with psqlODBC's cursor mode
    // The row limit its closed statement handle holds (row_limit.h).
    std::uint32_t spareMaxRows;
};

// Takes the idle connection kept for texts out of the cache, when there is
// one that was connected under queryTimeout (an ODBC driver may hold the
// query timeout as a setting of the session: MariaDB's read timeout) and was
// parked within the last keepSeconds; SQL_NULL_HDBC otherwise. It asks
// neither the ODBC driver nor the server whether the session still stands
// (MariaDB's driver would ping the server): the caller's first statement
// shows it. Connections past that time (and every kept one, when
// keepSeconds is 0) are closed first. The caller owns the connection it
// gets, still open, and the closed statement handle on it that was kept
// with it (SQL_NULL_HSTMT when none was) in statement, the session's traits
// in traits, and in key the record of the credentials it was kept under,
// which it was made with (the caller frees it, which wipes it).
SQLHDBC TakeIdleConnection(const Credentials& texts, std::uint32_t keepSeconds,
                           std::uint32_t queryTimeout, SQLHSTMT& statement, SessionTraits& traits,
                           Credentials*& key);

// Keeps the open connection odbc, on which nothing but plain SELECTs ran,
// with statement, a closed statement handle on it or SQL_NULL_HSTMT (it
// holds no others), and its traits, connected under queryTimeout, for reuse
// under key (a record of the credentials it was made with, from new), for
// keepSeconds; true when it is kept (the cache then owns all three, key is
// null, and the closer thread is started unless it runs). False when
// keepSeconds is 0 or CloseIdleConnections runs meanwhile: the caller still
// owns them and closes them. The credentials move with the session and are
// never copied: one record holds them from the connect until it is freed,
// which wipes it.
bool KeepIdleConnection(SQLHDBC odbc, SQLHSTMT statement, const SessionTraits& traits,
                        Credentials*& key, std::uint32_t keepSeconds, std::uint32_t queryTimeout);

// Disconnects and frees every kept connection, and stops and joins the
// closer thread. A park that comes while it runs is refused, so once it
// returns no session is kept and no closer runs; a later park starts the
// closer again.
void CloseIdleConnections();

// Kept connections, open, for the count of open connections.
std::uint32_t IdleConnections();

}  // namespace rowlink
