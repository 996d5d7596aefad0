// Large results against each data source: whatever bounds their memory
// (a cursor on PostgreSQL, the row limit on SQLite and MariaDB) must never
// pass a result cut short for a whole one, nor change what a statement
// does: a result longer than the limit fails at the row after it rather
// than ending there, and statements the limit cannot be written into run
// as they stand.
#include <string>
#include <vector>

#include "nfolio/services.h"
#include "rowlink_test.h"

namespace {

constexpr std::uint32_t kRowLimit = 100000;

// A data source and its statement of count rows of the integers from 1.
struct Source {
    const char* name;
    const char* dataSource;
    std::optional<testdb::DatabaseServer> (*server)();
    std::string (*rows)(std::uint32_t count);
    bool limited;  // its results are read within the row limit
};

void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

const Source kSources[] = {
    {"Sqlite", testdb::SQLITE_DSN, [] { return std::optional<testdb::DatabaseServer>(); },
     [](std::uint32_t count) {
         return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                std::to_string(count) + ") SELECT x FROM c";
     },
     true},
    {"Postgres", testdb::POSTGRES_DSN, [] { return testdb::OdbcSandbox::Get().postgres; },
     [](std::uint32_t count) {
         return "SELECT x FROM generate_series(1, " + std::to_string(count) + ") x";
     },
     false},
    {"Mariadb", testdb::MARIADB_DSN, [] { return testdb::OdbcSandbox::Get().mariadb; },
     [](std::uint32_t count) { return "SELECT seq FROM seq_1_to_" + std::to_string(count); }, true},
};

class LargeResultTest : public RowlinkTest, public ::testing::WithParamInterface<Source> {
  protected:
    void SetUp() override {
        RowlinkTest::SetUp();
        REQUIRE_SERVER_OF(GetParam().dataSource);
        const std::optional<testdb::DatabaseServer> server = GetParam().server();
        std::uint32_t result = ROWLINK_FAILED;
        objects_ = Connect(GetParam().dataSource, result, server ? server->user : "",
                           server ? server->password : "");
        ASSERT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
    }

    // Reuse off again, and the detach message closes the kept sessions.
    void TearDown() override {
        HostSetEnvironment(kKeepSetting, nullptr);
        Library().Dispatcher()(ROWLINK_DETACH, nullptr, nullptr);
        RowlinkTest::TearDown();
    }

    // A request's objects in an environment of their own, on a session of
    // the data source; answers the sessions kept idle when it connected.
    std::uint32_t ConnectAgain() {
        Api().EnvironmentDestroy(environment_);
        environment_ = Api().EnvironmentCreate(0, 0xC000, nullptr, 0);
        const std::uint32_t idle = Library().IdleConnections();
        const std::optional<testdb::DatabaseServer> server = GetParam().server();
        std::uint32_t result = ROWLINK_FAILED;
        objects_ = Connect(GetParam().dataSource, result, server ? server->user : "",
                           server ? server->password : "");
        EXPECT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
        return idle;
    }

    // Runs text as the driver runs its queries: set as the query's text,
    // then executed by the statement.
    std::uint32_t RunQuery(const std::string& text) {
        const std::uint32_t set = Api().QuerySetText(objects_.query, text.c_str(),
                                                     static_cast<std::uint16_t>(text.size()));
        return set == ROWLINK_OK ? Api().StatementExecute(objects_.statement, nullptr) : set;
    }

    // Rows read of the executed statement until the first "no row", and
    // whether that was a failure.
    std::pair<std::uint32_t, bool> ReadRows() {
        std::uint32_t rows = 0;
        if (Api().StatementFirstRow(objects_.statement) == ROWLINK_OK)
            do
                ++rows;
            while (Api().StatementNextRow(objects_.statement) == ROWLINK_OK);
        return {rows, WordAt(objects_.statement, ROWLINK_STATEMENT_ROWS_FAILED) != 0};
    }

    // The same, with each row's text read as the driver reads a list's, as
    // many rows at a time as the library hands out.
    std::pair<std::uint32_t, bool> ReadPeekedRows() {
        return {static_cast<std::uint32_t>(PeekedRowsColumn(objects_, 256).size()),
                WordAt(objects_.statement, ROWLINK_STATEMENT_ROWS_FAILED) != 0};
    }

