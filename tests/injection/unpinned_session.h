// A session opened straight through the ODBC driver manager, as any other
// program of the user's would open one, without the data-access library and
// its pinning of literal rules: it shows what a data source's sessions start
// with. Header-only; test programs only.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <string>

namespace testdb {

// The first column of the first row that text answers on a fresh session of
// dataSource, as text; "(failed)" when any step fails.
inline std::string UnpinnedAnswer(const std::string& dataSource, const std::string& user,
                                  const std::string& password, const std::string& text) {
    const auto sql = [](const std::string& value) {
        return reinterpret_cast<SQLCHAR*>(const_cast<char*>(value.c_str()));
    };
    std::string answer = "(failed)";
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)))
        return answer;
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                  0);
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection)) &&
        SQL_SUCCEEDED(SQLConnect(connection, sql(dataSource), SQL_NTS, sql(user), SQL_NTS,
                                 sql(password), SQL_NTS))) {
        SQLCHAR value[1024] = "";
        SQLLEN indicator = 0;
        if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement)) &&
            SQL_SUCCEEDED(SQLExecDirect(statement, sql(text), SQL_NTS)) &&
            SQL_SUCCEEDED(SQLFetch(statement)) &&
            SQL_SUCCEEDED(SQLGetData(statement, 1, SQL_C_CHAR, value, sizeof value, &indicator)) &&
            indicator != SQL_NULL_DATA)
            answer = reinterpret_cast<const char*>(value);
        if (statement != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, statement);
        SQLDisconnect(connection);
    }
    if (connection != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, connection);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return answer;
}

}  // namespace testdb
