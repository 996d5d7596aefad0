// The data sources the driver manager knows, read with SQLDataSources in
// the process's shared ODBC environment.
#include <string>

#include "diagnostics.h"
#include "odbc_environment.h"
#include "rowlink/diagnostics.h"

namespace {

// Appends "name\tdriver\n" for each data source of the scope that
// firstDirection starts.
bool AppendDataSources(SQLHENV odbc, SQLUSMALLINT firstDirection, std::string& lines) {
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR driver[256];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT driverLength = 0;
    for (SQLUSMALLINT direction = firstDirection;; direction = SQL_FETCH_NEXT) {
        const SQLRETURN rc = SQLDataSources(odbc, direction, name, sizeof name, &nameLength, driver,
                                            sizeof driver, &driverLength);
        if (rc == SQL_NO_DATA)
            return true;
        if (!rowlink::OdbcSucceeded(rc, SQL_HANDLE_ENV, odbc))
            return false;
        lines.append(reinterpret_cast<const char*>(name)).append("\t");
        lines.append(reinterpret_cast<const char*>(driver)).append("\n");
    }
}

}  // namespace

const char* ROWLINK_CALL RowlinkDataSources(std::uint32_t scope) {
    static std::string lines;
    lines.clear();
    const SQLHENV odbc = rowlink::AcquireOdbcEnvironment();
    if (odbc == SQL_NULL_HENV)
        return nullptr;
    const SQLUSMALLINT first =
        scope == ROWLINK_SYSTEM_SOURCES ? SQL_FETCH_FIRST_SYSTEM : SQL_FETCH_FIRST_USER;
    const bool listed = AppendDataSources(odbc, first, lines);
    rowlink::ReleaseOdbcEnvironment();
    return listed ? lines.c_str() : nullptr;
}
