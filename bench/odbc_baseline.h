// The raw-ODBC baseline: the work of one driver call done directly against
// the ODBC driver manager, and the running of set-up statements.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "data_source.h"

// How a baseline call reaches the rows.
struct FetchWay {
    bool kept = false;      // on a connection kept open for the process, one per way and source
    bool rowArray = false;  // 256 rows a fetch into a bound array, not SQLGetData a row
    bool describeFirst = false;  // prepared and described before each execution
    bool preparedOnce = false;   // prepared once per connection and statement, then only executed
    // Windows: the row array bound as UTF-16, each value converted into the
    // ANSI code page, as an application that must get its texts right in
    // that code page reads them.
    bool wide = false;
};

// Runs sql the way given and reads the first column of every row as text (at
// most 510 bytes, as the driver reads it), counting the rows into rows and
// their bytes into bytes, without copying them anywhere. A fresh way
// allocates an environment, connects, and disconnects and frees everything
// after. False, with the driver manager's diagnostic in error, when a step
// fails.
bool FetchFirstColumn(const DataSource& source, const std::string& sql, const FetchWay& way,
                      std::size_t& rows, std::size_t& bytes, std::string& error);

// Runs statements in order over one connection, in one transaction; false,
// with the diagnostic and the failing statement in error, at the first
// failure, which leaves the transaction uncommitted.
bool ExecuteAll(const DataSource& source, const std::vector<std::string>& statements,
                std::string& error);
