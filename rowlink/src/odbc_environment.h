// The one ODBC environment of the process. Every rowlink environment and
// every idle connection kept for reuse holds a share of it, so that a kept
// connection outlives the request whose environment it was opened in.
#pragma once

#include "odbc.h"

namespace rowlink {

// Takes a share of the ODBC environment (ODBC 3), allocating it when no
// one holds it; SQL_NULL_HENV, with the diagnostic as the last one, when it
// cannot be made. Each share taken is given back with ReleaseOdbcEnvironment.
SQLHENV AcquireOdbcEnvironment();

// Gives back a share; the last one frees the ODBC environment.
void ReleaseOdbcEnvironment();

}  // namespace rowlink
