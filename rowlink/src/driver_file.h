// Which ODBC driver a data source names, read from the driver manager's
// configuration before connecting, for the drivers that need none of the
// settings rowlink's connection string carries.
#pragma once

#include "literal_rules.h"

namespace rowlink {

// True when the data source named dataSource is served by the SQLite ODBC
// driver, as the driver manager's configuration names its driver's file
// (the data source's Driver entry, a file or the name of a driver whose own
// Driver64 or Driver entry is the file). That driver reads none of the keys
// of rowlink's connection string, so such a data source is connected with
// its texts alone, as an application connects to it. Only a data source
// whose last session this process noted as SQLite's is looked up (others
// answer false without a read). False when the configuration does not say,
// names another driver, or cannot be read here (on Windows the library
// leaves it to the string).
bool ServedBySqliteDriver(const char* dataSource);

// Notes the system of the session just connected to dataSource, for the
// next connect's ServedBySqliteDriver. Safe from several threads.
void NoteSessionSystem(const char* dataSource, LiteralSystem system);

}  // namespace rowlink
