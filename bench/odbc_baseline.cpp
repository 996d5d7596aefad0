// The raw-ODBC baseline and the set-up statements, straight over the ODBC
// driver manager: one environment, one connection, one statement.
#include "odbc_baseline.h"

#ifdef _WIN32
#include <windows.h>  // the ODBC headers of Windows need its types first
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

namespace {

// The first text column read per row: the driver reads 511 bytes with the
// terminator.
constexpr SQLLEN kFetchBufferSize = 511;
// Rows of one fetch into a bound array.
constexpr SQLULEN kArrayRows = 256;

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

    // Executes sql on the connection's one statement: directly, prepared and
    // described first, or prepared at its first run on this connection and
    // then only executed; false with error set.
    bool Execute(const std::string& sql, const FetchWay& way = {}) {
        if (statement_ == SQL_NULL_HSTMT &&
            !Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement_))) {
            error_ = Diagnostic(SQL_HANDLE_DBC, connection_);
            return false;
        }
        SQLFreeStmt(statement_, SQL_CLOSE);
        SQLRETURN rc;
        if (way.preparedOnce) {
            rc = SQL_SUCCESS;
            if (prepared_ != sql) {
                prepared_.clear();
                rc = SQLPrepare(statement_, Text(sql), SQL_NTS);
                if (Succeeded(rc))
                    prepared_ = sql;
            }
            if (Succeeded(rc))
                rc = SQLExecute(statement_);
        } else {
            prepared_.clear();
            rc = way.describeFirst ? PrepareAndExecute(sql)
                                   : SQLExecDirect(statement_, Text(sql), SQL_NTS);
        }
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

    // Reads the first column of every row of the executed statement, one
    // SQLGetData a row, counting rows and bytes.
    bool ReadFirstColumn(std::size_t& rows, std::size_t& bytes) {
        char buffer[kFetchBufferSize];
        SQLRETURN rc;
        while (Succeeded(rc = SQLFetch(statement_))) {
            SQLLEN length = 0;
            if (!Succeeded(
                    SQLGetData(statement_, 1, SQL_C_CHAR, buffer, kFetchBufferSize, &length))) {
                error_ = Diagnostic(SQL_HANDLE_STMT, statement_);
                return false;
            }
            ++rows;
            bytes += length == SQL_NULL_DATA ? 0 : static_cast<std::size_t>(length);
        }
        return Ended(rc);
    }

    // Reads the first column of every row into a bound array of kArrayRows
    // rows a fetch, counting rows and bytes; unbinds it after.
    bool ReadFirstColumnInArray([[maybe_unused]] const FetchWay& way, std::size_t& rows,
                                std::size_t& bytes) {
#ifdef _WIN32
        if (way.wide)
            return ReadFirstColumnInWideArray(rows, bytes);
#endif
        if (array_ == nullptr)
            array_ = std::make_unique<RowArray>();
        RowArray& array = *array_;
        SQLULEN fetched = 0;
        BindArray(fetched);
        SQLBindCol(statement_, 1, SQL_C_CHAR, array.texts, kFetchBufferSize, array.lengths);
        SQLRETURN rc;
        while (Succeeded(rc = SQLFetch(statement_))) {
            rows += fetched;
            for (SQLULEN i = 0; i < fetched; ++i)
                bytes += array.lengths[i] == SQL_NULL_DATA
                             ? 0
                             : static_cast<std::size_t>(array.lengths[i]);
        }
        UnbindArray();
        return Ended(rc);
    }

