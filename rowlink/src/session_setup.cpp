// Session settings made right after a connect. MariaDB and MySQL read a
// backslash inside a string literal as an escape unless the session's
// sql_mode has NO_BACKSLASH_ESCAPES; the other flags of the mode are kept.
#include "session_setup.h"

#include <cstring>

#include "diagnostics.h"

namespace rowlink {
namespace {

constexpr char kLiteralBackslashes[] =
    "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')";

struct SystemName {
    SQLCHAR text[128];
};

// The data source's name for its database system, upper-cased ASCII, into
// name; false when the data source cannot say.
bool ReadSystemName(SQLHDBC connection, SystemName& name) {
    SQLSMALLINT length = 0;
    name.text[0] = '\0';
    if (!OdbcSucceeded(SQLGetInfo(connection, SQL_DBMS_NAME, name.text, sizeof name.text, &length),
                       SQL_HANDLE_DBC, connection))
        return false;
    for (SQLCHAR* at = name.text; *at != '\0'; ++at)
        if (*at >= 'a' && *at <= 'z')
            *at = static_cast<SQLCHAR>(*at - 'a' + 'A');
    return true;
}

bool TakesBackslashEscapes(const SystemName& name) {
    const char* text = reinterpret_cast<const char*>(name.text);
    return std::strstr(text, "MARIADB") != nullptr || std::strstr(text, "MYSQL") != nullptr;
}

// Runs text on a statement handle of its own; true when it succeeded.
bool Run(SQLHDBC connection, const char* text) {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!OdbcSucceeded(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement), SQL_HANDLE_DBC,
                       connection))
        return false;
    const bool ran = OdbcSucceeded(
        SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)), SQL_NTS),
        SQL_HANDLE_STMT, statement);
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return ran;
}

}  // namespace

bool PrepareSession(SQLHDBC connection) {
    SystemName name;
    const bool ready = ReadSystemName(connection, name) &&
                       (!TakesBackslashEscapes(name) || Run(connection, kLiteralBackslashes));
    if (!ready)
        SQLDisconnect(connection);
    return ready;
}

}  // namespace rowlink
