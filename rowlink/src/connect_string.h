// Connecting to a data source by its DSN: the name and the credentials go
// into an ODBC connection string together with the settings rowlink asks of
// the ODBC drivers it knows, each named by a key that only its own driver
// reads (others pass over keys they do not know).
#pragma once

#include "credentials.h"
#include "host_settings.h"
#include "odbc.h"

namespace rowlink {

// Connects odbc to texts' data source with texts' user ID and password:
// SQLDriverConnect with the composed connection string, or SQLConnect when
// the name or the user ID holds a character a connection string cannot
// carry to every driver unchanged (';', braces, white space at either end),
// or the password begins or ends with white space, or the driver manager
// traces the connection (its trace would show the password); the settings
// are then the data source's own. The string carries the login and query
// timeouts of settings to the drivers that take them so. The string is wiped when done.
// settingsCarried tells whether the string carried rowlink's settings.
// False when the connect failed: its diagnostic is the last one, with the
// password masked where the string carried it (diagnostics.h).
bool ConnectToDataSource(SQLHDBC odbc, const Credentials& texts, const HostSettings& settings,
                         bool& settingsCarried);

}  // namespace rowlink
