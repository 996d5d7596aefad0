// An ODBC data source as the benchmarks name it.
#pragma once

#include <string>

// A label for the report, the DSN and the credentials (empty when the
// source needs none).
struct DataSource {
    std::string label;
    std::string dsn;
    std::string user;
    std::string password;
};
