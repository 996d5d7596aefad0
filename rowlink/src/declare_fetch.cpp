// Switching psqlODBC's cursor mode through its connection attribute.
#include "declare_fetch.h"

namespace rowlink {
namespace {

// psqlODBC's connection attribute that turns its cursor on and off.
constexpr SQLINTEGER kPsqlodbcDeclareFetch = 65539;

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

}  // namespace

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

void RestoreCursor(SQLHDBC connection, CursorMode& mode) {
    if (mode == CursorMode::Plain)
        NeedCursor(connection, mode, true);
}

}  // namespace rowlink