    static constexpr char kKeepSetting[] = "DBOPTIKKeepConnections";
    Objects objects_;
};

TEST_P(LargeResultTest, ResultBeyondTheRowLimitFailsRatherThanEndingThere) {
    for (const std::uint32_t count : {kRowLimit - 1, kRowLimit + 10}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(Execute(objects_, GetParam().rows(count)), ROWLINK_OK)
            << Library().LastDiagnostic();
        const auto [rows, failed] = ReadRows();
        const bool cut = GetParam().limited && count > kRowLimit;
        EXPECT_EQ(rows, cut ? kRowLimit : count);
        EXPECT_EQ(failed, cut);
        ASSERT_EQ(Execute(objects_, GetParam().rows(count)), ROWLINK_OK)
            << Library().LastDiagnostic();
        EXPECT_EQ(ReadPeekedRows(), std::make_pair(cut ? kRowLimit : count, cut))
            << "read as a list's texts";
    }
}

// A session taken over from the idle cache is what its connect made it: it
// states the literal rules and the quoting a fresh session states, and its
// results are read within the row limit as a fresh session's are.
TEST_P(LargeResultTest, TakenOverSessionIsReadAsAFreshOneIs) {
    const std::uint32_t literals = Literals(objects_);
    const std::uint32_t quoting = Quoting(objects_);
    HostSetEnvironment(kKeepSetting, "60");
    ConnectAgain();
    // Only a plain SELECT leaves the session to be kept.
    ASSERT_EQ(RunQuery("SELECT 1"), ROWLINK_OK) << Library().LastDiagnostic();
    ASSERT_EQ(ConnectAgain(), 1u) << "the session was not kept";
    ASSERT_EQ(Library().IdleConnections(), 0u) << "the kept session was not taken over";
    EXPECT_EQ(Literals(objects_), literals);
    EXPECT_EQ(Quoting(objects_), quoting);
    ASSERT_EQ(RunQuery(GetParam().rows(kRowLimit + 10)), ROWLINK_OK) << Library().LastDiagnostic();
    const bool cut = GetParam().limited;
    EXPECT_EQ(ReadRows(), std::make_pair(cut ? kRowLimit : kRowLimit + 10, cut));
}

TEST_P(LargeResultTest, StatementsTheLimitCannotBeWrittenIntoRunAsTheyStand) {
    const std::string rows = GetParam().rows(10);
    const std::string cases[] = {rows + " LIMIT 3", "SELECT * FROM (" + rows + ") t -- a comment",
                                 "CREATE TEMPORARY TABLE large_result_made (x INTEGER)",
                                 "SELECT COUNT(*) FROM large_result_made"};
    const std::uint32_t expected[] = {3, 10, 0, 1};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i]);
        ASSERT_EQ(Execute(objects_, cases[i]), ROWLINK_OK) << Library().LastDiagnostic();
        EXPECT_EQ(ReadRows(), std::make_pair(expected[i], false));
    }
}

// The statement handle keeps its row limit from text to text, and with the
// session while it is idle: a text that ran without the limit (one the
// limit cannot be written into) leaves the next one still read within it.
TEST_P(LargeResultTest, RowLimitHoldsAfterATextThatRanWithoutIt) {
    HostSetEnvironment(kKeepSetting, "60");
    ConnectAgain();
    const bool cut = GetParam().limited;
    const std::pair<std::uint32_t, bool> past = {cut ? kRowLimit : kRowLimit + 10, cut};
    ASSERT_EQ(RunQuery("SELECT * FROM (" + GetParam().rows(10) + ") t -- a comment"), ROWLINK_OK)
        << Library().LastDiagnostic();
    EXPECT_EQ(ReadRows(), std::make_pair(10u, false));
    ASSERT_EQ(ConnectAgain(), 1u) << "the session was not kept";
    ASSERT_EQ(RunQuery(GetParam().rows(kRowLimit + 10)), ROWLINK_OK) << Library().LastDiagnostic();
    EXPECT_EQ(ReadRows(), past) << "on the session taken over";
    ASSERT_EQ(Execute(objects_, GetParam().rows(10) + " LIMIT 3"), ROWLINK_OK)
        << Library().LastDiagnostic();
    EXPECT_EQ(ReadRows(), std::make_pair(3u, false));
    ASSERT_EQ(Execute(objects_, GetParam().rows(kRowLimit + 10)), ROWLINK_OK)
        << Library().LastDiagnostic();
    EXPECT_EQ(ReadRows(), past) << "after a text that ran without the limit";
}

