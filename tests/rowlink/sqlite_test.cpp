// rowlink over unixODBC against a SQLite database file: the entry and the
// table, connecting, preparing and executing, type codes, both value forms,
// nulls, row walking, statements without rows, the environment's ownership,
// the last diagnostic, and sessions released on several threads at once.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "rowlink_test.h"

namespace {

// One row of every column type group, then a row of nulls.
constexpr std::array kSchema = {
    "DROP TABLE IF EXISTS kinds",
    "CREATE TABLE kinds (k INTEGER, t VARCHAR(20), d DECIMAL(10,2), i INTEGER, s SMALLINT, "
    "b BIT, r REAL, f DOUBLE, g BIGINT, dt DATE, ts TIMESTAMP, tm TIME, bin BLOB, "
    "long VARCHAR(1000))",
    "INSERT INTO kinds VALUES (1, 'Björn Åström', 5200.25, 42, 7, 1, 0.1, 1234.5678901234, "
    "123456789012, '2019-03-01', '2026-12-21 08:15:09', '08:30:05', x'00ff', "
    "printf('%.600c', 'x'))",
    "INSERT INTO kinds (k) VALUES (2)",
    "DROP TABLE IF EXISTS numbers",
    "CREATE TABLE numbers (n INTEGER)",
    "INSERT INTO numbers VALUES (1), (2), (3)",
    "DROP TABLE IF EXISTS empty",
    "CREATE TABLE empty (n INTEGER)",
};

// The tables of kSchema and blockrows are made once for the suite and shared by its tests, so a
// test that changes one of them has to put it back; the helpers that need longrows and oddrows
// drop and make them anew themselves. The library is reached through the base fixture, whose
// TearDown checks after each test that no object and no connection is left.
class SqliteTest : public RowlinkTest {
  protected:
    static void SetUpTestSuite() {
        // This function hides the base's of the same name, and GoogleTest calls just the one it
        // finds here, so the sandbox has to be set up by this explicit call before the data source
        // is used.
        RowlinkTest::SetUpTestSuite();
        ASSERT_TRUE(Library().Ready()) << Library().Error();
        std::vector<std::string> schema(kSchema.begin(), kSchema.end());
        for (const std::string& statement : BlockRowsSchema())
            schema.push_back(statement);
        // An empty answer means that the statements went through; comparing with "" rather than
        // testing a flag puts the returned text into the failure message.
        ASSERT_EQ(Library().RunStatements(testdb::SQLITE_DSN, "", "", schema), "");
    }

    // Executes the query text through QuerySetText and StatementExecute.
    std::uint32_t Prepared(const Objects& objects, const std::string& text) {
        // The length is passed in 16 bits, so text must stay below 65536 bytes: a text of 65540
        // bytes would be announced as 4.
        const std::uint32_t set = Api().QuerySetText(objects.query, text.c_str(),
                                                     static_cast<std::uint16_t>(text.size()));
        // A text may be refused here or only when it is executed; handing back the first failure
        // lets a test expect ROWLINK_FAILED without knowing which step refused it.
        if (set != ROWLINK_OK)
            return set;
        // With no text of its own the call runs the one set on the query that the statement is
        // bound to, so objects must come from Connect, which does that binding.
        return Api().StatementExecute(objects.statement, nullptr);
    }

    // An environment of its own with a SQLite session open in it.
    RowlinkHandle SessionOfItsOwn() {
        // ConnectSqlite makes its objects in environment_, so the member is swapped for the new
        // environment and put back before returning. The caller must destroy the returned
        // environment: TearDown releases just the one in the member, and would count the objects
        // of the other as left over.
        const RowlinkHandle mine = environment_;
        environment_ = Api().EnvironmentCreate(0, 0xC000, nullptr, 0);
        ConnectSqlite();
        const RowlinkHandle other = environment_;
        environment_ = mine;
        return other;
    }

    // Ends the process with message unless the fixture is destroyed, its
    // tear-down included, within two minutes: a test that may hang fails
    // instead.
    class HangGuard {
      public:
        // The thread keeps the pointer, not a copy of the message, so the message must outlive the
        // guard; a string literal does.
        explicit HangGuard(const char* message)
            : watchdog_([this, message] {
                  std::unique_lock<std::mutex> held(lock_);
                  // The predicate is checked before the first wait and after each wake-up. A guard
                  // destroyed before the thread gets here therefore ends at once, a spurious
                  // wake-up goes back to waiting, and false comes back only when the two minutes
                  // have passed with done_ still unset.
                  if (!ended_.wait_for(held, std::chrono::minutes(2), [this] { return done_; })) {
                      std::fputs(message, stderr);
                      // A thread stuck inside a library call cannot be made to return, so an
                      // ordinary test failure would never be reported; ending the whole process is
                      // what remains.
                      std::abort();
                  }
              }) {}
        ~HangGuard() {
            {
                // The inner scope gives the lock back before the join. The watchdog needs it to
                // wake and read done_, so joining while holding it would block both threads for
                // good.
                const std::lock_guard<std::mutex> held(lock_);
                done_ = true;
            }
            ended_.notify_one();
            watchdog_.join();
        }
        // The running thread holds this guard's address, so a copy or a moved guard would leave it
        // looking at the wrong object.
        HangGuard(const HangGuard&) = delete;
        HangGuard& operator=(const HangGuard&) = delete;

