// A command whose result is far larger than a list, against each data
// source through the driver: whatever bounds the result's memory, the
// answer is the list as the cut rules make it, the first 5374 numbers,
// with warning 501 once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/driver_session.h"
#include "nfolio/host.h"
#include "nfolio/host_values.h"
#include "nfolio/services.h"
#include "odbc_sandbox.h"
#include "rowlink_library.h"
#include "tests/support/message_capture.h"

namespace {

constexpr std::uint16_t WARNING_LIST_CUT = 501;
constexpr std::size_t kNumberListLimit = 5374;
constexpr int kRows = 200000;

struct Source {
    const char* name;
    const char* dataSource;
    std::optional<testdb::DatabaseServer> (*server)();
    const char* rows;  // a command of the integers 1 to kRows
};

void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

const Source kSources[] = {
    {"Sqlite", testdb::SQLITE_DSN, [] { return std::optional<testdb::DatabaseServer>(); },
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) "
     "SELECT x FROM c"},
    {"Postgres", testdb::POSTGRES_DSN, [] { return testdb::OdbcSandbox::Get().postgres; },
     "SELECT x FROM generate_series(1, 200000) x"},
    {"Mariadb", testdb::MARIADB_DSN, [] { return testdb::OdbcSandbox::Get().mariadb; },
     "SELECT seq FROM seq_1_to_200000"},
};

class LargeResultTest : public ::testing::TestWithParam<Source> {
  protected:
    static void SetUpTestSuite() { testdb::OdbcSandbox::Get(); }

    void SetUp() override {
        ASSERT_TRUE(RowlinkLibrary::Get().Ready()) << RowlinkLibrary::Get().Error();
        const bool needsServer = GetParam().dataSource != std::string(testdb::SQLITE_DSN);
        server_ = GetParam().server();
        if (needsServer && !server_) {
            if (testdb::UnderCi())
                FAIL() << "no " << GetParam().name << " server configured";
            GTEST_SKIP() << "no " << GetParam().name << " server configured";
        }
        CapturedMessages().clear();
        NfolioSetMessageRoutine(&CaptureMessage);
        driver_.emplace(SQLGATE_DRIVER);
        ASSERT_TRUE(driver_->ready()) << driver_->error();
    }

    void TearDown() override {
        if (driver_) {
            EXPECT_EQ(driver_->Close(), 0);
        }
        driver_.reset();
        NfolioSetMessageRoutine(nullptr);
    }

    std::optional<testdb::DatabaseServer> server_;
    std::optional<DriverSession> driver_;
};

TEST_P(LargeResultTest, CommandGivesTheFirstFullListAndOneCutWarning) {
    const std::uint32_t handlesAtRest = NfolioLiveHandles();
    const PerformResult result = driver_->Perform(
        FUNCTION_COMMAND,
        {nfolio::TextValue(GetParam().dataSource), nfolio::TextValue(server_ ? server_->user : ""),
         nfolio::TextValue(server_ ? server_->password : ""), nfolio::TextValue(GetParam().rows)});
    EXPECT_EQ(NfolioLiveHandles(), handlesAtRest);
    ASSERT_EQ(result.status, 0) << RowlinkLibrary::Get().LastDiagnostic();
    ASSERT_TRUE(result.list);
    std::vector<double> expected(kNumberListLimit);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<double>(i + 1);
    EXPECT_EQ(result.list->numbers, expected);
    char cut[256] = "";
    HostLoadString(driver_->module(), WARNING_LIST_CUT, cut, sizeof cut);
    const std::vector<std::string> texts = CapturedTexts();
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_EQ(
        std::count_if(texts.begin(), texts.end(),
                      [&](const std::string& text) { return text.find(cut) != std::string::npos; }),
        1);
}

