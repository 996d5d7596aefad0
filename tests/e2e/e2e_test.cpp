// End-to-end requests: the driver module loaded and driven as the host
// drives it, answering column queries, lookups and commands from real data
// sources through the real data-access library. After every request no
// host handle, no rowlink object and no ODBC connection may be left.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/driver_session.h"
#include "nfolio/host.h"
#include "nfolio/host_values.h"
#include "nfolio/services.h"
#include "odbc_sandbox.h"
#include "rowlink_library.h"
#include "tests/support/message_capture.h"
#ifndef _WIN32
#include "win32_layer/layer.h"
#include "win32_layer/scripted_presenter.h"
#endif

namespace {

using nfolio::Bytes;
using nfolio::TextListValue;
using nfolio::TextValue;

// Requests take one path through these tests. Column, Lookup and Command build the parameter list,
// and Perform sends it through the loaded driver and compares the counts of live objects with
// those taken in SetUp. The tests then look at the status, the decoded list and the messages
// captured from the host. Status numbers are written here without the driver's base, which
// Unreported and Reported add. The tables are created once for each suite, so a test that changes
// a row has to put it back.
constexpr std::uint16_t STATUS_CANCELLED = 152;
constexpr std::uint16_t STATUS_NEEDS_CREDENTIALS = 153;
constexpr std::uint16_t STATUS_CONNECT_FAILED = 124;
constexpr std::uint16_t STATUS_EXECUTE_FAILED = 156;
constexpr std::uint16_t STATUS_UNSUPPORTED_TYPE = 126;
constexpr std::uint16_t STATUS_NULL_FOUND = 158;
constexpr std::uint16_t STATUS_CONVERSION_FAILED = 128;
// The four warnings do not come back as a status: the request still returns 0 with its list, and
// the warning appears as a message that Shown counts.
constexpr std::uint16_t WARNING_TEXT_CUT = 500;
constexpr std::uint16_t WARNING_LIST_CUT = 501;
constexpr std::uint16_t WARNING_NULLS_DISCARDED = 502;
constexpr std::uint16_t WARNING_NULLS_REPLACED = 503;
// Control numbers in the credentials prompt, used by the scripted presenter to type and press
// buttons.
constexpr int EDIT_USER_ID = 204;
constexpr int EDIT_PASSWORD = 205;
constexpr int BUTTON_CONNECT = 1;
constexpr int BUTTON_CANCEL = 2;

// The sum of two 16-bit values is computed as an int, so it is cast back to the width of the
// returned status.
constexpr std::uint16_t Unreported(std::uint16_t status) {
    return static_cast<std::uint16_t>(status + DRIVER_STATUS_BASE);
}
// The mark is combined with the bare status before the base is added. The other order could give a
// different number, because adding the base may change the bits the mark goes into.
constexpr std::uint16_t Reported(std::uint16_t status) {
    return static_cast<std::uint16_t>((status | DRIVER_STATUS_REPORTED) + DRIVER_STATUS_BASE);
}

// Each table is dropped before it is created, so the statements can run again on a database that
// already has them. The last row of people is NULL except for its id, which gives the other
// columns one NULL each. SQLite keeps a text it cannot convert in a number column, and
// number_texts depends on that. The text in long_text has 600 characters, and log has 2000 rows,
// enough to pass the limits on one text and on a list.
const std::vector<std::string> kSchema = {
    "DROP TABLE IF EXISTS people",
    "CREATE TABLE people (id INTEGER, name VARCHAR(60), salary DECIMAL(10,2), rating REAL, "
    "active BOOLEAN, hired DATE, seen TIMESTAMP, shift TIME, photo BLOB)",
    "INSERT INTO people VALUES "
    "(1, 'Ada Lindqvist', 5200.5, 4.5, 1, '2019-03-01', '2026-12-21 08:15:00', '08:00:00', x'00'),"
    "(2, 'Dmitri O''Neill', 3900, 0.1, 0, '2018-11-30', '2026-12-19 12:00:00', '14:30:15', x'01'),"
    "(3, 'Björn Åström', 6100.25, 3.75, 1, '2020-07-15', '2026-12-20 17:42:10', '09:30:00', x'02'),"
    "(4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
    "DROP TABLE IF EXISTS keyed",
    "CREATE TABLE keyed (k DOUBLE, label VARCHAR(20))",
    "INSERT INTO keyed VALUES (5, 'five'), (0.5, 'half'), (123456789012, 'big'), (6, 'six')",
    "DROP TABLE IF EXISTS number_texts",
    "CREATE TABLE number_texts (id INTEGER, n INTEGER, d DECIMAL(10,2))",
    "INSERT INTO number_texts VALUES (1, 'abc', 'abc'), (2, '--5', '--5'), (3, '0x1F', '0x1F'), "
    "(4, '12abc', '12abc'), (5, ' 7 apples', ' 7 apples'), (6, '1e5zzz', '1e5zzz'), "
    "(7, '1,5', '1,5'), (8, ' 7 ', ' 7 '), (9, 7, 7)",
    "DROP TABLE IF EXISTS text_keys",
    "CREATE TABLE text_keys (t TEXT, label VARCHAR(20))",
    "INSERT INTO text_keys VALUES ('5', 'five'), ('5.0', 'five with a point')",
    "DROP TABLE IF EXISTS vacant",
    "CREATE TABLE vacant (n INTEGER, t VARCHAR(10))",
    "DROP TABLE IF EXISTS long_text",
    "CREATE TABLE long_text (t VARCHAR(1000))",
    "INSERT INTO long_text VALUES (printf('%.600c', 'y'))",
    "DROP TABLE IF EXISTS log",
    "CREATE TABLE log (line INTEGER, message VARCHAR(60))",
    "WITH RECURSIVE counter(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM counter WHERE n < 2000) "
    "INSERT INTO log SELECT n, printf('%05d event recorded by the test clock.', n) FROM counter",
};

// Returns the shared list itself, so clearing it here also empties what the message routine has
// captured.
std::vector<HostMessage>& Messages() {
    return CapturedMessages();
}

using Outcome = PerformResult;

class EndToEndTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The sandbox is set up first because the statements below connect through its data
        // source. RunStatements returns the error text, so an empty string means success.
        testdb::OdbcSandbox::Get();
        ASSERT_TRUE(RowlinkLibrary::Get().Ready()) << RowlinkLibrary::Get().Error();
        ASSERT_EQ(RowlinkLibrary::Get().RunStatements(testdb::SQLITE_DSN, "", "", kSchema), "");
    }

    void SetUp() override {
        Messages().clear();
        NfolioClearEnvironment();
        NfolioSetMessageRoutine(&CaptureMessage);
        // Counted before the driver is loaded, so a data-access object that the driver kept from
        // its own start would also show up as left over.
        objectsAtStart_ = RowlinkLibrary::Get().LiveObjects();
        driver_.emplace(SQLGATE_DRIVER);
        ASSERT_TRUE(driver_->ready()) << driver_->error();
        // Counted after the driver has started, because handles it keeps for as long as it is
        // loaded are not left over from a request.
        handlesAtStart_ = NfolioLiveHandles();
    }

    void TearDown() override {
#ifndef _WIN32
        // A test's presenter is a local variable that is already destroyed here, so the pointer to
        // it is cleared before the driver is closed.
        Win32SetPresenter(nullptr);
#endif
        // Empty if SetUp did not get as far as creating the driver session.
        if (!driver_)
            return;
        EXPECT_EQ(driver_->Close(), 0);
        driver_.reset();
        NfolioSetMessageRoutine(nullptr);
    }

    // After this, failures come back with the reported mark, and missing or refused credentials
    // can bring up the prompt.
    void MakeInteractive() {
        ASSERT_EQ(driver_->SetInteractive(true), 0);
    }

    // Runs one request and reads and releases its result block; checks that
    // nothing else of the request is left alive.
    Outcome Perform(std::uint32_t function, const std::vector<Bytes>& params) {
        Outcome outcome = driver_->Perform(function, params);
        // These are non-fatal checks, so the caller still gets its outcome when one fails. Handles
        // and objects are compared with their starting counts, but connections must be down to
        // zero.
        EXPECT_EQ(NfolioLiveHandles(), handlesAtStart_);
        EXPECT_EQ(RowlinkLibrary::Get().LiveObjects(), objectsAtStart_);
        EXPECT_EQ(RowlinkLibrary::Get().OpenConnections(), 0u);
        return outcome;
    }

    // The three parameters every request starts with. Empty credentials are still passed, so the
    // parameters after them keep their positions.
    static std::vector<Bytes> Connection(const std::string& dataSource,
                                         const std::string& userId = "",
                                         const std::string& password = "") {
        return {TextValue(dataSource), TextValue(userId), TextValue(password)};
    }

    // Sends five parameters: the connection, the table and the column. The column is taken as an
    // encoded value so that a test can pass either a plain name or a list of the name and a null
    // option.
    Outcome Column(const std::string& table, const Bytes& column,
                   const std::vector<Bytes>& connection = Connection(testdb::SQLITE_DSN)) {
        std::vector<Bytes> params = connection;
        params.push_back(TextValue(table));
        params.push_back(column);
        return Perform(FUNCTION_COLUMN, params);
    }

    // Sends seven parameters, with the keys last. The keys are already encoded, so text, number
    // and time keys, single or in a list, go through the same helper.
    Outcome Lookup(const std::string& table, const std::string& column,
                   const std::string& keyColumn, const Bytes& keys) {
        std::vector<Bytes> params = Connection(testdb::SQLITE_DSN);
        for (const Bytes& param : {TextValue(table), TextValue(column), TextValue(keyColumn), keys})
            params.push_back(param);
        return Perform(FUNCTION_LOOKUP, params);
    }

    // Sends four parameters: the connection and the SQL text.
    Outcome Command(const std::string& text,
                    const std::vector<Bytes>& connection = Connection(testdb::SQLITE_DSN)) {
        std::vector<Bytes> params = connection;
        params.push_back(TextValue(text));
        return Perform(FUNCTION_COMMAND, params);
    }

    // How many messages the host was shown with the driver's text for number.
    int Shown(std::uint16_t number) const {
        char text[256] = "";
        // The text is loaded from the driver module itself, so the tests need not repeat the
        // wording of its messages.
        HostLoadString(driver_->module(), number, text, sizeof text);
        return static_cast<int>(
            std::count_if(Messages().begin(), Messages().end(), [&](const HostMessage& message) {
                // Looked for as a part of the message, because a shown message can carry more than
                // the catalogue text, such as a title in front.
                return message.text.find(text) != std::string::npos;
            }));
    }

    // A part that a value does not have is marked with -1: the hour for a date alone, the year for
    // a time alone.
    static nfolio::Time Time(int year, int month, int day, int hour, int minute, int second) {
        nfolio::Time time;
        NfolioMakeTime(year, month, day, hour, minute, second, time.data());
        return time;
    }

    // Held as an optional so that each test loads the driver in SetUp and unloads it in TearDown.
    std::optional<DriverSession> driver_;
    std::uint32_t handlesAtStart_ = 0;
    std::uint32_t objectsAtStart_ = 0;
};

