// Switching psqlODBC's cursor mode through its connection attributes.
#include "declare_fetch.h"

#include "row_limit.h"

namespace rowlink {
namespace {

// psqlODBC's connection attributes that turn its cursor on and off, and
// that set the rows it reads in one block.
constexpr SQLINTEGER kPsqlodbcDeclareFetch = 65539;
constexpr SQLINTEGER kPsqlodbcFetch = 65541;

CursorMode ReadMode(SQLHDBC connection) {
    SQLULEN on = 0;
    return SQL_SUCCEEDED(
               SQLGetConnectAttr(connection, kPsqlodbcDeclareFetch, &on, sizeof on, nullptr)) &&
                   on != 0
               ? CursorMode::Through
               : CursorMode::Absent;
}

bool SetDeclareFetch(SQLHDBC connection, bool on) {
    return SQL_SUCCEEDED(SQLSetConnectAttr(connection, kPsqlodbcDeclareFetch,
                                           reinterpret_cast<SQLPOINTER>(on ? 1 : 0), 0));
}

// Sets the rows psqlODBC's cursor reads in one block; false when the
// driver has no such setting.
bool SetFetch(SQLHDBC connection) {
    return SQL_SUCCEEDED(
        SQLSetConnectAttr(connection, kPsqlodbcFetch,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kCursorBlockRows)), 0));
}

}  // namespace

void ReadThroughCursor(SQLHDBC connection, CursorMode& mode) {
    if (SetFetch(connection) && mode == CursorMode::Absent && SetDeclareFetch(connection, true))
        mode = CursorMode::Through;
}

bool NeedCursor(SQLHDBC connection, CursorMode& mode, bool through) {
    if (mode == CursorMode::Unknown)
        mode = ReadMode(connection);
    if (mode == CursorMode::Absent)
        return false;
    const CursorMode wanted = through ? CursorMode::Through : CursorMode::Plain;
    if (mode != wanted && SetDeclareFetch(connection, through))
        mode = wanted;
    return mode == wanted;
}

}  // namespace rowlink