// MariaDB's driver writes the row limit into a SELECT as a LIMIT clause, and
// a SELECT that clause makes a syntax error runs once more without it; a
// SELECT that ran and failed with a refusal of the same class (42000) must
// not run twice, nor its function's side effects happen twice.
TEST_F(RowlinkTest, MariadbSelectRefusedAfterItRanRunsOnce) {
    REQUIRE_MARIADB();
    const testdb::DatabaseServer& server = *testdb::OdbcSandbox::Get().mariadb;
    std::uint32_t result = ROWLINK_FAILED;
    const Objects objects = Connect(testdb::MARIADB_DSN, result, server.user, server.password);
    ASSERT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
    ASSERT_EQ(Execute(objects,
                      "CREATE OR REPLACE FUNCTION large_result_refused() RETURNS INT NOT "
                      "DETERMINISTIC BEGIN SET @large_result_runs = @large_result_runs + 1; "
                      "SIGNAL SQLSTATE '42000' SET MESSAGE_TEXT = 'refused as it ran'; RETURN 1; "
                      "END"),
              ROWLINK_OK)
        << Library().LastDiagnostic();
    ASSERT_EQ(Execute(objects, "SET @large_result_runs = 0"), ROWLINK_OK);
    EXPECT_NE(Execute(objects, "SELECT large_result_refused()"), ROWLINK_OK);
    EXPECT_NE(Library().LastDiagnostic().find("refused as it ran"), std::string::npos)
        << Library().LastDiagnostic();
    EXPECT_EQ(Single(objects, "SELECT @large_result_runs"), "1");
}

// psqlODBC reads a SELECT through a cursor in a transaction of its own: a
// result left half read must not leave a kept session inside it, where the
// next request would read an old snapshot and hold the table's lock.
class PostgresCursorTest : public RowlinkTest {
  protected:
    void TearDown() override {
        HostSetEnvironment(kKeepSetting, nullptr);
        Library().Dispatcher()(ROWLINK_DETACH, nullptr, nullptr);
        RowlinkTest::TearDown();
    }

    // Ends the environment, which keeps its session, and connects again in
    // a new one, which takes that session over.
    Objects ParkAndTakeOver(const testdb::DatabaseServer& server) {
        Api().EnvironmentDestroy(environment_);
        EXPECT_EQ(Library().IdleConnections(), 1u) << "the session was not kept";
        environment_ = Api().EnvironmentCreate(0, 0xC000, nullptr, 0);
        std::uint32_t result = ROWLINK_FAILED;
        const Objects next = Connect(testdb::POSTGRES_DSN, result, server.user, server.password);
        EXPECT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
        EXPECT_EQ(Library().IdleConnections(), 0u) << "the kept session was not taken";
        return next;
    }

    // The one value of text run as the driver runs its own queries.
    std::optional<std::string> Queried(const Objects& objects, const std::string& text) {
        if (Api().QuerySetText(objects.query, text.c_str(),
                               static_cast<std::uint16_t>(text.size())) != ROWLINK_OK ||
            Api().StatementExecute(objects.statement, nullptr) != ROWLINK_OK) {
            ADD_FAILURE() << text << ": " << Library().LastDiagnostic();
            return std::nullopt;
        }
        const std::vector<std::optional<std::string>> values = TextColumn(objects);
        return values.size() == 1 ? values.front() : std::nullopt;
    }

    static constexpr char kKeepSetting[] = "DBOPTIKKeepConnections";
};

TEST_F(PostgresCursorTest, HalfReadResultLeavesNoTransactionOnTheKeptSession) {
    REQUIRE_POSTGRES();
    const testdb::DatabaseServer& server = *testdb::OdbcSandbox::Get().postgres;
    HostSetEnvironment(kKeepSetting, "60");
    std::uint32_t result = ROWLINK_FAILED;
    const Objects first = Connect(testdb::POSTGRES_DSN, result, server.user, server.password);
    ASSERT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
    const std::string rows = "SELECT x FROM generate_series(1, 200000) x";
    ASSERT_EQ(
        Api().QuerySetText(first.query, rows.c_str(), static_cast<std::uint16_t>(rows.size())),
        ROWLINK_OK)
        << Library().LastDiagnostic();
    ASSERT_EQ(Api().StatementExecute(first.statement, nullptr), ROWLINK_OK);
    ASSERT_EQ(Api().StatementFirstRow(first.statement), ROWLINK_OK);
    for (int row = 0; row < 10; ++row)
        ASSERT_EQ(Api().StatementNextRow(first.statement), ROWLINK_OK);
    const Objects next = ParkAndTakeOver(server);
    EXPECT_EQ(Single(next,
                     "SELECT CASE WHEN now() = statement_timestamp() THEN 'outside' ELSE "
                     "'inside an earlier transaction' END"),
              "outside");
}