using Texts = std::vector<std::string>;
using Numbers = std::vector<double>;
using Times = std::vector<nfolio::Time>;

// A NULL gives an empty text in a text list but is left out of number and time lists. So name
// gives four entries and salary three from the same four rows, while id gives four because it has
// no NULL.
TEST_F(EndToEndTest, ColumnQueriesGiveTheListOfTheColumnsType) {
    const Outcome names = Column("people", TextValue("name"));
    ASSERT_EQ(names.status, 0);
    ASSERT_TRUE(names.list);
    EXPECT_EQ(names.list->type, nfolio::kTextList);
    EXPECT_EQ(names.list->texts, (Texts{"Ada Lindqvist", "Dmitri O'Neill", "Björn Åström", ""}));

    const struct {
        const char* column;
        Numbers numbers;
    } numberColumns[] = {
        {"id", {1, 2, 3, 4}},
        {"salary", {5200.5, 3900, 6100.25}},
        {"rating", {4.5, 0.1, 3.75}},
        {"active", {1, 0, 1}},
    };
    for (const auto& c : numberColumns) {
        const Outcome outcome = Column("people", TextValue(c.column));
        ASSERT_EQ(outcome.status, 0) << c.column;
        ASSERT_TRUE(outcome.list) << c.column;
        EXPECT_EQ(outcome.list->type, nfolio::kNumberRange) << c.column;
        EXPECT_EQ(outcome.list->numbers, c.numbers) << c.column;
    }

    // The expected times show how each SQL type is encoded: a date has hour -1, a time of day has
    // year -1, and a timestamp has all its parts.
    const struct {
        const char* column;
        Times times;
    } timeColumns[] = {
        {"hired",
         {Time(2019, 3, 1, -1, 0, 0), Time(2018, 11, 30, -1, 0, 0), Time(2020, 7, 15, -1, 0, 0)}},
        {"seen",
         {Time(2026, 12, 21, 8, 15, 0), Time(2026, 12, 19, 12, 0, 0),
          Time(2026, 12, 20, 17, 42, 10)}},
        {"shift", {Time(-1, 0, 0, 8, 0, 0), Time(-1, 0, 0, 14, 30, 15), Time(-1, 0, 0, 9, 30, 0)}},
    };
    for (const auto& c : timeColumns) {
        const Outcome outcome = Column("people", TextValue(c.column));
        ASSERT_EQ(outcome.status, 0) << c.column;
        ASSERT_TRUE(outcome.list) << c.column;
        EXPECT_EQ(outcome.list->type, nfolio::kTimeRange) << c.column;
        EXPECT_EQ(outcome.list->times, c.times) << c.column;
    }
}

