// The benchmark's tables and the statements run against them: one table per
// list size, filled with fixed-width labels, and the SQL texts that the
// driver writes and the raw-ODBC baseline runs unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct BenchTable {
    const char* name;
    int rows;
};

// Every label is this long, except the last one of the full table.
inline constexpr int kLabelLength = 32;
// Rows of the full table: its text list is exactly the 43000 bytes a list
// may take (4 + 1264 x (32 + 2) + (18 + 2)).
inline constexpr int kFullListRows = 1265;
inline constexpr int kFullListLastLabelLength = 18;
inline constexpr std::size_t kFullListBytes = 43000;

inline constexpr BenchTable kTables[] = {
    {"bench_1", 1}, {"bench_100", 100}, {"bench_1000", 1000}, {"bench_full", kFullListRows}};

// The table whose rows the lookups select by key (1 up to its row count).
inline constexpr const char* kLookupTable = "bench_full";
inline constexpr const char* kLabelColumn = "label";
inline constexpr const char* kKeyColumn = "id";

// PostgreSQL only: a million indexed rows, for a lookup that must use the
// index to be fast.
inline constexpr const char* kMillionTable = "bench_million";

// The label of row (1-based) of a table of rows rows.
std::string Label(int row, int rows);

// The statements the driver writes for a column query, and for a lookup on
// the number keys 1 to keys.
std::string ColumnStatement(const std::string& table);
std::string LookupStatement(int keys, const std::string& table = kLookupTable);

// What a command runs to read a whole table.
std::string CommandStatement(const std::string& table);

// Statements that create and fill every table, valid on SQLite, PostgreSQL
// and MariaDB.
std::vector<std::string> PopulateStatements();

// Statements that make the million-row table on PostgreSQL.
std::vector<std::string> MillionRowStatements();
