// What rowlink tells a host application and the tests about itself: the
// last failure it met, and how many of its objects and ODBC connections are
// alive, in use or kept for reuse; and the cancel of a running statement.
#pragma once

#include <cstdint>

#include "access_api.h"

extern "C" {
// The last failure, as "SQLSTATE <state>: <message>" for an ODBC diagnostic
// or a plain sentence for one of rowlink's own refusals; "" before any. The
// text never holds a password; it stays valid until the next entry call.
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
}