// The column is refused for its type, and the connection must still be closed, which Perform
// checks.
TEST_F(EndToEndTest, BinaryColumnIsUnsupported) {
    EXPECT_EQ(Column("people", TextValue("photo")).status, Unreported(STATUS_UNSUPPORTED_TYPE));
}

TEST_F(EndToEndTest, NullRowsFollowTheNullOption) {
    // Without an option, the NULL in a number column is discarded and a warning is shown.
    const Outcome none = Column("people", TextValue("rating"));
    ASSERT_TRUE(none.list);
    EXPECT_EQ(none.list->numbers, (Numbers{4.5, 0.1, 3.75}));
    EXPECT_EQ(Shown(WARNING_NULLS_DISCARDED), 1);

    EXPECT_EQ(Column("people", TextListValue({"rating", "FAIL"})).status,
              Unreported(STATUS_NULL_FOUND));

    // Cleared so that Shown counts the warnings of the next request alone.
    Messages().clear();
    // Without an option this column keeps its NULL as an empty text. DISCARD removes that row,
    // leaving three texts.
    const Outcome discarded = Column("people", TextListValue({"name", "DISCARD"}));
    ASSERT_TRUE(discarded.list);
    EXPECT_EQ(discarded.list->texts.size(), 3u);
    EXPECT_EQ(Shown(WARNING_NULLS_DISCARDED), 1);

    Messages().clear();
    // The replacement is given as text and must be converted to the column's type: "-1" arrives as
    // the number -1, in the place of the NULL row.
    const Outcome replaced = Column("people", TextListValue({"salary", "-1"}));
    ASSERT_TRUE(replaced.list);
    EXPECT_EQ(replaced.list->numbers, (Numbers{5200.5, 3900, 6100.25, -1}));
    EXPECT_EQ(Shown(WARNING_NULLS_REPLACED), 1);

    const Outcome replacedText = Column("people", TextListValue({"name", "n/a"}));
    ASSERT_TRUE(replacedText.list);
    EXPECT_EQ(replacedText.list->texts.back(), "n/a");
}

