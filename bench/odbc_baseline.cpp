// The raw-ODBC baseline and the set-up statements, straight over the ODBC
// driver manager: one environment, one connection, one statement.
#include "odbc_baseline.h"

#include <sql.h>
#include <sqlext.h>

#include <map>
#include <memory>

namespace {

// The first text column read per row: the driver reads 511 bytes with the
// terminator.
constexpr SQLLEN kFetchBufferSize = 511;

bool Succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {};
    SQLCHAR message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!Succeeded(
            SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length)))
        return "no diagnostic";
    return std::string(reinterpret_cast<char*>(state)) + ": " + reinterpret_cast<char*>(message);
}

SQLCHAR* Text(const std::string& text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// One connection to a data source, released when it goes out of scope.
class Connection {
  public:
    explicit Connection(const DataSource& source) {
        if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_))) {
            error_ = "cannot allocate an ODBC environment";
            return;
        }
        SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION,
                      reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_))) {
            error_ = Diagnostic(SQL_HANDLE_ENV, environment_);
            return;
        }
        const SQLRETURN rc = SQLConnect(connection_, Text(source.dsn), SQL_NTS, Text(source.user),
                                        SQL_NTS, Text(source.password), SQL_NTS);
        if (!Succeeded(rc)) {
            error_ = Diagnostic(SQL_HANDLE_DBC, connection_);
            return;
        }
        connected_ = true;
    }

    ~Connection() {
        if (statement_ != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, statement_);
        if (inTransaction_)
            SQLEndTran(SQL_HANDLE_DBC, connection_, SQL_ROLLBACK);
        if (connected_)
            SQLDisconnect(connection_);
        if (connection_ != SQL_NULL_HDBC)
            SQLFreeHandle(SQL_HANDLE_DBC, connection_);
        if (environment_ != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, environment_);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return connected_; }
    const std::string& error() const { return error_; }

    // Executes sql on the connection's one statement, directly or prepared
    // and described first; false with error set.
    bool Execute(const std::string& sql, bool prepareFirst = false) {
        if (statement_ == SQL_NULL_HSTMT &&
            !Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement_))) {
            error_ = Diagnostic(SQL_HANDLE_DBC, connection_);
            return false;
        }
        SQLFreeStmt(statement_, SQL_CLOSE);
        const SQLRETURN rc =
            prepareFirst ? PrepareAndExecute(sql) : SQLExecDirect(statement_, Text(sql), SQL_NTS);
        if (!Succeeded(rc) && rc != SQL_NO_DATA) {
            error_ = Diagnostic(SQL_HANDLE_STMT, statement_) + " in " + sql.substr(0, 80);
            return false;
        }
        return true;
    }

    // Turns auto-commit off, so that what follows is one transaction.
    bool BeginTransaction() {
        if (Succeeded(SQLSetConnectAttr(connection_, SQL_ATTR_AUTOCOMMIT,
                                        reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
            inTransaction_ = true;
            return true;
        }
        error_ = Diagnostic(SQL_HANDLE_DBC, connection_);
        return false;
    }

    bool Commit() {
        if (Succeeded(SQLEndTran(SQL_HANDLE_DBC, connection_, SQL_COMMIT))) {
            inTransaction_ = false;
            return true;
        }
        error_ = Diagnostic(SQL_HANDLE_DBC, connection_);
        return false;
    }

    // Reads the first column of every row of the executed statement.
    bool ReadFirstColumn(std::vector<std::string>& rows) {
        char buffer[kFetchBufferSize];
        SQLRETURN rc;
        while (Succeeded(rc = SQLFetch(statement_))) {
            SQLLEN length = 0;
            if (!Succeeded(
                    SQLGetData(statement_, 1, SQL_C_CHAR, buffer, kFetchBufferSize, &length))) {
                error_ = Diagnostic(SQL_HANDLE_STMT, statement_);
                return false;
            }
            rows.emplace_back(length == SQL_NULL_DATA ? std::string() : std::string(buffer));
        }
        if (rc != SQL_NO_DATA) {
            error_ = Diagnostic(SQL_HANDLE_STMT, statement_);
            return false;
        }
        return true;
    }

  private:
    SQLRETURN PrepareAndExecute(const std::string& sql) {
        SQLSMALLINT columns = 0;
        SQLRETURN rc = SQLPrepare(statement_, Text(sql), SQL_NTS);
        if (Succeeded(rc))
            rc = SQLNumResultCols(statement_, &columns);
        if (Succeeded(rc))
            rc = SQLExecute(statement_);
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        if (Succeeded(rc))
            rc = SQLDescribeCol(statement_, 1, nullptr, 0, nullptr, &type, &size, &digits,
                                &nullable);
        return rc;
    }

    SQLHENV environment_ = SQL_NULL_HENV;
    SQLHDBC connection_ = SQL_NULL_HDBC;
    SQLHSTMT statement_ = SQL_NULL_HSTMT;
    bool connected_ = false;
    bool inTransaction_ = false;
    std::string error_;
};

}  // namespace

bool FetchFirstColumn(const DataSource& source, const std::string& sql,
                      std::vector<std::string>& rows, std::string& error, bool prepareFirst) {
    Connection connection(source);
    const bool done = connection.connected() && connection.Execute(sql, prepareFirst) &&
                      connection.ReadFirstColumn(rows);
    if (!done)
        error = connection.error();
    return done;
}

bool FetchFirstColumnKept(const DataSource& source, const std::string& sql,
                          std::vector<std::string>& rows, std::string& error, bool prepareFirst) {
    static std::map<std::string, std::unique_ptr<Connection>> kept;
    std::unique_ptr<Connection>& connection = kept[source.dsn];
    if (connection == nullptr || !connection->connected())
        connection = std::make_unique<Connection>(source);
    const bool done = connection->connected() && connection->Execute(sql, prepareFirst) &&
                      connection->ReadFirstColumn(rows);
    if (!done)
        error = connection->error();
    return done;
}

bool ExecuteAll(const DataSource& source, const std::vector<std::string>& statements,
                std::string& error) {
    Connection connection(source);
    if (!connection.connected()) {
        error = connection.error();
        return false;
    }
    if (!connection.BeginTransaction()) {
        error = connection.error();
        return false;
    }
    for (const std::string& statement : statements) {
        if (!connection.Execute(statement)) {
            error = connection.error();
            return false;
        }
    }
    if (!connection.Commit()) {
        error = connection.error();
        return false;
    }
    return true;
}
