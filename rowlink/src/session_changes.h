// Connects and disconnects of ODBC sessions, one at a time in the process.
// An ODBC driver may change what every session shares while it opens or
// ends one: PostgreSQL's sets the process's locale and reads it back while
// it connects, and SQLite's links each session into a list kept by its
// environment (every rowlink session is of the process's one ODBC
// environment) and out of it again when the session is disconnected,
// outside Windows without a lock of its own. Two changes of that list at
// once can leave it pointing at a freed session, which a later connect or
// disconnect then follows. So each connect and each disconnect waits for
// the one under way.
#pragma once

#include <mutex>

#include "odbc.h"

namespace rowlink {

// Held for the whole of each connect and each disconnect.
std::mutex& SessionChangeLock();

// Disconnects the session on odbc once no other connect or disconnect runs.
void DisconnectOneAtATime(SQLHDBC odbc);

}  // namespace rowlink