      private:
        std::mutex lock_;
        std::condition_variable ended_;
        bool done_ = false;
        // Declared last because members are constructed in the order of their declaration: the
        // thread starts at once and uses the lock, the condition variable and the flag, which must
        // exist by then.
        std::thread watchdog_;
    };
    // Empty unless a test calls emplace, so the other tests start no thread. As a member of the
    // fixture it is destroyed after TearDown has run, which is what brings the release of the
    // test's environment under its time limit.
    std::optional<HangGuard> hangGuard_;
};

TEST_F(SqliteTest, EntryHandsOverADispatcherThatFillsEveryEntry) {
    EXPECT_EQ(Library().EntryInfo().version, ROWLINK_INTERFACE_VERSION);
    // Zeroed first, so an entry that the dispatcher leaves out shows up as null below.
    RowlinkApi api{};
    ASSERT_EQ(Library().Dispatcher()(ROWLINK_ATTACH, nullptr, &api), ROWLINK_OK);
    // The list is written out by hand: an entry added to RowlinkApi is checked only once it is
    // added here as well.
    const void* entries[] = {
        reinterpret_cast<void*>(api.EnvironmentCreate),
        reinterpret_cast<void*>(api.EnvironmentDestroy),
        reinterpret_cast<void*>(api.BufferAllocate),
        reinterpret_cast<void*>(api.BufferFree),
        reinterpret_cast<void*>(api.ConnectionCreate),
        reinterpret_cast<void*>(api.ConnectionOpen),
        reinterpret_cast<void*>(api.ConnectionDestroy),
        reinterpret_cast<void*>(api.QueryCreate),
        reinterpret_cast<void*>(api.QueryBindConnection),
        reinterpret_cast<void*>(api.QuerySetText),
        reinterpret_cast<void*>(api.StatementCreate),
        reinterpret_cast<void*>(api.StatementDestroy),
        reinterpret_cast<void*>(api.StatementBindQuery),
        reinterpret_cast<void*>(api.StatementClose),
        reinterpret_cast<void*>(api.StatementCheckColumn),
        reinterpret_cast<void*>(api.StatementExecute),
        reinterpret_cast<void*>(api.StatementFirstRow),
        reinterpret_cast<void*>(api.StatementNextRow),
        reinterpret_cast<void*>(api.StatementSetForm),
        reinterpret_cast<void*>(api.StatementGetData),
        reinterpret_cast<void*>(api.StatementPeekText),
        reinterpret_cast<void*>(api.StatementPeekRows),
    };
    for (const void* entry : entries)
        EXPECT_NE(entry, nullptr);
    // TearDown still destroys the environment through the library's table after this, so a detach
    // must leave the functions usable for the rest of the process.
    EXPECT_EQ(Library().Dispatcher()(ROWLINK_DETACH, nullptr, &api), ROWLINK_OK);
    // A message the dispatcher does not know gets an answer distinct from failure, whereas an
    // attach with no table to fill is a failure.
    EXPECT_EQ(Library().Dispatcher()(0x1234, nullptr, &api), ROWLINK_UNHANDLED);
    EXPECT_EQ(Library().Dispatcher()(ROWLINK_ATTACH, nullptr, nullptr), ROWLINK_FAILED);
}

TEST_F(SqliteTest, ConnectsToADataSourceByItsName) {
    const Objects objects = ConnectSqlite();
    // Exactly one, because the TearDown of each test expects the count to be back at zero.
    EXPECT_EQ(Library().OpenConnections(), 1u);
    // SQLite never reads a backslash as an escape, with no setting needed.
    EXPECT_EQ(Literals(objects), ROWLINK_LITERALS_PLAIN_BACKSLASH);
    // Backticks: a double-quoted name that names no column is a string.
    EXPECT_EQ(Quoting(objects), ROWLINK_QUOTING_BACKTICKS);
}

TEST_F(SqliteTest, MissingDataSourceFailsWithTheDriverManagersDiagnostic) {
    std::uint32_t result = 0;
    Connect("no_such_source", result);
    EXPECT_EQ(result, ROWLINK_FAILED);
    // IM002 is the ODBC state for a data source name that is not found. The driver manager reports
    // it before any driver is loaded, which is why no login may have been asked for either.
    EXPECT_NE(Library().LastDiagnostic().find("IM002"), std::string::npos)
        << Library().LastDiagnostic();
    EXPECT_EQ(Login().calls, 0);
}

TEST_F(SqliteTest, RefusesNamesThatLookLikeConnectionStrings) {
    // The first name below points at the sandbox's real database, so its refusal cannot be put
    // down to a database that does not exist.
    const std::string database = testdb::OdbcSandbox::Get().sqliteDatabase;
    // The names cover a whole connection string, a separator at the end, braces, a keyword with
    // its value, and no name at all. Each pass binds three more objects in the same environment,
    // which TearDown releases together.
    for (const std::string& name :
         {"DRIVER=SQLite3;DATABASE=" + database, std::string("sqlgate_sqlite;"),
          std::string("{sqlgate_sqlite}"), std::string("DSN=sqlgate_sqlite"), std::string("")}) {
        std::uint32_t result = 0;
        Connect(name, result);
        EXPECT_EQ(result, ROWLINK_FAILED) << name;
        EXPECT_EQ(Library().OpenConnections(), 0u) << name;
    }
}

TEST_F(SqliteTest, BadTableOrColumnIsRefusedBeforeAnyRow) {
    const Objects objects = ConnectSqlite();
    for (const char* text : {"SELECT n FROM no_such_table", "SELECT no_such_column FROM numbers"}) {
        // Prepared answers the failure of either step, so the test holds whether the text is
        // refused when it is set or when it is executed. The words looked for are the start of
        // SQLite's own messages, such as "no such table".
        EXPECT_EQ(Prepared(objects, text), ROWLINK_FAILED) << text;
        EXPECT_NE(Library().LastDiagnostic().find("no such"), std::string::npos)
            << Library().LastDiagnostic();
    }
    EXPECT_EQ(Execute(objects, "SELECT n FROM no_such_table"), ROWLINK_FAILED);
}

TEST_F(SqliteTest, PreparedAndDirectTextsGiveTheSameRows) {
    const Objects objects = ConnectSqlite();
    ASSERT_EQ(Prepared(objects, "SELECT n FROM numbers ORDER BY n"), ROWLINK_OK);
    const std::vector<std::optional<std::string>> expected = {"1", "2", "3"};
    EXPECT_EQ(TextColumn(objects), expected);
    // Executing the query's text again runs it anew.
    ASSERT_EQ(Api().StatementExecute(objects.statement, nullptr), ROWLINK_OK);
    EXPECT_EQ(TextColumn(objects), expected);
    ASSERT_EQ(Execute(objects, "SELECT n FROM numbers ORDER BY n DESC"), ROWLINK_OK);
    // The extra parentheses keep the commas inside the braces from being read as separators of the
    // macro's arguments.
    EXPECT_EQ(TextColumn(objects), (std::vector<std::optional<std::string>>{"3", "2", "1"}));
}

TEST_F(SqliteTest, ColumnsCarryTheTypeCodeOfTheirGroup) {
    const Objects objects = ConnectSqlite();
    // No row is fetched: the type codes come from the column descriptions that exist once the
    // statement has executed.
    ASSERT_EQ(Execute(objects, "SELECT t, d, i, s, b, r, f, g, dt, ts, tm, bin FROM kinds"),
              ROWLINK_OK);
    EXPECT_NE(WordAt(objects.statement, ROWLINK_STATEMENT_RESULT_SET), 0u);
    // In the order of the select list. BIT shares the code of SMALLINT, and REAL that of DOUBLE,
    // so twelve columns give ten different codes.
    const std::uint32_t expected[] = {
        ROWLINK_TYPE_TEXT,          ROWLINK_TYPE_DECIMAL,       ROWLINK_TYPE_INTEGER,
        ROWLINK_TYPE_SMALL_INTEGER, ROWLINK_TYPE_SMALL_INTEGER, ROWLINK_TYPE_FLOAT,
        ROWLINK_TYPE_FLOAT,         ROWLINK_TYPE_BIG_INTEGER,   ROWLINK_TYPE_DATE,
        ROWLINK_TYPE_TIMESTAMP,     ROWLINK_TYPE_TIME,          ROWLINK_TYPE_BINARY};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(TypeCode(objects.statement, i + 1), expected[i]) << "column " << i + 1;
}

TEST_F(SqliteTest, TextFormDeliversValuesAsTheirShortestTexts) {
    const Objects objects = ConnectSqlite();
    // The value 0.1 has no exact binary form: written with 17 significant digits it would read
    // 0.10000000000000001, so the r case fails if the digits are not kept to the shortest that
    // tell the number.
    const struct {
        const char* column;
        const char* text;
    } cases[] = {
        {"t", "Björn Åström"},
        {"d", "5200.25"},
        {"i", "42"},
        {"s", "7"},
        {"b", "1"},
        {"r", "0.1"},
        {"f", "1234.5678901234"},
        {"g", "123456789012"},
        {"dt", "2019-03-01"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Execute(objects, std::string("SELECT ") + c.column + " FROM kinds WHERE k = 1"),
                  ROWLINK_OK);
        // Texts arrive in the platform character set.
        EXPECT_EQ(TextColumn(objects),
                  (std::vector<std::optional<std::string>>{RowlinkLibrary::PlatformText(c.text)}))
            << c.column;
    }
}

TEST_F(SqliteTest, TextFormCutsALongValueToTheCapacityAndSaysSo) {
    const Objects objects = ConnectSqlite();
    // Lengths around the limit of a 511-byte buffer, which holds 510 characters and the
    // terminator: 509 and 510 arrive whole, 511 loses one character and 600 loses 90.
    for (const int length : {509, 510, 511, 600}) {
        SCOPED_TRACE(length);
        // In SQLite's printf a precision on %c repeats the character, so '%.600c' gives 600 of
        // them.
        ASSERT_EQ(Execute(objects, "SELECT printf('%." + std::to_string(length) + "c', 'x')"),
                  ROWLINK_OK);
        ASSERT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_OK);
        char buffer[511];
        std::int32_t indicator = 0;
        ASSERT_EQ(Api().StatementGetData(objects.statement, 1, sizeof buffer, buffer, &indicator),
                  ROWLINK_OK);
        EXPECT_EQ(std::string(buffer), std::string(std::min(length, 510), 'x'));
        // A cut value's indicator is its whole length, so at least the capacity.
        if (length < 511)
            EXPECT_EQ(indicator, length);
        else
            EXPECT_GE(indicator, 511);
    }
}

