// The benchmark's tables and statements.
#include "bench_data.h"

#include <cstdio>

namespace {

// Rows per INSERT statement.
constexpr int kInsertBatch = 100;

// Both ends are inclusive, and first must not exceed last or the statement ends after VALUES with
// no rows. Labels go between the quotes unescaped, which works because Label yields only letters,
// digits and hyphens.
std::string InsertBatch(const BenchTable& table, int first, int last) {
    std::string statement = std::string("INSERT INTO ") + table.name + " VALUES ";
    for (int row = first; row <= last; ++row) {
        if (row != first)
            statement += ", ";
        statement.append("(").append(std::to_string(row)).append(", '");
        statement.append(Label(row, table.rows)).append("')");
    }
    return statement;
}

}  // namespace

std::string Label(int row, int rows) {
    // Both tests matter: row 1265 is short only in the table of 1265 rows.
    const int length =
        rows == kFullListRows && row == rows ? kFullListLastLabelLength : kLabelLength;
    char number[16];
    std::snprintf(number, sizeof number, "row-%06d-", row);
    std::string label = number;
    // Row 1 gives the 11 characters "row-000001-" and 21 x's, 32 in all; the full table's last row
    // gets 7 x's, 18 in all.
    label.resize(static_cast<std::size_t>(length), 'x');
    return label;
}

// The lower-case "from" is deliberate: growth_bench compares this text exactly with what the
// driver writes, so a change of case fails its start-up check.
std::string ColumnStatement(const std::string& table) {
    return std::string("SELECT ") + kLabelColumn + " from " + table;
}

// Three keys give "WHERE id = 1 OR id = 2 OR id = 3"; keys must be at least 1, since 0 leaves the
// comparison without a value.
std::string LookupStatement(int keys, const std::string& table) {
    std::string statement = ColumnStatement(table) + " WHERE " + kKeyColumn + " = ";
    for (int key = 1; key <= keys; ++key) {
        if (key != 1)
            statement += std::string(" OR ") + kKeyColumn + " = ";
        statement.append(std::to_string(key));
    }
    return statement;
}

std::string CommandStatement(const std::string& table) {
    return std::string("SELECT ") + kLabelColumn + " FROM " + table;
}

std::vector<std::string> PopulateStatements() {
    std::vector<std::string> statements;
    for (const BenchTable& table : kTables) {
        statements.push_back(std::string("DROP TABLE IF EXISTS ") + table.name);
        statements.push_back(std::string("CREATE TABLE ") + table.name + " (" + kKeyColumn +
                             " INTEGER PRIMARY KEY, " + kLabelColumn + " VARCHAR(40) NOT NULL)");
        for (int first = 1; first <= table.rows; first += kInsertBatch) {
            // Cuts the last batch at the table's end: 1265 rows make 13 batches, the last from
            // 1201 to 1265 instead of 1300.
            const int last =
                first + kInsertBatch - 1 < table.rows ? first + kInsertBatch - 1 : table.rows;
            statements.push_back(InsertBatch(table, first, last));
        }
    }
    return statements;
}

// Order matters: CREATE TABLE AS carries over no key, so the primary key and its index are added
// afterwards, and ANALYZE runs last to gather statistics on the filled table.
std::vector<std::string> MillionRowStatements() {
    return {std::string("DROP TABLE IF EXISTS ") + kMillionTable,
            std::string("CREATE TABLE ") + kMillionTable + " AS SELECT g AS " + kKeyColumn +
                ", 'row ' || g AS " + kLabelColumn + " FROM generate_series(1, 1000000) AS g",
            std::string("ALTER TABLE ") + kMillionTable + " ADD PRIMARY KEY (" + kKeyColumn + ")",
            std::string("ANALYZE ") + kMillionTable};
}
