// The ODBC attributes that carry the timeouts.
#include "timeouts.h"

namespace rowlink {
namespace {

// ODBC takes integer attributes in the pointer argument itself, so the value is widened to SQLULEN
// first and never dereferenced as an address.
SQLPOINTER AttributeValue(std::uint32_t seconds) {
    return reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds));
}

}  // namespace

void LimitLoginTime(SQLHDBC connection, std::uint32_t seconds) {
    SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT, AttributeValue(seconds), 0);
    SQLSetConnectAttr(connection, SQL_ATTR_CONNECTION_TIMEOUT, AttributeValue(seconds), 0);
}

void LimitQueryTime(SQLHSTMT odbc, std::uint32_t seconds) {
    // Zero leaves the statement's present timeout as it is, whereas LimitLoginTime sends 0 to the
    // driver.
    if (seconds > 0)
        SQLSetStmtAttr(odbc, SQL_ATTR_QUERY_TIMEOUT, AttributeValue(seconds), 0);
}

}  // namespace rowlink