TEST_F(SqliteTest, TimeRecordFormDeliversLittleEndianFields) {
    const Objects objects = ConnectSqlite();
    const struct {
        const char* column;
        std::vector<std::uint16_t> fields;
    } cases[] = {
        {"dt", {2019, 3, 1}},
        {"ts", {2026, 12, 21, 8, 15, 9}},
        {"tm", {8, 30, 5}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Execute(objects, std::string("SELECT ") + c.column + " FROM kinds WHERE k = 1"),
                  ROWLINK_OK);
        // The form is set after the execution, since it belongs to a column of the current result,
        // and before the row is read.
        ASSERT_EQ(Api().StatementSetForm(objects.statement, 1, ROWLINK_FORM_TIME_RECORD),
                  ROWLINK_OK);
        ASSERT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_OK);
        unsigned char record[511] = {};
        std::int32_t indicator = 0;
        ASSERT_EQ(Api().StatementGetData(objects.statement, 1, sizeof record, record, &indicator),
                  ROWLINK_OK);
        // Two bytes a field: 6 for a date or a time, 12 for a timestamp. The assertion ends the
        // test here on any other size, so the loop below compares only bytes that were delivered.
        ASSERT_EQ(indicator, static_cast<std::int32_t>(2 * c.fields.size())) << c.column;
        // The low byte comes first: 2019 is 0x07E3, stored as E3 07, and 0xE3 | (0x07 << 8) gives
        // 2019 again.
        for (std::size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(record[2 * i] | (record[2 * i + 1] << 8), c.fields[i])
                << c.column << " field " << i;
        // Two bytes hold one field of at least three. A record that does not fit is refused, where
        // a text would be cut, since part of a date would pass for a value.
        EXPECT_EQ(Api().StatementGetData(objects.statement, 1, 2, record, &indicator),
                  ROWLINK_FAILED);
    }
}

