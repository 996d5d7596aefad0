// The row limit that bounds the memory of a result on the ODBC drivers that
// hold a whole result before its first row is fetched (SQLite's and
// MariaDB's; PostgreSQL's reads through a cursor instead, see
// connect_string.cpp, or a plain query at once within one block of the
// cursor's rows, see ExecuteWithinRowLimit). A statement runs with
// SQL_ATTR_MAX_ROWS at kResultRowLimit rows, far more than the fullest list
// takes: a driver stops at the first 5374 numbers or 43000 bytes of texts,
// and reads on only past null values it leaves out. A result that would go
// past the limit fails at the row after it, so an answer is never cut short
// unseen.
#pragma once

#include <cstdint>

#include "declare_fetch.h"
#include "literal_rules.h"
#include "odbc.h"
#include "records.h"

namespace rowlink {

inline constexpr std::uint32_t kResultRowLimit = 100000;

// The rows psqlODBC's cursor reads in one block (its Fetch setting), and
// the most a plain query on PostgreSQL is read at once without the cursor.
inline constexpr std::uint32_t kCursorBlockRows = 4096;

// The row limit of a statement handle whose SQL_ATTR_MAX_ROWS is not known
// (a new handle, or one whose setting failed).
inline constexpr std::uint32_t kMaxRowsUnknown = UINT32_MAX;

// Runs text on odbc, a fresh statement of the open connection on, within
// the row limit where the session's system takes one; limited tells
// whether it did. MariaDB's driver writes the limit into the text as a
// LIMIT clause, so it gets one only on a single SELECT without a ';' or a
// comment, and when the clause makes the text a syntax error the text runs
// once more without it. On PostgreSQL, a text the server refuses as the
// query of psqlODBC's cursor runs once more without the cursor, and a plain
// SELECT that is no command and writes into no table (its rows past those
// read need not be computed) is read within one block of the cursor's rows
// without the cursor, or else runs once more through it; every other text
// runs through the cursor. The connection's cursor field, where the session
// stands with psqlODBC's cursor mode, is kept up to date: the mode is switched only for a text that
// needs the other state. maxRows is the row limit odbc holds (SQL_ATTR_MAX_ROWS), kept up to date:
// it is set only when text needs another.
SQLRETURN ExecuteWithinRowLimit(Connection& on, SQLHSTMT odbc, std::uint32_t& maxRows,
                                const char* text, bool command, bool& limited);

// True when a statement that ran within the limit has ended at it: the
// result may hold more rows than were read, so the end is a failure, with
// the reason as the last diagnostic.
bool EndedAtRowLimit(bool limited, std::uint32_t rowsRead);

}  // namespace rowlink