// No rows is a success with a list of size 0, not a missing list, for number and text columns
// alike.
TEST_F(EndToEndTest, EmptyTableGivesAnEmptyList) {
    for (const char* column : {"n", "t"}) {
        const Outcome outcome = Column("vacant", TextValue(column));
        ASSERT_EQ(outcome.status, 0) << column;
        ASSERT_TRUE(outcome.list) << column;
        EXPECT_EQ(outcome.list->size(), 0u) << column;
    }
}

// The key "Ada" must not find "Ada Lindqvist", since keys match whole values. The apostrophe and
// the non-ASCII letters check that keys reach the data source unharmed.
TEST_F(EndToEndTest, TextKeysFindExactlyTheirRows) {
    const Outcome outcome =
        Lookup("people", "id", "name", TextListValue({"Dmitri O'Neill", "Björn Åström", "Ada"}));
    ASSERT_EQ(outcome.status, 0);
    ASSERT_TRUE(outcome.list);
    EXPECT_EQ(outcome.list->numbers, (Numbers{2, 3}));
}

// Covers a whole number, a fraction, and a whole number too large for 32 bits.
TEST_F(EndToEndTest, NumberKeysFindTheirRows) {
    const struct {
        double key;
        const char* label;
    } cases[] = {{5, "five"}, {0.5, "half"}, {123456789012, "big"}};
    for (const auto& c : cases) {
        const Outcome outcome = Lookup("keyed", "label", "k", nfolio::NumberValue(c.key));
        ASSERT_EQ(outcome.status, 0) << c.key;
        ASSERT_TRUE(outcome.list) << c.key;
        EXPECT_EQ(outcome.list->texts, (Texts{c.label})) << c.key;
    }
}