TEST_F(SqliteTest, NullsSetTheNullIndicatorInBothForms) {
    const Objects objects = ConnectSqlite();
    for (const char* column : {"t", "i", "r", "dt", "ts", "tm"}) {
        for (std::uint32_t form : {ROWLINK_FORM_TEXT, ROWLINK_FORM_TIME_RECORD}) {
            // Row 2 was inserted with nothing but its key, so each of these columns is null in it.
            ASSERT_EQ(Execute(objects, std::string("SELECT ") + column + " FROM kinds WHERE k = 2"),
                      ROWLINK_OK);
            // The answer is left unchecked because the time record is asked for of text and number
            // columns too; the null has to be reported either way.
            Api().StatementSetForm(objects.statement, ROWLINK_ALL_COLUMNS, form);
            ASSERT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_OK);
            // The old text and an indicator of 0 make sure that the null is seen only if the call
            // itself writes the indicator.
            char buffer[511] = "stale";
            std::int32_t indicator = 0;
            EXPECT_EQ(
                Api().StatementGetData(objects.statement, 1, sizeof buffer, buffer, &indicator),
                ROWLINK_OK);
            EXPECT_EQ(indicator, ROWLINK_NULL_INDICATOR) << column << " form " << form;
        }
    }
}

TEST_F(SqliteTest, RowsReadInBlocksAreTheRowsOneAtATime) {
    // Uses the blockrows table from the suite's set-up, and leaves inBlocks at true: a value cut
    // to 511 bytes must then be refused to a caller with more room.
    ExpectRowsReadInBlocks(ConnectSqlite());
}

