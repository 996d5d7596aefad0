// Switching psqlODBC's cursor mode through its connection attribute.
#include "declare_fetch.h"

namespace rowlink {
namespace {

// psqlODBC's connection attribute that turns its cursor on and off.
constexpr SQLINTEGER kPsqlodbcDeclareFetch = 65539;

bool ReadsThroughCursor(SQLHDBC connection) {
    SQLULEN on = 0;
    return SQL_SUCCEEDED(
               SQLGetConnectAttr(connection, kPsqlodbcDeclareFetch, &on, sizeof on, nullptr)) &&
           on != 0;
}

bool SetDeclareFetch(SQLHDBC connection, bool on) {
    return SQL_SUCCEEDED(SQLSetConnectAttr(connection, kPsqlodbcDeclareFetch,
                                           reinterpret_cast<SQLPOINTER>(on ? 1 : 0), 0));
}

}  // namespace

WithoutCursor::WithoutCursor(SQLHDBC connection)
    : connection_(connection),
      switched_(ReadsThroughCursor(connection) && SetDeclareFetch(connection, false)) {}

WithoutCursor::~WithoutCursor() {
    if (switched_)
        SetDeclareFetch(connection_, true);
}

}  // namespace rowlink