// PostgreSQL reads a result through a cursor, which computes only the rows
// fetched: a command's statement must still run whole, as it does when its
// result is read at once: a function it calls runs for every row, a
// data-modifying WITH runs (a cursor cannot hold one), and a row that fails
// past a full list fails the command and leaves nothing of it behind.
class PostgresCommandTest : public LargeResultTest {
  protected:
    void SetUp() override {
        LargeResultTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The server is shared with other test processes: names of this
        // run's own.
        name_ = "large_result_" + std::to_string(std::random_device{}() % 1000000000u);
        ASSERT_EQ(Command("CREATE TABLE " + name_ + " (x INTEGER)").status, 0) << Diagnostic();
        ASSERT_EQ(Command("CREATE SEQUENCE " + name_ + "_seq").status, 0) << Diagnostic();
        ASSERT_EQ(Command("CREATE FUNCTION " + name_ + "_add(v INTEGER) RETURNS INTEGER " +
                          "LANGUAGE sql VOLATILE AS $$ INSERT INTO " + name_ +
                          " VALUES (v) RETURNING v $$")
                      .status,
                  0)
            << Diagnostic();
    }

    void TearDown() override {
        if (!name_.empty()) {
            Command("DROP FUNCTION " + name_ + "_add(INTEGER)");
            Command("DROP SEQUENCE " + name_ + "_seq");
            Command("DROP TABLE " + name_);
        }
        LargeResultTest::TearDown();
    }

    PerformResult Command(const std::string& text) {
        return driver_->Perform(
            FUNCTION_COMMAND,
            {nfolio::TextValue(GetParam().dataSource), nfolio::TextValue(server_->user),
             nfolio::TextValue(server_->password), nfolio::TextValue(text)});
    }

    // The one number a command answers, or -1.
    double Number(const std::string& text) {
        const PerformResult result = Command(text);
        return result.status == 0 && result.list && result.list->numbers.size() == 1
                   ? result.list->numbers.front()
                   : -1;
    }

    static std::string Diagnostic() { return RowlinkLibrary::Get().LastDiagnostic(); }

    std::string name_;
};

TEST_P(PostgresCommandTest, CommandRunsWholePastAFullList) {
    const std::string rows = " FROM generate_series(1, 20000) x";
    const struct {
        const char* what;
        std::string command;
        bool fails;
        std::string check;
        double checked;
    } cases[] = {
        {"a function called for each row", "SELECT nextval('" + name_ + "_seq')" + rows, false,
         "SELECT last_value FROM " + name_ + "_seq", 20000},
        {"a data-modifying WITH",
         "WITH w AS (INSERT INTO " + name_ + " SELECT x" + rows + " RETURNING x) SELECT x FROM w",
         false, "SELECT count(*) FROM " + name_, 20000},
        {"a row failing past the list",
         "SELECT " + name_ + "_add(x)" + rows + " WHERE 1 / (x - 9000) IS NOT NULL", true,
         "SELECT count(*) FROM " + name_, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Command("TRUNCATE " + name_);
        const std::uint32_t handlesAtRest = NfolioLiveHandles();
        const PerformResult result = Command(c.command);
        EXPECT_EQ(NfolioLiveHandles(), handlesAtRest);
        EXPECT_EQ(result.status != 0, c.fails) << Diagnostic();
        EXPECT_EQ(result.list.has_value(), !c.fails);
        EXPECT_EQ(Number(c.check), c.checked) << Diagnostic();
    }
}

// The rest of a command's result is read within the query timeout too; a
// statement that runs past it fails and leaves nothing behind.
TEST_P(PostgresCommandTest, QueryTimeoutEndsTheReadToTheEnd) {
    HostSetEnvironment("DBOPTIKQueryTimeout", "1");
    const auto start = std::chrono::steady_clock::now();
    const PerformResult result =
        Command("SELECT " + name_ + "_add(x) FROM generate_series(1, 10000000) x");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    HostSetEnvironment("DBOPTIKQueryTimeout", nullptr);
    EXPECT_NE(result.status, 0);
    EXPECT_LE(seconds, 1 + 2);
    EXPECT_EQ(Number("SELECT count(*) FROM " + name_), 0) << Diagnostic();
}

INSTANTIATE_TEST_SUITE_P(Sources, PostgresCommandTest, ::testing::Values(kSources[1]),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Sources, LargeResultTest, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