TEST_F(SqliteTest, LongTextsReadInBlocksAreTheRowsOneAtATime) {
    ExpectLongTextsReadInBlocksAsOneAtATime(ConnectSqlite());
}

// SQLite holds text bytes as they were written, UTF-8 or not; its ODBC
// driver decodes those that are not in a way of its own.
TEST_F(SqliteTest, TextsOfEveryKindReadInBlocksAreTheRowsOneAtATime) {
    // The 400 rows go through the 22 expressions in turn, so each comes at least 18 times and is
    // met in the blocks as well as one at a time. The helper insists on finding '?', a text of 511
    // times 'a' and a null among the values, so those expressions must stay in the list.
    ExpectTextsOfEveryKindReadInBlocksAsOneAtATime(
        ConnectSqlite(),
        {"'plain'",
         "'?'",
         "'what?'",
         "char(256) || 'b'",
         "char(321, 243, 100, 378)",
         "char(26481, 20140)",
         "char(128039) || '!'",
         "char(1114111)",
         "replace(printf('%600s', ''), ' ', 'a')",
         "replace(printf('%510s', ''), ' ', 'a') || char(233)",
         "replace(printf('%511s', ''), ' ', 'b') || char(256)",
         "replace(printf('%300s', ''), ' ', char(256))",
         "replace(printf('%300s', ''), ' ', char(128039))",
         "NULL",
         "''",
         "'line' || char(10) || 'feed'",
         "CAST(X'636166E9' AS TEXT)",
         "CAST(X'C32878' AS TEXT)",
         "CAST(X'6180817A' AS TEXT)",
         "CAST(X'E0808074' AS TEXT)",
         "CAST(X'EDA08073' AS TEXT)",
         "CAST(X'FF6F6B' AS TEXT)"},
        "VARCHAR(1000)");
}

// A row the data source fails to compute ends the rows with the
// rows-failed field set and the data source's reason, where the end of the
// rows leaves it clear; the next execution clears it. One column of texts
// is read in blocks past its second row, two columns one row per fetch.
TEST_F(SqliteTest, ARowTheDataSourceFailsToDeliverIsNotTheEndOfTheRows) {
    std::uint32_t result = 0;
    const Objects objects = Connect(testdb::SQLITE_STEPPED_DSN, result);
    ASSERT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
    for (const char* moreColumns : {"", ", x"}) {
        // Row 0 stands for no failure. Rows 1 and 2 fail while rows are still read singly, 3 is
        // the first that a block would read, and 70 lies further in.
        for (int failingRow : {0, 1, 2, 3, 70}) {
            SCOPED_TRACE(std::string("columns v") + moreColumns + ", failing row " +
                         std::to_string(failingRow));
            // Must succeed even when row 1 is the failing one: the error belongs to fetching the
            // row, not to executing the statement.
            ASSERT_EQ(Execute(objects, testdb::RowsFailingAt(failingRow, moreColumns)), ROWLINK_OK)
                << Library().LastDiagnostic();
            // The same statement is used for each case, so this also shows that the failure of the
            // case before has been cleared.
            EXPECT_EQ(WordAt(objects.statement, ROWLINK_STATEMENT_ROWS_FAILED), 0u);
            const std::vector<std::optional<std::string>> values = TextColumn(objects);
            const std::uint32_t rowsFailed =
                WordAt(objects.statement, ROWLINK_STATEMENT_ROWS_FAILED);
            // Whatever was delivered before the failure must be the right rows in order, from r1
            // on.
            for (std::size_t i = 0; i < values.size(); ++i)
                EXPECT_EQ(values[i], std::string("r").append(std::to_string(i + 1)));
            if (failingRow == 0) {
                EXPECT_EQ(values.size(), 100u);
                EXPECT_EQ(rowsFailed, 0u);
            } else {
                // An upper bound and not an exact count, because rows ahead of the failing one may
                // be lost with the block they share: with row 70 failing, at most 69 arrive.
                EXPECT_LT(values.size(), static_cast<std::size_t>(failingRow));
                EXPECT_NE(rowsFailed, 0u);
                EXPECT_NE(Library().LastDiagnostic().find("integer overflow"), std::string::npos)
                    << Library().LastDiagnostic();
            }
        }
    }
}

