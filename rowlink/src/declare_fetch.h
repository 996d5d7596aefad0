// psqlODBC's cursor mode, a setting of each connection (the connection
// string turns it on, or ReadThroughCursor after a connect without one):
// while it is on, the ODBC driver reads every SELECT through a cursor of its
// own, a block of rows at a time, in a transaction that closing the
// statement ends, with a round trip of its own.
#pragma once

#include <cstdint>

#include "odbc.h"

namespace rowlink {

// Where a session stands with the cursor mode, as last read or set: not
// known yet; a session whose driver has no such mode or that is without it
// all the same (left as it is); or in the mode and reading through the cursor
// now, or not now. Kept with the session, so that the mode is switched only
// when a statement needs the other state. A connect starts the session in
// the mode it asks for, whatever its handle was switched to before, so a
// fresh session is read again.
enum class CursorMode : std::uint8_t { Unknown, Absent, Through, Plain };

// Sets the cursor's block to kCursorBlockRows rows and puts a session made
// without the mode in it, reading through the cursor, and updates mode: the
// settings of the connection string, which a session connected with its
// texts alone is without (it has the data source's own). A driver without
// such settings is left as it is.
void ReadThroughCursor(SQLHDBC connection, CursorMode& mode);

// Puts the session on connection, which stands at mode, in the state a
// statement needs: reading through the cursor when through is set, else
// without it, and updates mode. The ODBC driver is asked only when mode is
// not known yet and told only when the state must change; a session not in
// the mode is left as it is. True when the session is in the mode and in
// the state wanted now.
bool NeedCursor(SQLHDBC connection, CursorMode& mode, bool through);

}  // namespace rowlink
