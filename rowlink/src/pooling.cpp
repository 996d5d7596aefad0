// The process's connection-pooling setting and what it asks of the ODBC
// driver manager.
#include "pooling.h"

#include <cstdlib>
#include <cstring>

namespace rowlink {
namespace {

constexpr const char* kPoolingSetting = "ROWLINK_POOLING";

// Environments are created one at a time, as every entry is called.
bool poolingStarted = false;
bool poolingOn = false;

bool PoolingAsked() {
    const char* setting = std::getenv(kPoolingSetting);
    return setting != nullptr && std::strcmp(setting, "1") == 0;
}

}  // namespace

void StartPoolingOnce() {
    if (poolingStarted)
        return;
    poolingStarted = true;
    if (!PoolingAsked())
        return;
    poolingOn = SQL_SUCCEEDED(SQLSetEnvAttr(SQL_NULL_HANDLE, SQL_ATTR_CONNECTION_POOLING,
                                            reinterpret_cast<SQLPOINTER>(SQL_CP_ONE_PER_DRIVER),
                                            SQL_IS_UINTEGER));
}

void MatchPooledConnections(SQLHENV environment) {
    if (poolingOn)
        SQLSetEnvAttr(environment, SQL_ATTR_CP_MATCH,
                      reinterpret_cast<SQLPOINTER>(SQL_CP_STRICT_MATCH), SQL_IS_UINTEGER);
}

}  // namespace rowlink