#ifdef _WIN32
    // The same, the array bound as UTF-16 and each value converted into the
    // ANSI code page (at most kFetchBufferSize - 1 bytes), counting the bytes
    // converted.
    bool ReadFirstColumnInWideArray(std::size_t& rows, std::size_t& bytes) {
        if (wideArray_ == nullptr)
            wideArray_ = std::make_unique<WideRowArray>();
        WideRowArray& array = *wideArray_;
        SQLULEN fetched = 0;
        BindArray(fetched);
        SQLBindCol(statement_, 1, SQL_C_WCHAR, array.texts, sizeof array.texts[0], array.lengths);
        SQLRETURN rc;
        char text[kFetchBufferSize];
        while (Succeeded(rc = SQLFetch(statement_))) {
            rows += fetched;
            for (SQLULEN i = 0; i < fetched; ++i) {
                if (array.lengths[i] == SQL_NULL_DATA)
                    continue;
                const SQLLEN units =
                    std::min<SQLLEN>(array.lengths[i] / sizeof(SQLWCHAR), kFetchBufferSize - 1);
                bytes += static_cast<std::size_t>(WideCharToMultiByte(
                    CP_ACP, 0, reinterpret_cast<const wchar_t*>(array.texts[i]),
                    static_cast<int>(units), text, kFetchBufferSize - 1, nullptr, nullptr));
            }
        }
        UnbindArray();
        return Ended(rc);
    }
#endif

  private:
    struct RowArray {
        char texts[kArrayRows][kFetchBufferSize];
        SQLLEN lengths[kArrayRows];
    };
#ifdef _WIN32
    struct WideRowArray {
        SQLWCHAR texts[kArrayRows][kFetchBufferSize];
        SQLLEN lengths[kArrayRows];
    };
#endif

    // Sets the statement to fetch kArrayRows rows at once, column-wise, their
    // number into fetched.
    void BindArray(SQLULEN& fetched) {
        SQLSetStmtAttr(statement_, SQL_ATTR_ROW_BIND_TYPE,
                       reinterpret_cast<SQLPOINTER>(SQLULEN{SQL_BIND_BY_COLUMN}), 0);
        SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE,
                       reinterpret_cast<SQLPOINTER>(kArrayRows), 0);
        SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    }

    void UnbindArray() {
        SQLFreeStmt(statement_, SQL_UNBIND);
        SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE,
                       reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
        SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    }

    // True when the fetches ended at the end of the rows, else false with
    // error set.
    bool Ended(SQLRETURN rc) {
        if (rc == SQL_NO_DATA)
            return true;
        error_ = Diagnostic(SQL_HANDLE_STMT, statement_);
        return false;
    }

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
    std::string prepared_;  // the statement prepared on statement_, if any
    std::unique_ptr<RowArray> array_;
#ifdef _WIN32
    std::unique_ptr<WideRowArray> wideArray_;
#endif
    std::string error_;
};

// The connection a kept way runs on: one per data source and way, made at
// its first call.
Connection& KeptConnection(const DataSource& source, const FetchWay& way) {
    using Key = std::tuple<std::string, bool, bool, bool, bool>;
    static std::map<Key, std::unique_ptr<Connection>> kept;
    std::unique_ptr<Connection>& connection =
        kept[Key{source.dsn, way.rowArray, way.describeFirst, way.preparedOnce, way.wide}];
    if (connection == nullptr || !connection->connected())
        connection = std::make_unique<Connection>(source);
    return *connection;
}

bool Fetch(Connection& connection, const std::string& sql, const FetchWay& way, std::size_t& rows,
           std::size_t& bytes, std::string& error) {
    rows = 0;
    bytes = 0;
    const bool done = connection.connected() && connection.Execute(sql, way) &&
                      (way.rowArray ? connection.ReadFirstColumnInArray(way, rows, bytes)
                                    : connection.ReadFirstColumn(rows, bytes));
    if (!done)
        error = connection.error();
    return done;
}

}  // namespace

bool FetchFirstColumn(const DataSource& source, const std::string& sql, const FetchWay& way,
                      std::size_t& rows, std::size_t& bytes, std::string& error) {
    if (way.kept)
        return Fetch(KeptConnection(source, way), sql, way, rows, bytes, error);
    Connection connection(source);
    return Fetch(connection, sql, way, rows, bytes, error);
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
