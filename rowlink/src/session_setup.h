// The settings a fresh ODBC session needs before rowlink hands it to a
// driver: on MariaDB and MySQL, backslashes taken literally in string
// literals, so that a literal with its quotes doubled cannot be broken out of.
#pragma once

#include "odbc.h"

namespace rowlink {

// Prepares the session just connected on connection. True when it is ready
// for use; false when a setting could not be made or the data source could
// not say what it is, with that call's diagnostic as the last one and the
// session disconnected (the handle stays the caller's).
bool PrepareSession(SQLHDBC connection);

}  // namespace rowlink