// The driver's own small queries run without the cursor and the session
// may be kept in that state; a command must still read through the cursor,
// whatever ran on the session before it, and a query after a command still
// without it.
TEST_F(PostgresCursorTest, CommandsReadThroughTheCursorWhateverRanBefore) {
    REQUIRE_POSTGRES();
    const testdb::DatabaseServer& server = *testdb::OdbcSandbox::Get().postgres;
    HostSetEnvironment(kKeepSetting, "60");
    // How many cursors run a statement holding step: 1 when the statement
    // itself runs through one (an earlier statement's cursor may stay open).
    const auto cursors = [](const char* step) {
        return std::string("SELECT (SELECT COUNT(*) FROM pg_cursors WHERE statement LIKE '%") +
               step + "%')::text";
    };
    std::uint32_t result = ROWLINK_FAILED;
    const Objects first = Connect(testdb::POSTGRES_DSN, result, server.user, server.password);
    ASSERT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
    EXPECT_EQ(Queried(first, cursors("step a")), "0");
    const Objects next = ParkAndTakeOver(server);
    EXPECT_EQ(Queried(next, cursors("step b")), "0");
    EXPECT_EQ(Single(next, cursors("step c")), "1") << "a command after a query of a kept session";
    EXPECT_EQ(Queried(next, cursors("step d")), "0") << "a query after a command";
    EXPECT_EQ(Single(next, cursors("step e")), "1") << "a command after a query";
    EXPECT_EQ(Single(next, cursors("step f")), "1") << "a command after a command";
}

// A command's cursor stays open while a query runs beside it on its session
// without the cursor: its later blocks still arrive, and closing it still
// ends its transaction.
TEST_F(PostgresCursorTest, CommandsCursorOutlivesAQueryRunBesideIt) {
    REQUIRE_POSTGRES();
    const testdb::DatabaseServer& server = *testdb::OdbcSandbox::Get().postgres;
    std::uint32_t result = ROWLINK_FAILED;
    const Objects first = Connect(testdb::POSTGRES_DSN, result, server.user, server.password);
    ASSERT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
    ASSERT_EQ(Execute(first, "SELECT x FROM generate_series(1, 10000) x"), ROWLINK_OK)
        << Library().LastDiagnostic();
    ASSERT_EQ(Api().StatementFirstRow(first.statement), ROWLINK_OK);
    const Objects beside{first.connection, Api().QueryCreate(environment_),
                         Api().StatementCreate(environment_)};
    Api().QueryBindConnection(beside.query, beside.connection);
    Api().StatementBindQuery(beside.statement, beside.query);
    // The command's cursor only: the query itself ran without one.
    EXPECT_EQ(Queried(beside, "SELECT (SELECT COUNT(*) FROM pg_cursors)::text"), "1");
    std::uint32_t rows = 1;
    while (Api().StatementNextRow(first.statement) == ROWLINK_OK)
        ++rows;
    EXPECT_EQ(rows, 10000u);
    EXPECT_EQ(Api().StatementClose(first.statement, ROWLINK_CLOSE_AND_FREE), ROWLINK_OK);
    EXPECT_EQ(Queried(beside,
                      "SELECT CASE WHEN now() = statement_timestamp() THEN 'outside' "
                      "ELSE 'inside an earlier transaction' END"),
              "outside");
}

// On PostgreSQL a plain query, as the driver runs them, is read without
// psqlODBC's cursor when its result fits one block of the cursor's rows; a
// result that fills the block runs once more through the cursor before any
// row of it is read. Either way every row arrives once, in order, from one
// run of the statement, and a query fails where it failed through the
// cursor.
class PostgresQueryTest : public RowlinkTest {
  protected:
    void SetUp() override {
        RowlinkTest::SetUp();
        REQUIRE_POSTGRES();
        const testdb::DatabaseServer& server = *testdb::OdbcSandbox::Get().postgres;
        std::uint32_t result = ROWLINK_FAILED;
        objects_ = Connect(testdb::POSTGRES_DSN, result, server.user, server.password);
        ASSERT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
    }

    std::uint32_t RunQuery(const std::string& text) {
        if (Api().QuerySetText(objects_.query, text.c_str(),
                               static_cast<std::uint16_t>(text.size())) != ROWLINK_OK)
            return ROWLINK_FAILED;
        return Api().StatementExecute(objects_.statement, nullptr);
    }

