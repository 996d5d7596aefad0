// Connection pooling by the ODBC driver manager, a setting of the process.
// With ROWLINK_POOLING=1 in the environment, a connection that a request
// closes goes back to the driver manager's pool, and the next request to the
// same data source with the same credentials takes it over instead of
// connecting anew; it keeps the session state that earlier commands left on
// it (settings, temporary tables, prepared statements). Unset or any other
// value: every request connects and disconnects on its own.
//
// With unixODBC the pool also has to be allowed in odbcinst.ini: Pooling =
// Yes in its [ODBC] section and a CPTimeout (seconds an idle connection is
// kept) in the driver's section. unixODBC takes that file's word alone, so a
// process whose odbcinst.ini says Yes pools whatever this setting says.
#pragma once

#include "odbc.h"

namespace rowlink {

// Called before an ODBC environment is allocated: the first call turns
// pooling on for the whole process when the setting asks for it; later
// calls do nothing.
void StartPoolingOnce();

// Sets the pool's match rule on a new environment when pooling is on: a
// pooled connection is reused only for the same data source, credentials
// and connection attributes.
void MatchPooledConnections(SQLHENV environment);

}  // namespace rowlink