TEST_F(SqliteTest, FirstRowAskedTwiceStaysOnTheFirstRow) {
    const Objects objects = ConnectSqlite();
    ASSERT_EQ(Execute(objects, "SELECT n FROM numbers ORDER BY n"), ROWLINK_OK);
    EXPECT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_OK);
    // TextColumn asks for the first row again.
    EXPECT_EQ(TextColumn(objects), (std::vector<std::optional<std::string>>{"1", "2", "3"}));
    // Past the last row both moves fail. Asking for the first row does not rewind; it repeats its
    // answer only while the cursor still stands on that row.
    EXPECT_EQ(Api().StatementNextRow(objects.statement), ROWLINK_FAILED);
    EXPECT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_FAILED);
}

TEST_F(SqliteTest, EmptyResultAnswersNoRow) {
    const Objects objects = ConnectSqlite();
    ASSERT_EQ(Execute(objects, "SELECT n FROM empty"), ROWLINK_OK);
    EXPECT_NE(WordAt(objects.statement, ROWLINK_STATEMENT_RESULT_SET), 0u);
    EXPECT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_FAILED);
    // Asked again to show that the first refusal does not leave the statement looking as if it had
    // a row.
    EXPECT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_FAILED);
    char buffer[16];
    std::int32_t indicator = 0;
    EXPECT_EQ(Api().StatementGetData(objects.statement, 1, sizeof buffer, buffer, &indicator),
              ROWLINK_FAILED);
    // A read without a current row must not look like a null value to a caller that checks only
    // the indicator.
    EXPECT_NE(indicator, ROWLINK_NULL_INDICATOR);
}

TEST_F(SqliteTest, UpdateHasNoResultSetAndChangesTheRow) {
    const Objects objects = ConnectSqlite();
    // Gives the statement a result set and columns first, so that the checks below show the update
    // clearing them and not merely fields that were never set.
    ASSERT_EQ(Execute(objects, "SELECT n FROM numbers"), ROWLINK_OK);
    ASSERT_EQ(Execute(objects, "UPDATE numbers SET n = 20 WHERE n = 2"), ROWLINK_OK);
    EXPECT_EQ(WordAt(objects.statement, ROWLINK_STATEMENT_RESULT_SET), 0u);
    EXPECT_EQ(AddressAt(objects.statement, ROWLINK_STATEMENT_COLUMNS), 0u);
    EXPECT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_FAILED);
    std::uint32_t columns = 0;
    EXPECT_EQ(Api().StatementCheckColumn(objects.statement, &columns), ROWLINK_FAILED);
    // An update that touches no row is done too.
    EXPECT_EQ(Execute(objects, "UPDATE numbers SET n = 0 WHERE n = 99"), ROWLINK_OK);
    ASSERT_EQ(Execute(objects, "SELECT n FROM numbers WHERE n = 20"), ROWLINK_OK);
    EXPECT_EQ(TextColumn(objects), (std::vector<std::optional<std::string>>{"20"}));
    // Puts the row back: the numbers table is shared by the suite, and other tests expect 1, 2 and
    // 3 in it.
    EXPECT_EQ(Execute(objects, "UPDATE numbers SET n = 2 WHERE n = 20"), ROWLINK_OK);
}

TEST_F(SqliteTest, CheckColumnAndFormsNeedAnExistingColumn) {
    const Objects objects = ConnectSqlite();
    ASSERT_EQ(Execute(objects, "SELECT n, n + 1 FROM numbers"), ROWLINK_OK);
    std::uint32_t columns = 0;
    EXPECT_EQ(Api().StatementCheckColumn(objects.statement, &columns), ROWLINK_OK);
    EXPECT_EQ(columns, 2u);
    EXPECT_EQ(Api().StatementSetForm(objects.statement, 2, ROWLINK_FORM_TEXT), ROWLINK_OK);
    // The result has two columns and they count from 1, so 3 is the first number past the end. On
    // the next line the column exists but 5 is not one of the forms.
    EXPECT_EQ(Api().StatementSetForm(objects.statement, 3, ROWLINK_FORM_TEXT), ROWLINK_FAILED);
    EXPECT_EQ(Api().StatementSetForm(objects.statement, 1, 5), ROWLINK_FAILED);
}

TEST_F(SqliteTest, BindingRecordsAddressesAndRaisesUsageCounts) {
    const Objects objects = ConnectSqlite();
    EXPECT_EQ(AddressAt(objects.statement, ROWLINK_STATEMENT_QUERY), objects.query);
    EXPECT_EQ(AddressAt(objects.query, ROWLINK_QUERY_CONNECTION), objects.connection);
    // Connect binds each pair once, hence a count of one on the query and one on the connection.
    EXPECT_EQ(WordAt(objects.query, ROWLINK_QUERY_USAGE), 1u);
    EXPECT_EQ(WordAt(objects.connection, ROWLINK_CONNECTION_USAGE), 1u);
}