// A whole-number key is written as an integer, so a text column holding the
// digits alone matches it, as the same comparison on a server that compares
// a text with a number as numbers would; the text of a decimal does not.
TEST_F(EndToEndTest, WholeNumberKeyMatchesTheTextOfItsDigits) {
    const Outcome outcome = Lookup("text_keys", "label", "t", nfolio::NumberValue(5));
    ASSERT_EQ(outcome.status, 0);
    ASSERT_TRUE(outcome.list);
    EXPECT_EQ(outcome.list->texts, (Texts{"five"}));
}

// A number column holding a text that is not wholly a number fails the
// request; blanks around a number are no part of it.
TEST_F(EndToEndTest, NumberRowsThatAreNotWhollyNumbersFail) {
    // The same texts are stored in an INTEGER and a DECIMAL column, so both number types are held
    // to the same rule.
    for (const char* column : {"n", "d"}) {
        for (int id = 1; id <= 9; ++id) {
            SCOPED_TRACE(std::string(column) + " " + std::to_string(id));
            const Outcome outcome = Command("SELECT " + std::string(column) +
                                            " FROM number_texts WHERE id = " + std::to_string(id));
            // Rows 1 to 7 hold texts such as '12abc', which begins with a number but is not one as
            // a whole. Row 8 is ' 7 ' and row 9 the number 7, and both must give 7.
            if (id < 8) {
                EXPECT_EQ(outcome.status, Unreported(STATUS_CONVERSION_FAILED));
                EXPECT_FALSE(outcome.list);
                continue;
            }
            ASSERT_EQ(outcome.status, 0);
            ASSERT_TRUE(outcome.list);
            EXPECT_EQ(outcome.list->numbers, (Numbers{7}));
        }
    }
}

// Each key belongs to the second row of people, so each lookup must give id 2. The keys use -1 for
// the parts their column does not have.
TEST_F(EndToEndTest, DateTimeKeysFindTheirRows) {
    const struct {
        const char* keyColumn;
        nfolio::Time key;
    } cases[] = {
        {"hired", Time(2018, 11, 30, -1, 0, 0)},
        {"seen", Time(2026, 12, 19, 12, 0, 0)},
        {"shift", Time(-1, 0, 0, 14, 30, 15)},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Lookup("people", "id", c.keyColumn, nfolio::TimeValue(c.key));
        ASSERT_EQ(outcome.status, 0) << c.keyColumn;
        ASSERT_TRUE(outcome.list) << c.keyColumn;
        EXPECT_EQ(outcome.list->numbers, (Numbers{2})) << c.keyColumn;
    }
}

