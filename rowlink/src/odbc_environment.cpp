// The process's ODBC environment, shared and counted under a lock: entries
// of several threads and the idle-connection closer take and give back
// shares.
#include "odbc_environment.h"

#include <mutex>

#include "diagnostics.h"

namespace rowlink {
namespace {

std::mutex lock;
SQLHENV shared = SQL_NULL_HENV;
unsigned long shares = 0;

SQLHENV NewOdbcEnvironment() {
    SQLHENV odbc = SQL_NULL_HENV;
    if (!OdbcSucceeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &odbc), SQL_HANDLE_ENV,
                       SQL_NULL_HANDLE))
        return SQL_NULL_HENV;
    if (!OdbcSucceeded(SQLSetEnvAttr(odbc, SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                       SQL_HANDLE_ENV, odbc)) {
        SQLFreeHandle(SQL_HANDLE_ENV, odbc);
        return SQL_NULL_HENV;
    }
    return odbc;
}

}  // namespace

SQLHENV AcquireOdbcEnvironment() {
    std::lock_guard<std::mutex> held(lock);
    if (shares == 0)
        shared = NewOdbcEnvironment();
    if (shared != SQL_NULL_HENV)
        ++shares;
    return shared;
}

void ReleaseOdbcEnvironment() {
    std::lock_guard<std::mutex> held(lock);
    if (shares == 0 || --shares > 0)
        return;
    SQLFreeHandle(SQL_HANDLE_ENV, shared);
    shared = SQL_NULL_HENV;
}

}  // namespace rowlink
