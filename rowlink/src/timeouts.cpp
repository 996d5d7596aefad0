// The timeout settings and the ODBC attributes that carry them.
#include "timeouts.h"

#include "nfolio/services.h"

namespace rowlink {
namespace {

constexpr const char* kLoginSetting = "DBOPTIKLoginTimeout";
constexpr const char* kQuerySetting = "DBOPTIKQueryTimeout";
constexpr std::uint32_t kDefaultLoginSeconds = 30;

SQLPOINTER AttributeValue(std::uint32_t seconds) {
    return reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds));
}

}  // namespace

std::uint32_t LoginTimeoutSeconds() {
    const std::int32_t seconds = HostEnvironmentInt(kLoginSetting);
    if (seconds == 0)
        return kDefaultLoginSeconds;
    return seconds > 0 ? static_cast<std::uint32_t>(seconds) : 0;
}

std::uint32_t QueryTimeoutSeconds() {
    const std::int32_t seconds = HostEnvironmentInt(kQuerySetting);
    return seconds > 0 ? static_cast<std::uint32_t>(seconds) : 0;
}

void LimitLoginTime(SQLHDBC connection) {
    const SQLPOINTER seconds = AttributeValue(LoginTimeoutSeconds());
    SQLSetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT, seconds, 0);
    SQLSetConnectAttr(connection, SQL_ATTR_CONNECTION_TIMEOUT, seconds, 0);
}

void LimitQueryTime(SQLHSTMT odbc) {
    const std::uint32_t seconds = QueryTimeoutSeconds();
    if (seconds > 0)
        SQLSetStmtAttr(odbc, SQL_ATTR_QUERY_TIMEOUT, AttributeValue(seconds), 0);
}

}  // namespace rowlink