TEST_F(SqliteTest, ClosingAndDestroyingInTheDriversOrderReleasesEverything) {
    // Taken after SetUp has made the environment, so the difference below counts just what this
    // test creates.
    const std::uint32_t before = Library().LiveObjects();
    const Objects objects = ConnectSqlite();
    void* buffer = Api().BufferAllocate(environment_, 8000, "test", 1);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 'a', 8000);
    ASSERT_EQ(Execute(objects, "SELECT n FROM numbers"), ROWLINK_OK);
    ASSERT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_OK);
    Api().BufferFree(buffer);
    EXPECT_EQ(Api().StatementClose(objects.statement, ROWLINK_CLOSE_AND_FREE), ROWLINK_OK);
    EXPECT_EQ(WordAt(objects.statement, ROWLINK_STATEMENT_RESULT_SET), 0u);
    Api().StatementDestroy(objects.statement);
    Api().ConnectionDestroy(objects.connection);
    EXPECT_EQ(Library().OpenConnections(), 0u);
    // Only the query is left; the environment releases it.
    EXPECT_EQ(Library().LiveObjects(), before + 1);
}

TEST_F(SqliteTest, EnvironmentReleasesObjectsTheCallerForgot) {
    const std::uint32_t before = Library().LiveObjects();
    const Objects objects = ConnectSqlite();
    ASSERT_EQ(Prepared(objects, "SELECT n FROM numbers"), ROWLINK_OK);
    ASSERT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_OK);
    Api().BufferAllocate(environment_, 100, "test", 2);
    // A query prepared but never executed holds an ODBC statement too.
    const RowlinkHandle second = Api().QueryCreate(environment_);
    Api().QueryBindConnection(second, objects.connection);
    ASSERT_EQ(Api().QuerySetText(second, "SELECT 1", 8), ROWLINK_OK);
    // The five are the connection, its query and statement, the buffer, and the second query.
    EXPECT_EQ(Library().LiveObjects(), before + 5);
    // TearDown destroys the environment and checks that nothing is left.
}

// The library makes the objects of a request from the records of an
// earlier one: they must start as new ones do, whatever the earlier objects
// were left holding, and a buffer larger than an earlier one must be whole.
TEST_F(SqliteTest, ObjectsMadeAfterReleasedOnesStartAsNewOnes) {
    // The first round leaves used records behind for the second, whose buffer of 16000 bytes does
    // not fit in the earlier one of 8000.
    for (int request = 0; request < 2; ++request) {
        const Objects objects = ConnectSqlite();
        EXPECT_EQ(WordAt(objects.query, ROWLINK_QUERY_USAGE), 1u);
        EXPECT_EQ(WordAt(objects.connection, ROWLINK_CONNECTION_USAGE), 1u);
        ASSERT_EQ(Execute(objects, "SELECT n, n FROM numbers"), ROWLINK_OK);
        ASSERT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_OK);
        ASSERT_EQ(Api().StatementNextRow(objects.statement), ROWLINK_OK);
        const std::uint32_t size = 8000 * (request + 1);
        auto* buffer = static_cast<char*>(Api().BufferAllocate(environment_, size, "test", 1));
        ASSERT_NE(buffer, nullptr);
        std::memset(buffer, 'a', size);
        // Destroyed with a cursor on its second row and the buffer not given back, so the records
        // are released in a state far from that of new ones.
        Api().EnvironmentDestroy(environment_);
        environment_ = Api().EnvironmentCreate(0, 0xC000, nullptr, 0);
        ASSERT_NE(environment_, 0u);

        // Made in the reverse of the order Connect uses, so an object need not get the place its
        // own kind had before.
        const RowlinkHandle statement = Api().StatementCreate(environment_);
        const RowlinkHandle query = Api().QueryCreate(environment_);
        const RowlinkHandle connection = Api().ConnectionCreate(environment_);
        EXPECT_EQ(WordAt(statement, ROWLINK_STATEMENT_RESULT_SET), 0u);
        EXPECT_EQ(AddressAt(statement, ROWLINK_STATEMENT_COLUMNS), 0u);
        EXPECT_EQ(AddressAt(statement, ROWLINK_STATEMENT_QUERY), 0u);
        EXPECT_EQ(WordAt(query, ROWLINK_QUERY_USAGE), 0u);
        EXPECT_EQ(AddressAt(query, ROWLINK_QUERY_CONNECTION), 0u);
        EXPECT_EQ(WordAt(connection, ROWLINK_CONNECTION_USAGE), 0u);
        EXPECT_EQ(Api().StatementCheckColumn(statement, nullptr), ROWLINK_FAILED);
        EXPECT_EQ(Api().StatementFirstRow(statement), ROWLINK_FAILED);
        Api().StatementBindQuery(statement, query);
        // The statement has a query, but the query has neither a text nor a connection; success
        // here would mean that one of them survived from the earlier request.
        EXPECT_EQ(Api().StatementExecute(statement, nullptr), ROWLINK_FAILED);
        EXPECT_EQ(Library().OpenConnections(), 0u);
        Api().EnvironmentDestroy(environment_);
        // Leaves a live environment in the member, which the next round connects in and TearDown
        // destroys.
        environment_ = Api().EnvironmentCreate(0, 0xC000, nullptr, 0);
        ASSERT_NE(environment_, 0u);
    }
}

