// Requests from several threads at once, as a host with worker threads
// makes them: the driver module over the real data-access library, eight
// threads each opening its own sessions, closing and reopening them,
// setting the calling context and running a mix of column queries, lookups,
// commands that read and write, a refused statement and the contributor
// list, against SQLite and PostgreSQL, with connection reuse off and on.
// Every request must answer what it answers alone, and nothing may be left
// alive afterwards. The thread sanitizer build runs this suite too
// (scripts/test-threads.sh).
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <cstdint>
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

namespace {

using nfolio::Bytes;
using nfolio::TextValue;

constexpr int THREADS = 8;
constexpr int REQUESTS_PER_THREAD = 60;
constexpr int ROWS = 50;
constexpr char KEEP_SETTING[] = "DBOPTIKKeepConnections";
constexpr std::uint16_t STATUS_PREPARE_FAILED = 155;
constexpr std::uint16_t STATUS_CODE_MASK = 0x7FFF;

enum class Source { Sqlite, Postgres };

struct StressCase {
    Source source;
    bool reuse;
};

std::string CaseName(const ::testing::TestParamInfo<StressCase>& info) {
    return std::string(info.param.source == Source::Sqlite ? "Sqlite" : "Postgres") +
           (info.param.reuse ? "WithReuse" : "WithoutReuse");
}

// The tables of one test program: rows to read and a counter to write,
// named after the process, since the suites run side by side on one server.
struct Tables {
    std::string rows = "stress_rows_" + std::to_string(getpid());
    std::string counter = "stress_counter_" + std::to_string(getpid());
};

std::vector<std::string> Schema(const Tables& tables) {
    std::vector<std::string> statements = {
        "DROP TABLE IF EXISTS " + tables.rows,
        "CREATE TABLE " + tables.rows + " (id INTEGER, name VARCHAR(20))",
        "DROP TABLE IF EXISTS " + tables.counter,
        "CREATE TABLE " + tables.counter + " (hits INTEGER)",
        "INSERT INTO " + tables.counter + " VALUES (0)",
    };
    for (int id = 1; id <= ROWS; ++id)
        statements.push_back("INSERT INTO " + tables.rows + " VALUES (" + std::to_string(id) +
                             ", 'row " + std::to_string(id) + "')");
    return statements;
}

// One request after the connection parameters, and what it answers alone:
// its status (the code, whether reported or not) and its number of entries.
struct Shape {
    const char* name;
    std::uint32_t function;
    std::vector<Bytes> rest;
    std::uint16_t code;
    std::size_t entries;
};

// The shapes each thread runs in turn; the fifth is the only write.
std::vector<Shape> Shapes(const Tables& tables) {
    const Bytes rows = TextValue(tables.rows);
    return {
        {"column", FUNCTION_COLUMN, {rows, TextValue("name")}, 0, ROWS},
        {"lookup of number keys",
         FUNCTION_LOOKUP,
         {rows, TextValue("name"), TextValue("id"), nfolio::NumberRangeValue({1, 2, 3})},
         0,
         3},
        {"lookup of a text key",
         FUNCTION_LOOKUP,
         {rows, TextValue("id"), TextValue("name"), TextValue("row 7")},
         0,
         1},
        {"command with rows",
         FUNCTION_COMMAND,
         {TextValue("SELECT name FROM " + tables.rows + " WHERE id <= 10")},
         0,
         10},
        {"command that writes",
         FUNCTION_COMMAND,
         {TextValue("UPDATE " + tables.counter + " SET hits = hits + 1")},
         0,
         0},
        {"refused statement",
         FUNCTION_COLUMN,
         {TextValue("stress_nowhere"), TextValue("name")},
         STATUS_PREPARE_FAILED,
         0},
    };
}
constexpr std::size_t WRITE_SHAPE = 4;

std::int32_t NF_CALL IgnoreMessage(const char* /*text*/, std::uint16_t /*code*/) {
    return 0;
}

class ThreadStressTest : public ::testing::TestWithParam<StressCase> {
  protected:
    void SetUp() override {
        const testdb::OdbcSandbox& sandbox = testdb::OdbcSandbox::Get();
        if (GetParam().source == Source::Postgres) {
            REQUIRE_POSTGRES();
            dataSource_ = testdb::POSTGRES_DSN;
            user_ = sandbox.postgres->user;
            password_ = sandbox.postgres->password;
        } else {
            dataSource_ = testdb::SQLITE_DSN;
        }
        ASSERT_TRUE(RowlinkLibrary::Get().Ready()) << RowlinkLibrary::Get().Error();
        ASSERT_EQ(
            RowlinkLibrary::Get().RunStatements(dataSource_, user_, password_, Schema(tables_)),
            "");
        shapes_ = Shapes(tables_);
        NfolioClearEnvironment();
        NfolioSetMessageRoutine(&IgnoreMessage);
        // Sessions are kept for one second, so that the cache's closer ends
        // some of them while requests take and park others.
        if (GetParam().reuse)
            HostSetEnvironment(KEEP_SETTING, "1");
        driver_.emplace(SQLGATE_DRIVER);
        ASSERT_TRUE(driver_->ready()) << driver_->error();
        handlesAtStart_ = NfolioLiveHandles();
    }

