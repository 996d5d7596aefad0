// The data sources as the command shows them: the list of `sqlgate sources`,
// and the files the driver manager reads them from.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "access_library.h"

// The files unixODBC reads user and system data sources from, as it finds
// them: $ODBCINI, else ~/.odbc.ini; odbc.ini in $ODBCSYSINI, else in /etc;
// and the ODBC drivers from odbcinst.ini in the same folder.
// nullopt on Windows, where the ODBC administrator keeps them.
struct DataSourceFiles {
    std::string user;
    std::string system;
    std::string drivers;  // odbcinst.ini, beside the system data sources
};
std::optional<DataSourceFiles> DataSourceFilesRead();

// Writes one data source a line: its name, scope and ODBC driver, in
// columns; or as JSON, with the files read.
void WriteDataSources(std::ostream& out, const std::vector<DataSource>& sources, bool json);

// The names of the data sources of scope, joined with ", ", or "none".
std::string DataSourceNames(const std::vector<DataSource>& sources, const std::string& scope);

// The data source of sources named name, in any case, or null.
const DataSource* FindDataSource(const std::vector<DataSource>& sources, const std::string& name);
