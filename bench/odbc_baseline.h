// The raw-ODBC baseline: the work of one driver call done directly against
// the ODBC driver manager, and the running of set-up statements.
#pragma once

#include <string>
#include <vector>

#include "data_source.h"

// Allocates an environment, connects, runs sql with SQLExecDirect, reads the
// first column of every row as text (at most 510 bytes, as the driver
// reads it) into rows, and disconnects and frees everything. False, with
// the driver manager's diagnostic in error, when a step fails.
// With prepareFirst the statement is prepared and its result described
// before it is executed (SQLPrepare, SQLNumResultCols, SQLExecute,
// SQLDescribeCol), as the data-access library runs a query.
bool FetchFirstColumn(const DataSource& source, const std::string& sql,
                      std::vector<std::string>& rows, std::string& error,
                      bool prepareFirst = false);

// The same work on a connection kept open for the process, one per data
// source, made at the first call.
bool FetchFirstColumnKept(const DataSource& source, const std::string& sql,
                          std::vector<std::string>& rows, std::string& error,
                          bool prepareFirst = false);

// Runs statements in order over one connection, in one transaction; false,
// with the diagnostic and the failing statement in error, at the first
// failure, which leaves the transaction uncommitted.
bool ExecuteAll(const DataSource& source, const std::vector<std::string>& statements,
                std::string& error);