    void TearDown() override {
        if (driver_) {
            EXPECT_EQ(NfolioLiveHandles(), handlesAtStart_);
            EXPECT_EQ(driver_->Close(), 0);
            driver_.reset();
            EXPECT_EQ(RowlinkLibrary::Get().OpenConnections(), 0u);
            EXPECT_EQ(RowlinkLibrary::Get().IdleConnections(), 0u);
        }
        HostSetEnvironment(KEEP_SETTING, nullptr);
        NfolioSetMessageRoutine(nullptr);
        if (!dataSource_.empty())
            RowlinkLibrary::Get().RunStatements(
                dataSource_, user_, password_,
                {"DROP TABLE " + tables_.rows, "DROP TABLE " + tables_.counter});
    }

    // The connection parameters, then rest.
    std::vector<Bytes> Parameters(const std::vector<Bytes>& rest) const {
        std::vector<Bytes> params = {TextValue(dataSource_), TextValue(user_),
                                     TextValue(password_)};
        params.insert(params.end(), rest.begin(), rest.end());
        return params;
    }

    // One thread's share: its own sessions, reopened now and then, the
    // calling context set now and then, and the shapes in turn from its
    // own starting point. Each answer that differs from the shape's is
    // noted in failures.
    void Work(int thread, std::vector<std::string>& failures) {
        SessionIdentifier session = 0;
        if (driver_->OpenSession(session) != 0) {
            failures.push_back("DALOpen failed");
            return;
        }
        for (int i = 0; i < REQUESTS_PER_THREAD; ++i) {
            if (i % 20 == 19) {
                if (driver_->CloseSession(session) != 0 || driver_->OpenSession(session) != 0)
                    failures.push_back("DALClose or DALOpen failed");
            }
            if (i % 10 == 5 && driver_->SetInteractive(session, false) != 0)
                failures.push_back("DALSetContext failed");
            const Shape& shape = shapes_[static_cast<std::size_t>(thread + i) % shapes_.size()];
            const PerformResult result =
                driver_->Perform(session, shape.function, Parameters(shape.rest));
            const std::uint16_t code =
                result.status == 0 ? 0
                                   : static_cast<std::uint16_t>(
                                         (result.status - DRIVER_STATUS_BASE) & STATUS_CODE_MASK);
            const std::size_t entries = result.list ? result.list->size() : 0;
            if (code != shape.code || entries != shape.entries ||
                (code == 0) != result.list.has_value())
                failures.push_back(std::string(shape.name) + ": status " +
                                   std::to_string(result.status) + ", " + std::to_string(entries) +
                                   " entries");
        }
        if (driver_->CloseSession(session) != 0)
            failures.push_back("DALClose failed");
    }

    Tables tables_;
    std::vector<Shape> shapes_;
    std::string dataSource_;
    std::string user_;
    std::string password_;
    std::optional<DriverSession> driver_;
    std::uint32_t handlesAtStart_ = 0;
};

TEST_P(ThreadStressTest, EveryRequestAnswersAsAloneAndNothingIsLeft) {
    std::vector<std::vector<std::string>> failures(THREADS);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < THREADS; ++thread)
        threads.emplace_back([this, thread, &failures] { Work(thread, failures[thread]); });
    for (std::thread& thread : threads)
        thread.join();
    for (int thread = 0; thread < THREADS; ++thread) {
        SCOPED_TRACE("thread " + std::to_string(thread));
        EXPECT_EQ(failures[thread], std::vector<std::string>{});
    }
    const PerformResult hits = driver_->Perform(
        FUNCTION_COMMAND, Parameters({TextValue("SELECT hits FROM " + tables_.counter)}));
    ASSERT_TRUE(hits.list.has_value());
    ASSERT_EQ(hits.list->numbers.size(), 1u);
    // Each thread runs the write once in every turn of the shapes, from its
    // own start.
    double expected = 0;
    for (int thread = 0; thread < THREADS; ++thread)
        for (int i = 0; i < REQUESTS_PER_THREAD; ++i)
            expected += static_cast<std::size_t>(thread + i) % shapes_.size() == WRITE_SHAPE;
    EXPECT_EQ(hits.list->numbers.front(), expected) << "a write was lost or made twice";
}

INSTANTIATE_TEST_SUITE_P(Sources, ThreadStressTest,
                         ::testing::Values(StressCase{Source::Sqlite, false},
                                           StressCase{Source::Sqlite, true},
                                           StressCase{Source::Postgres, false},
                                           StressCase{Source::Postgres, true}),
                         CaseName);

}  // namespace
