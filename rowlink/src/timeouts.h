// How long rowlink lets a data source take: the host settings
// DBOPTIKLoginTimeout (seconds a connect may take; unset or 0 gives 30, a
// negative value waits as long as the ODBC driver does) and
// DBOPTIKQueryTimeout (seconds a statement may run; unset, 0 or negative:
// no limit). Both are read from the host environment at every connect and
// every statement.
#pragma once

#include <cstdint>

#include "odbc.h"

namespace rowlink {

// Seconds a connect may take; 0 for no limit.
std::uint32_t LoginTimeoutSeconds();

// Seconds a statement may run; 0 for no limit.
std::uint32_t QueryTimeoutSeconds();

// Asks the ODBC driver of the connection, not yet connected, to give up a
// connect, and any later request that is not a statement, after the login
// timeout. A driver that lacks the attributes goes on without them.
void LimitLoginTime(SQLHDBC connection);

// Asks the ODBC driver to end a statement on odbc that runs longer than the
// query timeout; it then fails as the data source reports it.
void LimitQueryTime(SQLHSTMT odbc);

}  // namespace rowlink
