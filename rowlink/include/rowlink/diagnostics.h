// What rowlink tells a host application and the tests about itself: the
// last failure it met, and how many of its objects and ODBC connections are
// alive, in use or kept for reuse; the cancel of a running statement, and
// the data sources the driver manager knows.
#pragma once

#include <cstdint>

#include "access_api.h"

extern "C" {
// The calling thread's last failure, as "SQLSTATE <state>: <message>" for an
// ODBC diagnostic or a plain sentence for one of rowlink's own refusals; ""
// before any. The text never holds a password; it stays valid until the
// thread's next entry call.
ROWLINK_EXPORT const char* ROWLINK_CALL RowlinkLastDiagnostic();

// Records alive in every environment: environments, buffers, connections,
// queries and statements.
ROWLINK_EXPORT std::uint32_t ROWLINK_CALL RowlinkLiveObjects();

// ODBC connections currently open in a connection object.
ROWLINK_EXPORT std::uint32_t ROWLINK_CALL RowlinkOpenConnections();

// ODBC connections kept open and idle for reuse.
ROWLINK_EXPORT std::uint32_t ROWLINK_CALL RowlinkIdleConnections();

// Asks the data source to cancel the statement being executed now (SQLCancel),
// from any thread: a host calls it when its user interrupts a request. 1 when
// a running statement was asked, 0 when none runs or the cancel failed.
ROWLINK_EXPORT std::uint32_t ROWLINK_CALL RowlinkCancelRunning();

// Scopes of RowlinkDataSources.
inline constexpr std::uint32_t ROWLINK_USER_SOURCES = 1;
inline constexpr std::uint32_t ROWLINK_SYSTEM_SOURCES = 2;

// The data sources the driver manager knows in scope, one a line as
// "name\tdriver\n" in the platform character set ("" for none); null, with
// the last diagnostic set, when they cannot be read. The text stays valid
// until the next call.
ROWLINK_EXPORT const char* ROWLINK_CALL RowlinkDataSources(std::uint32_t scope);
}
