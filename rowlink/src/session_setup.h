// The literal rules rowlink pins on every ODBC session before a driver uses
// it: a string literal written with its quotes doubled can only be broken
// out of where a backslash escapes, so the session must read a backslash as
// an ordinary character, and the driver is told whether it does. The driver
// is also told how the session's system quotes identifiers.
#pragma once

#include <cstdint>

#include "declare_fetch.h"
#include "literal_rules.h"
#include "odbc.h"

namespace rowlink {

// Pins the literal rules of the session open on connection; called right
// after every connect and again whenever an open session is taken over for
// reuse, since an earlier user of the session may have changed them.
// PostgreSQL gets standard_conforming_strings on, MariaDB and MySQL get
// NO_BACKSLASH_ESCAPES added to their sql_mode (other flags kept), each read
// back from the server; a system that reads backslashes literally by
// definition needs nothing; any other system is left as it is. The
// PostgreSQL pin runs without psqlODBC's cursor; cursor is where the session
// stands with the cursor mode, kept up to date.
// True when the session may be used, with system set to the system its name
// tells and literals to the value of the connection's
// ROWLINK_CONNECTION_LITERALS field for it; false when the data source
// cannot say what it is or a setting could not be made or read back, with
// the reason as the last diagnostic and the session disconnected (the
// handle stays the caller's).
// When quoting is not null and the session may be used, it is set to how
// the system quotes an identifier, as the connection's
// ROWLINK_CONNECTION_QUOTING field states it, read from the same system
// name: MariaDB and MySQL always take backticks, whatever their sql_mode
// makes of double quotes; SQLite too, since it reads a double-quoted name
// that names no column as a string; any other system the quote character
// its ODBC driver names (SQL_IDENTIFIER_QUOTE_CHAR), when that is a double
// quote or a backtick; ROWLINK_QUOTING_NONE when neither tells.
bool PinLiteralRules(SQLHDBC connection, LiteralSystem& system, std::uint32_t& literals,
                     CursorMode& cursor, std::uint32_t* quoting = nullptr);

}  // namespace rowlink