TEST_F(EndToEndTest, LongTextIsCutWithTheMarker) {
    const Outcome outcome = Column("long_text", TextValue("t"));
    ASSERT_EQ(outcome.status, 0);
    ASSERT_TRUE(outcome.list);
    ASSERT_EQ(outcome.list->texts.size(), 1u);
    // The 600 characters are cut to 508, and the three dots bring the result to 511.
    EXPECT_EQ(outcome.list->texts[0], std::string(508, 'y') + "...");
    EXPECT_EQ(Shown(WARNING_TEXT_CUT), 1);
}

// A host's worker thread that never loaded the driver cuts with the same marker.
TEST_F(EndToEndTest, LongTextIsCutWithTheMarkerOnAnotherThread) {
    Outcome outcome;
    // The thread is joined before the outcome is read, because it writes to this local variable by
    // reference.
    std::thread([&] { outcome = Column("long_text", TextValue("t")); }).join();
    ASSERT_EQ(outcome.status, 0);
    ASSERT_TRUE(outcome.list);
    ASSERT_EQ(outcome.list->texts.size(), 1u);
    EXPECT_EQ(outcome.list->texts[0], std::string(508, 'y') + "...");
}

// Each row is 39 characters long, so 2000 rows need 78000, well over the limit of 43000. About
// 1100 texts fit at most, which is why the count is expected between 1000 and 2000. The list is
// cut at its end, so the first row is still there.
TEST_F(EndToEndTest, LongListIsCutAtTheLimit) {
    const Outcome outcome = Column("log", TextValue("message"));
    ASSERT_EQ(outcome.status, 0);
    ASSERT_TRUE(outcome.list);
    EXPECT_LE(outcome.length, 43000u);
    EXPECT_GT(outcome.list->texts.size(), 1000u);
    EXPECT_LT(outcome.list->texts.size(), 2000u);
    EXPECT_EQ(outcome.list->texts.front(), "00001 event recorded by the test clock.");
    EXPECT_EQ(Shown(WARNING_LIST_CUT), 1);
}

TEST_F(EndToEndTest, MissingTableOrDataSourceFails) {
    const std::uint16_t table = Column("no_such_table", TextValue("n")).status;
    // Either status is accepted, so the test does not depend on which of the two a missing table
    // gives.
    EXPECT_TRUE(table == Unreported(155) || table == Unreported(156)) << table;
    // The column does not exist in people either, but the connection fails first, and that is the
    // status returned.
    EXPECT_EQ(Column("people", TextValue("n"), Connection("no_such_source")).status,
              Unreported(STATUS_CONNECT_FAILED));
}

TEST_F(EndToEndTest, CommandReturnsItsFirstColumnOrAnEmptyList) {
    // The query selects two columns, and the list holds the values of the first.
    const Outcome rows = Command("SELECT name, id FROM people WHERE id < 3 ORDER BY id");
    ASSERT_TRUE(rows.list);
    EXPECT_EQ(rows.list->texts, (Texts{"Ada Lindqvist", "Dmitri O'Neill"}));

    // A command without a result set still succeeds with a list: an empty one of type text.
    const Outcome update = Command("UPDATE keyed SET label = 'seven' WHERE k = 6");
    ASSERT_EQ(update.status, 0);
    ASSERT_TRUE(update.list);
    EXPECT_EQ(update.list->type, nfolio::kTextList);
    EXPECT_EQ(update.list->size(), 0u);
    // Read back in a request of its own, on a new connection, to show that the update was kept.
    const Outcome changed = Lookup("keyed", "label", "k", nfolio::NumberValue(6));
    ASSERT_TRUE(changed.list);
    EXPECT_EQ(changed.list->texts, (Texts{"seven"}));
    // Restores the row, because the other tests of the suite share the table.
    EXPECT_EQ(Command("UPDATE keyed SET label = 'six' WHERE k = 6").status, 0);
}