TEST_F(SqliteTest, DestroyedConnectionLeavesItsStatementUnbound) {
    const Objects objects = ConnectSqlite();
    ASSERT_EQ(Execute(objects, "SELECT n FROM numbers"), ROWLINK_OK);
    Api().ConnectionDestroy(objects.connection);
    // Destroying the connection also clears the address its query recorded, so the later calls
    // fail with a diagnostic instead of following a pointer to a released object.
    EXPECT_EQ(AddressAt(objects.query, ROWLINK_QUERY_CONNECTION), 0u);
    EXPECT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_FAILED);
    EXPECT_EQ(Execute(objects, "SELECT n FROM numbers"), ROWLINK_FAILED);
    EXPECT_NE(Library().LastDiagnostic().find("not bound"), std::string::npos);
}

TEST_F(SqliteTest, WrongKindsOfHandlesAreRefused) {
    const Objects objects = ConnectSqlite();
    // The handles passed are a query for a statement, zero, a statement for a connection, and a
    // connection for an environment. The last check has the right kind of handle but an empty
    // text.
    EXPECT_EQ(Api().StatementExecute(objects.query, "SELECT 1"), ROWLINK_FAILED);
    EXPECT_EQ(Api().StatementExecute(0, "SELECT 1"), ROWLINK_FAILED);
    EXPECT_EQ(Api().QueryBindConnection(objects.query, objects.statement), ROWLINK_FAILED);
    EXPECT_EQ(Api().ConnectionCreate(objects.connection), 0u);
    EXPECT_EQ(Api().QuerySetText(objects.query, "", 0), ROWLINK_FAILED);
}

// Requests of several threads release their sessions at the same moment,
// beside a session that stays open throughout. The SQLite ODBC driver keeps
// one list of the sessions of an environment, which it changes without a
// lock of its own outside Windows: releases that ran into each other there
// would leave it pointing at a freed session, and a later connect would
// crash or hang in it, or the environment would never be freed.
TEST_F(SqliteTest, SessionsReleasedOnSeveralThreadsAtOnceLeaveTheOthersSound) {
    // A connect or release caught in a broken list never returns, the last
    // ones of the tear-down included: the process ends with a message
    // rather than hang.
    hangGuard_.emplace("sessions released at once have not ended in two minutes\n");
    const Objects open = ConnectSqlite();
    constexpr int kThreads = 8;
    // Whether two releases meet inside the driver is a matter of timing, so eight at a time are
    // tried 400 times over, 3200 in all.
    for (int round = 0; round < 400; ++round) {
        std::vector<RowlinkHandle> environments;
        for (int i = 0; i < kThreads; ++i)
            environments.push_back(SessionOfItsOwn());
        EXPECT_EQ(Library().OpenConnections(), kThreads + 1u) << "round " << round;
        // A starting gate: each thread counts itself in and waits until all eight are there, so
        // that the releases begin together and not in the order the threads were started.
        std::atomic<int> ready{0};
        std::vector<std::thread> releases;
        for (const RowlinkHandle environment : environments)
            releases.emplace_back([&ready, environment] {
                ++ready;
                while (ready < kThreads)
                    std::this_thread::yield();
                Api().EnvironmentDestroy(environment);
            });
        // The joins must come before the end of the round: the threads refer to ready, which goes
        // out of scope there, and destroying a std::thread that was not joined ends the process.
        for (std::thread& release : releases)
            release.join();
    }
    // The session that stayed open must still answer, and a new one must connect and read as well,
    // since a damaged list may show only at the next connect.
    ASSERT_EQ(Execute(open, "SELECT n FROM numbers"), ROWLINK_OK) << Library().LastDiagnostic();
    EXPECT_EQ(TextColumn(open).size(), 3u);
    const Objects another = ConnectSqlite();
    ASSERT_EQ(Execute(another, "SELECT n FROM numbers"), ROWLINK_OK);
    EXPECT_EQ(TextColumn(another).size(), 3u);
}

}  // namespace
