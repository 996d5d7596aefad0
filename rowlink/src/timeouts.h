// How long rowlink lets a data source take: the login and query timeouts
// of the host settings (host_settings.h), handed to the ODBC driver.
#pragma once

#include <cstdint>

#include "odbc.h"

namespace rowlink {

// Asks the ODBC driver of the connection, not yet connected, to give up a
// connect, and any later request that is not a statement, after seconds (0:
// no limit). A driver that lacks the attributes goes on without them.
void LimitLoginTime(SQLHDBC connection, std::uint32_t seconds);

// Asks the ODBC driver to end a statement on odbc that runs longer than
// seconds, when that is not 0; it then fails as the data source reports it.
void LimitQueryTime(SQLHSTMT odbc, std::uint32_t seconds);

}  // namespace rowlink