// A row the data source fails to deliver, the first or a later one, read
// one at a time or in blocks, ends the request with 156 and the data
// source's reason, never with the rows before it as the whole list.
TEST_F(EndToEndTest, ARowTheDataSourceFailsToDeliverFailsTheRequest) {
    const std::vector<Bytes> stepped = Connection(testdb::SQLITE_STEPPED_DSN);
    // The second, optional column varies the shape of the result, so that the failure is met in
    // both ways of reading rows.
    for (const char* moreColumns : {"", ", x"}) {
        // Row 1 fails before anything was read, row 2 right after the first row, and row 70 when
        // many rows have already been collected.
        for (int failingRow : {1, 2, 70}) {
            SCOPED_TRACE(std::string("columns v") + moreColumns + ", failing row " +
                         std::to_string(failingRow));
            const Outcome failed = Command(testdb::RowsFailingAt(failingRow, moreColumns), stepped);
            EXPECT_EQ(failed.status, Unreported(STATUS_EXECUTE_FAILED));
            EXPECT_FALSE(failed.list);
            // The data source's own reason must still be available after the request has cleaned
            // up.
            EXPECT_NE(RowlinkLibrary::Get().LastDiagnostic().find("integer overflow"),
                      std::string::npos);
        }
    }
    // A column query names a table and cannot carry the failing SELECT itself, so the rows are
    // wrapped in a view. The view fails at its fifth row.
    ASSERT_EQ(RowlinkLibrary::Get().RunStatements(
                  testdb::SQLITE_DSN, "", "",
                  {"DROP VIEW IF EXISTS failing_rows",
                   "CREATE VIEW failing_rows AS " + testdb::RowsFailingAt(5)}),
              "");
    const Outcome column = Column("failing_rows", TextValue("v"), stepped);
    EXPECT_EQ(column.status, Unreported(STATUS_EXECUTE_FAILED));
    EXPECT_FALSE(column.list);

    // With 0 no row fails, and the same query delivers its 100 rows. This shows that the failures
    // above come from the failing row and not from the query or the data source.
    const Outcome whole = Command(testdb::RowsFailingAt(0), stepped);
    ASSERT_EQ(whole.status, 0);
    ASSERT_TRUE(whole.list);
    ASSERT_EQ(whole.list->texts.size(), 100u);
    EXPECT_EQ(whole.list->texts.back(), "r100");
}

// PostgreSQL: credentials from the formula, and (natively, with the scripted
// presenter) from the prompt.
class PostgresEndToEndTest : public EndToEndTest {
  protected:
    void SetUp() override {
        // The base part comes first because it loads the driver and takes the starting counts that
        // Perform compares with.
        EndToEndTest::SetUp();
        // Has to come before the server settings are read, since they are dereferenced on the next
        // line. The table name is still empty at this point, which TearDown relies on.
        REQUIRE_POSTGRES();
        server_ = *testdb::OdbcSandbox::Get().postgres;
        // Test processes may run side by side against the one server.
#ifdef _WIN32
        table_ = "e2e_people_" + std::to_string(_getpid());
#else
        table_ = "e2e_people_" + std::to_string(getpid());
#endif
        // The table is made directly through the data-access library, so a fault in the driver's
        // handling of credentials cannot disturb the preparation.
        ASSERT_EQ(RowlinkLibrary::Get().RunStatements(
                      testdb::POSTGRES_DSN, server_.user, server_.password,
                      {"DROP TABLE IF EXISTS " + table_,
                       "CREATE TABLE " + table_ + " (id integer, name text)",
                       "INSERT INTO " + table_ + " VALUES (1, 'Ada'), (2, 'Björn')"}),
                  "");
    }