    bool RowsFailed() const {
        return WordAt(objects_.statement, ROWLINK_STATEMENT_ROWS_FAILED) != 0;
    }

    static constexpr std::uint32_t kBlock = 4096;
    Objects objects_;
};

// Each row tells how many cursors were open when its statement ran: none
// for a result read at once, psqlODBC's own for one read through it. A
// session whose password no connection string carries is connected with
// its texts alone, and reads through the cursor all the same.
TEST_F(PostgresQueryTest, ResultsAroundOneBlockReadWholeAndOnce) {
    const testdb::DatabaseServer& server = *testdb::OdbcSandbox::Get().postgres;
    ASSERT_FALSE(server.edgedUser.empty())
        << "the test server predates its edged role: run scripts/testdb/start-postgres.sh again";
    for (const bool withString : {true, false}) {
        SCOPED_TRACE(withString ? "connected with the string" : "connected with its texts alone");
        if (!withString) {
            std::uint32_t result = ROWLINK_FAILED;
            objects_ =
                Connect(testdb::POSTGRES_DSN, result, server.edgedUser, server.edgedPassword, 1);
            ASSERT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
        }
        for (const std::uint32_t count : {1u, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 7}) {
            SCOPED_TRACE(count);
            ASSERT_EQ(RunQuery("SELECT x || ':' || (SELECT COUNT(*) FROM pg_cursors) FROM "
                               "generate_series(1, " +
                               std::to_string(count) + ") x ORDER BY x"),
                      ROWLINK_OK)
                << Library().LastDiagnostic();
            const std::vector<std::optional<std::string>> values = TextColumn(objects_);
            EXPECT_FALSE(RowsFailed());
            ASSERT_EQ(values.size(), count);
            const std::string cursors = count < kBlock ? ":0" : ":1";
            std::uint32_t wrong = 0;
            for (std::uint32_t i = 0; i < count; ++i)
                wrong += values[i] != std::to_string(i + 1) + cursors ? 1 : 0;
            EXPECT_EQ(wrong, 0u) << "first row " << values.front().value_or("null");
        }
    }
}

TEST_F(PostgresQueryTest, QueriesTheClauseCannotEndRunAsTheyStand) {
    const struct {
        const char* text;
        std::uint32_t rows;
    } cases[] = {
        {"SELECT x FROM generate_series(1, 10) x LIMIT 3", 3},
        {"SELECT x FROM generate_series(1, 10) x FETCH FIRST 4 ROWS ONLY", 4},
        {"SELECT x FROM generate_series(1, 10) x -- a comment", 10},
    };
    for (const auto& query : cases) {
        SCOPED_TRACE(query.text);
        ASSERT_EQ(RunQuery(query.text), ROWLINK_OK) << Library().LastDiagnostic();
        EXPECT_EQ(TextColumn(objects_).size(), query.rows);
        EXPECT_FALSE(RowsFailed());
    }
    // A SELECT that writes its rows into a table writes all of them, once.
    ASSERT_EQ(Execute(objects_, "DROP TABLE IF EXISTS large_result_into"), ROWLINK_OK);
    ASSERT_EQ(RunQuery("SELECT x INTO large_result_into FROM generate_series(1, 5000) x"),
              ROWLINK_OK)
        << Library().LastDiagnostic();
    EXPECT_EQ(Single(objects_, "SELECT COUNT(*) FROM large_result_into"), "5000");
    EXPECT_EQ(Execute(objects_, "DROP TABLE large_result_into"), ROWLINK_OK);
    // A row past the first block fails the reading, after rows of that block.
    ASSERT_EQ(RunQuery("SELECT 1 / (4097 - x) FROM generate_series(1, 5000) x"), ROWLINK_OK)
        << Library().LastDiagnostic();
    const std::size_t read = TextColumn(objects_).size();
    EXPECT_TRUE(RowsFailed());
    EXPECT_GT(read, kBlock / 2);
    EXPECT_LE(read, kBlock);
    // A row of the first block fails the execution.
    EXPECT_NE(RunQuery("SELECT 1 / (10 - x) FROM generate_series(1, 20) x"), ROWLINK_OK);
    EXPECT_NE(Library().LastDiagnostic().find("division by zero"), std::string::npos)
        << Library().LastDiagnostic();
}

INSTANTIATE_TEST_SUITE_P(Sources, LargeResultTest, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
