// Values real data sources hand over that the host must never receive as
// something else: numbers no double holds, values the data source cannot
// deliver, bits and small integers, which arrive as their values, and long
// multi-byte texts, whose cut must end on a whole character; and texts
// beyond ASCII, which arrive as the platform character set holds them.
// Whole requests through the driver module, against SQLite, PostgreSQL and
// MariaDB.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/driver_session.h"
#include "host/statement_trace.h"
#include "nfolio/host.h"
#include "nfolio/host_values.h"
#include "nfolio/services.h"
#include "odbc_sandbox.h"
#include "rowlink_library.h"

namespace {

using nfolio::Bytes;
using nfolio::TextValue;

constexpr std::uint16_t STATUS_CONVERSION_FAILED = 128;
constexpr std::uint16_t STATUS_INVALID_PARAMETER = 122;
constexpr std::uint16_t STATUS_UNSUPPORTED_TYPE = 126;

// A column of a declared type, its values as SQL literals (a row each), and
// what the host receives for them: numbers, texts, or a status.
struct TypedColumn {
    const char* type;
    std::vector<std::string> values;
    std::vector<double> numbers = {};
    std::vector<std::string> texts = {};
    std::uint16_t status = 0;
};

// A data source of the suite: for a server, where to find the account to
// log in with; commands whose first value the host cannot be given; and the
// SQL of a text given as the hex digits of its UTF-8 bytes (%s), which holds
// its characters whatever the platform character set of the run.
struct Source {
    const char* name;
    const char* dataSource;
    std::optional<testdb::DatabaseServer> (*server)();
    std::vector<std::string> unconvertible;
    const char* utf8Text;
    std::vector<TypedColumn> typedColumns;
    // How the data source explains a statement's plan (the statement
    // follows), and a text that only its plan of a search through an index
    // holds.
    const char* explain;
    const char* indexSearch;
};

void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

std::optional<testdb::DatabaseServer> NoServer() {
    return std::nullopt;
}
std::optional<testdb::DatabaseServer> Postgres() {
    return testdb::OdbcSandbox::Get().postgres;
}
std::optional<testdb::DatabaseServer> Mariadb() {
    return testdb::OdbcSandbox::Get().mariadb;
}

int ProcessNumber() {
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The entry a text list holds for value: the value when it fits whole, else
// its longest start of at most 508 bytes that ends on a whole character,
// filled with '.' up to the marker "...": 511 bytes in all.
std::string ListEntry(const std::string& value) {
    if (value.size() <= 508)
        return value;
    std::size_t kept = 508;
    while (IsContinuationByte(value[kept]))
        --kept;
    return value.substr(0, kept) + std::string(508 - kept, '.') + "...";
}

std::string Repeat(const std::string& text, std::size_t count) {
    std::string result;
    for (std::size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

class RealDataTest : public ::testing::TestWithParam<Source> {
  protected:
    static void SetUpTestSuite() { testdb::OdbcSandbox::Get(); }

    void SetUp() override {
        ASSERT_TRUE(RowlinkLibrary::Get().Ready()) << RowlinkLibrary::Get().Error();
        if (GetParam().server != &NoServer) {
            const std::optional<testdb::DatabaseServer> server = GetParam().server();
            if (!server && testdb::UnderCi())
                FAIL() << "no " << GetParam().name << " server configured";
            if (!server)
                GTEST_SKIP() << "no " << GetParam().name << " server configured";
            user_ = server->user;
            password_ = server->password;
        }
        // Test processes may run side by side against one server.
        table_ = "real_data_" + std::to_string(ProcessNumber());
        driver_.emplace(SQLGATE_DRIVER);
        ASSERT_TRUE(driver_->ready()) << driver_->error();
        handlesAtRest_ = NfolioLiveHandles();
    }

    void TearDown() override {
        if (!driver_)
            return;
        EXPECT_EQ(driver_->Close(), 0);
        driver_.reset();
        Run({"DROP TABLE IF EXISTS " + table_});
    }

    // Runs statements on a connection of their own; "" or the failure.
    std::string Run(const std::vector<std::string>& statements) const {
        return RowlinkLibrary::Get().RunStatements(GetParam().dataSource, user_, password_,
                                                   statements);
    }

    // Runs a command through the driver; checks that the request leaves no
    // host handle and no open connection behind.
    PerformResult Command(const std::string& text, const std::string& nullOption = "") {
        std::vector<Bytes> params = {TextValue(GetParam().dataSource), TextValue(user_),
                                     TextValue(password_)};
        params.push_back(nullOption.empty() ? TextValue(text)
                                            : nfolio::TextListValue({text, nullOption}));
        PerformResult outcome = driver_->Perform(FUNCTION_COMMAND, params);
        EXPECT_EQ(NfolioLiveHandles(), handlesAtRest_);
        EXPECT_EQ(RowlinkLibrary::Get().OpenConnections(), 0u);
        return outcome;
    }

    // The statements the driver sends for one lookup of a number key in the
    // table's id column, read from its trace; the driver is started again
    // with the trace on for it (the trace setting is read at start-up).
    std::vector<std::string> LookupStatements(double key) {
        EXPECT_EQ(driver_->Close(), 0);
        driver_.reset();
        std::vector<std::string> statements;
        {
            const StatementTrace trace;
            EXPECT_TRUE(trace.ready());
            driver_.emplace(SQLGATE_DRIVER);
            EXPECT_TRUE(driver_->ready()) << driver_->error();
            const PerformResult outcome = driver_->Perform(
                FUNCTION_LOOKUP,
                {TextValue(GetParam().dataSource), TextValue(user_), TextValue(password_),
                 TextValue(table_), TextValue("label"), TextValue("id"), nfolio::NumberValue(key)});
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(driver_->Close(), 0);
            driver_.reset();
            unsetenv("SQLGATE_TRACE_ACCESS");
            statements = trace.Statements();
        }
        driver_.emplace(SQLGATE_DRIVER);
        return statements;
    }

    std::string user_;
    std::string password_;
    std::string table_;
    std::optional<DriverSession> driver_;
    std::uint32_t handlesAtRest_ = 0;
};

TEST_P(RealDataTest, ValuesTheHostCannotTakeFailTheRequest) {
    for (const std::string& text : GetParam().unconvertible) {
        // Whatever the null option: such a value is never taken for a null.
        for (const char* nullOption : {"", "DISCARD"}) {
            SCOPED_TRACE(text + " " + nullOption);
            const PerformResult outcome = Command(text, nullOption);
            EXPECT_EQ(outcome.status, STATUS_CONVERSION_FAILED + DRIVER_STATUS_BASE);
            EXPECT_FALSE(outcome.block);
        }
    }
    const PerformResult finite = Command("SELECT 1.5 UNION ALL SELECT -2.25e-300");
    ASSERT_EQ(finite.status, 0);
    ASSERT_TRUE(finite.list);
    EXPECT_EQ(finite.list->numbers, (std::vector<double>{1.5, -2.25e-300}));
}

// The first two rows are read one fetch each and the others in blocks, so
// each column has a value unlike the first's past its second row; a null
// number is left out, never read as 0.
TEST_P(RealDataTest, BitsAndSmallIntegersArriveAsTheirValues) {
    for (const TypedColumn& column : GetParam().typedColumns) {
        SCOPED_TRACE(column.type);
        std::vector<std::string> schema = {
            "DROP TABLE IF EXISTS " + table_,
            "CREATE TABLE " + table_ + " (id INTEGER, v " + column.type + ")"};
        for (std::size_t i = 0; i < column.values.size(); ++i)
            schema.push_back("INSERT INTO " + table_ + " VALUES (" + std::to_string(i) + ", " +
                             column.values[i] + ")");
        ASSERT_EQ(Run(schema), "");
        const PerformResult outcome = Command("SELECT v FROM " + table_ + " ORDER BY id");
        if (column.status != 0) {
            EXPECT_EQ(outcome.status, column.status + DRIVER_STATUS_BASE);
            EXPECT_FALSE(outcome.block);
            continue;
        }
        ASSERT_EQ(outcome.status, 0);
        ASSERT_TRUE(outcome.list);
        EXPECT_EQ(outcome.list->numbers, column.numbers);
        EXPECT_EQ(outcome.list->texts, column.texts);
    }
}

TEST_P(RealDataTest, LongTextsAreCutOnAWholeCharacter) {
    // Texts longer than the fetch buffer, with every alignment of their
    // characters against the cuts, and texts of 509 and 510 bytes.
    std::vector<std::string> values;
    for (const std::string character : {"\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9D\x84\x9E"}) {
        for (std::size_t lead = 0; lead < character.size(); ++lead)
            values.push_back(std::string(lead, 'x') + Repeat(character, 700 / character.size()));
    }
    values.push_back(std::string(507, 'x') + "\xC3\xA9");
    values.push_back(std::string(508, 'x') + "\xC3\xA9");
    values.push_back(std::string(507, 'x') + "\xE6\x97\xA5");
    std::vector<std::string> schema = {"DROP TABLE IF EXISTS " + table_,
                                       "CREATE TABLE " + table_ + " (id INTEGER, t VARCHAR(1000))"};
    for (std::size_t i = 0; i < values.size(); ++i)
        schema.push_back("INSERT INTO " + table_ + " VALUES (" + std::to_string(i) + ", '" +
                         values[i] + "')");
    ASSERT_EQ(Run(schema), "");
    // The first row is read on its own and the others in blocks of rows.
    const PerformResult outcome = Command("SELECT t FROM " + table_ + " ORDER BY id");
    ASSERT_EQ(outcome.status, 0);
    ASSERT_TRUE(outcome.list);
    ASSERT_EQ(outcome.list->texts.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(outcome.list->texts[i], ListEntry(values[i]))
            << values[i].size() << " bytes, row " << i;
}

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (const char byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(byte));
        hex += digits;
    }
    return hex;
}

// text as it comes back from a trip through the platform character set.
std::string ThroughPlatform(const std::string& text) {
    char platform[64];
    const std::uint16_t out =
        HostTranslate(NFOLIO_TRANSLATE_OUT, text.data(), static_cast<std::uint16_t>(text.size()),
                      platform, sizeof platform);
    char host[64];
    const std::uint16_t back = HostTranslate(NFOLIO_TRANSLATE_IN, platform, out, host, sizeof host);
    return std::string(host, back);
}

// Rows and keys beyond ASCII, as the platform character set holds them:
// exactly when it holds them (accented Latin letters in a Western code page;
// Greek, CJK and emoji in UTF-8), else rows with the host runtime's
// replacement character, never as the bytes of another character set, and
// keys refused.
TEST_P(RealDataTest, TextsComeBackAsThePlatformCharacterSetHoldsThem) {
    const std::vector<std::string> cities = {
        "Zo\u00EB", "Malm\u00F6", "\u0391\u03B8\u03AE\u03BD\u03B1", "\u6771\u4EAC", "\U0001F30A"};
    std::vector<std::string> schema = {
        "DROP TABLE IF EXISTS " + table_,
        "CREATE TABLE " + table_ + " (id INTEGER, city VARCHAR(20))"};
    for (std::size_t i = 0; i < cities.size(); ++i) {
        char text[128];
        std::snprintf(text, sizeof text, GetParam().utf8Text, Hex(cities[i]).c_str());
        schema.push_back("INSERT INTO " + table_ + " VALUES (" + std::to_string(i + 1) + ", " +
                         text + ")");
    }
    ASSERT_EQ(Run(schema), "");

    std::vector<std::string> expected;
    for (const std::string& city : cities)
        expected.push_back(ThroughPlatform(city));
    const PerformResult column = Command("SELECT city FROM " + table_ + " ORDER BY id");
    ASSERT_EQ(column.status, 0);
    ASSERT_TRUE(column.list);
    EXPECT_EQ(column.list->texts, expected);

    for (std::size_t i = 0; i < cities.size(); ++i) {
        const PerformResult found =
            Command("SELECT id FROM " + table_ + " WHERE city = '" + cities[i] + "'");
        if (expected[i] != cities[i]) {
            // A key the platform cannot hold is refused, never sent with stand-ins.
            EXPECT_EQ(found.status, STATUS_INVALID_PARAMETER + DRIVER_STATUS_BASE) << cities[i];
            continue;
        }
        ASSERT_EQ(found.status, 0) << cities[i];
        ASSERT_TRUE(found.list) << cities[i];
        EXPECT_EQ(found.list->numbers, (std::vector<double>{static_cast<double>(i + 1)}))
            << cities[i];
    }
}

// A number key is written so that the data source compares it with an
// integer key column as an integer, and searches the column's index.
TEST_P(RealDataTest, NumberKeyLookupSearchesTheIndex) {
    std::string insert = "INSERT INTO " + table_ + " VALUES ";
    for (int id = 1; id <= 3000; ++id)
        insert +=
            (id > 1 ? ", (" : "(") + std::to_string(id) + ", 'row " + std::to_string(id) + "')";
    ASSERT_EQ(
        Run({"DROP TABLE IF EXISTS " + table_,
             "CREATE TABLE " + table_ + " (id INTEGER PRIMARY KEY, label VARCHAR(20))", insert,
             GetParam().name == std::string("Postgres") ? "ANALYZE " + table_ : "SELECT 1"}),
        "");
    const std::vector<std::string> statements = LookupStatements(1234);
    ASSERT_EQ(statements.size(), 1u);
    const std::string plan = RowlinkLibrary::Get().QueryRows(
        GetParam().dataSource, user_, password_, GetParam().explain + statements[0]);
    EXPECT_NE(plan.find(GetParam().indexSearch), std::string::npos) << statements[0] << "\n"
                                                                    << plan;
}

const Source kSources[] = {
    {"Sqlite",
     testdb::SQLITE_DSN,
     &NoServer,
     {"SELECT 9e999 UNION ALL SELECT -9e999 UNION ALL SELECT 1.5",
      "SELECT 1.5 UNION ALL SELECT -9e999"},
     "CAST(X'%s' AS TEXT)",
     // Declared types decide, whatever value a row holds.
     {{"BIT", {"1", "0", "1", "5", "NULL"}, {1, 0, 1, 5}},
      {"BOOLEAN", {"0", "1", "1"}, {0, 1, 1}},
      {"TINYINT UNSIGNED", {"255", "0", "200"}, {255, 0, 200}}},
     "EXPLAIN QUERY PLAN ",
     "SEARCH "},
    {"Postgres",
     testdb::POSTGRES_DSN,
     &Postgres,
     {"SELECT 'NaN'::float8", "SELECT 'Infinity'::float8", "SELECT '-Infinity'::float8",
      "SELECT 'NaN'::numeric", "SELECT 'Infinity'::numeric", "SELECT 1e400::numeric"},
     "convert_from(decode('%s', 'hex'), 'UTF8')",
     // The suite's data sources deliver booleans as bits (BoolsAsChar = 0);
     // bit strings arrive as their digits.
     {{"boolean", {"true", "false", "true", "NULL"}, {1, 0, 1}},
      {"bit(1)", {"B'1'", "B'0'", "B'1'", "B'0'"}, {}, {"1", "0", "1", "0"}},
      {"bit(8)",
       {"B'10100101'", "B'00000000'", "B'11111111'"},
       {},
       {"10100101", "00000000", "11111111"}},
      {"smallint", {"-32768", "32767", "0"}, {-32768, 32767, 0}}},
     "EXPLAIN ",
     "Index Cond: (id = 1234)"},
    // A TIME beyond a day, which the data source cannot deliver as a time.
    {"Mariadb",
     testdb::MARIADB_DSN,
     &Mariadb,
     {"SELECT CAST('838:59:59' AS TIME) UNION ALL SELECT CAST('01:00:00' AS TIME)"},
     "CONVERT(X'%s' USING utf8mb4)",
     // A bit string of more than one bit is binary data to the data source.
     {{"BIT(1)", {"b'1'", "b'0'", "b'1'", "b'0'", "NULL"}, {1, 0, 1, 0}},
      {"BIT(8)", {"b'10100101'", "b'1'"}, {}, {}, STATUS_UNSUPPORTED_TYPE},
      {"BOOLEAN", {"1", "0", "1", "0"}, {1, 0, 1, 0}},
      {"TINYINT UNSIGNED", {"255", "0", "200"}, {255, 0, 200}},
      {"SMALLINT UNSIGNED", {"65535", "0", "1"}, {65535, 0, 1}},
      {"TINYINT", {"-128", "127", "0"}, {-128, 127, 0}}},
     "EXPLAIN ",
     "| const | PRIMARY | PRIMARY |"},
};

INSTANTIATE_TEST_SUITE_P(Sources, RealDataTest, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