    void TearDown() override {
        // An empty name means that SetUp stopped before choosing a table, so there is nothing to
        // drop.
        if (!table_.empty()) {
            // A non-fatal check, so the driver is still closed by the base class if dropping the
            // table fails.
            EXPECT_EQ(
                RowlinkLibrary::Get().RunStatements(testdb::POSTGRES_DSN, server_.user,
                                                    server_.password, {"DROP TABLE " + table_}),
                "");
        }
        EndToEndTest::TearDown();
    }

    // Reads the names through the given credentials. With an option, the data source parameter
    // becomes a list of the name and the option instead of a plain text.
    Outcome Names(const std::string& userId = "", const std::string& password = "",
                  const std::string& option = "") {
        std::vector<Bytes> connection = Connection(testdb::POSTGRES_DSN, userId, password);
        if (!option.empty())
            connection[0] = TextListValue({testdb::POSTGRES_DSN, option});
        return Column(table_, TextValue("name"), connection);
    }

    testdb::PostgresServer server_;
    std::string table_;
};

TEST_F(PostgresEndToEndTest, CredentialsInTheFormulaConnect) {
    const Outcome outcome = Names(server_.user, server_.password);
    ASSERT_EQ(outcome.status, 0);
    ASSERT_TRUE(outcome.list);
    EXPECT_EQ(outcome.list->texts, (Texts{"Ada", "Björn"}));
}

// Without the prompt, the two cases stay distinct: no credentials gives 153, and a refused
// password gives the connection failure 124.
TEST_F(PostgresEndToEndTest, NonInteractiveUseMustSupplyCredentialsTheDataSourceTakes) {
    EXPECT_EQ(Names().status, Unreported(STATUS_NEEDS_CREDENTIALS));
    EXPECT_EQ(Names(server_.user, "not-the-password").status, Unreported(STATUS_CONNECT_FAILED));
}

#ifndef _WIN32
TEST_F(PostgresEndToEndTest, PromptAsksOnceForMissingOrRefusedCredentials) {
    MakeInteractive();
    // The empty password stands for the case without credentials, where the user id is left out
    // too. The other one is sent with the right user id and refused by the server.
    for (const std::string& password : {std::string(), std::string("not-the-password")}) {
        SCOPED_TRACE(password);
        // A new presenter for each round, so that Runs counts the prompts of one request.
        win32_layer::ScriptedPresenter typing({
            win32_layer::ScriptedAction::TypeText(EDIT_USER_ID, server_.user),
            win32_layer::ScriptedAction::TypeText(EDIT_PASSWORD, server_.password),
            win32_layer::ScriptedAction::Press(BUTTON_CONNECT),
        });
        Win32SetPresenter(&typing);
        const Outcome outcome = Names(password.empty() ? "" : server_.user, password);
        ASSERT_EQ(outcome.status, 0);
        ASSERT_TRUE(outcome.list);
        EXPECT_EQ(outcome.list->texts, (Texts{"Ada", "Björn"}));
        EXPECT_EQ(typing.Runs(), 1);
    }

    win32_layer::ScriptedPresenter cancelling({win32_layer::ScriptedAction::Press(BUTTON_CANCEL)});
    // Also replaces the pointer to the last typing presenter, which was destroyed at the end of
    // the loop.
    Win32SetPresenter(&cancelling);
    // Cancelling gives a status of its own instead of a connection failure, with the reported mark
    // because the driver is interactive.
    EXPECT_EQ(Names().status, Reported(STATUS_CANCELLED));
    EXPECT_EQ(cancelling.Runs(), 1);
}

// Interactive use with missing credentials would normally bring up the prompt. If it did here, the
// scripted cancel would give status 152 and one run. With the option, the request fails with 124
// instead, and the presenter is not run.
TEST_F(PostgresEndToEndTest, SilentNeverPrompts) {
    MakeInteractive();
    win32_layer::ScriptedPresenter presenter({win32_layer::ScriptedAction::Press(BUTTON_CANCEL)});
    Win32SetPresenter(&presenter);
    EXPECT_EQ(Names("", "", "silent").status, Reported(STATUS_CONNECT_FAILED));
    EXPECT_EQ(presenter.Runs(), 0);
}
#endif

}  // namespace
