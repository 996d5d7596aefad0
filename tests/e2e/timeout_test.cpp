// The host's timeout settings against PostgreSQL and MariaDB, whole
// requests through the driver module: a server that accepts the connect and
// never answers ends the connect within the login timeout, with the connect
// failure and the data source's reason; a statement that runs past the
// query timeout ends with the execute failure; without a setting a
// statement runs as long as it takes. A kept session that the server closed
// and whose fresh connect fails ends the request as a failed connect.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <chrono>
#include <optional>
#include <string>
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
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t STATUS_CONNECT_FAILED = 124;
constexpr std::uint16_t STATUS_EXECUTE_FAILED = 156;
constexpr char LOGIN_SETTING[] = "DBOPTIKLoginTimeout";
constexpr char QUERY_SETTING[] = "DBOPTIKQueryTimeout";
constexpr char KEEP_SETTING[] = "DBOPTIKKeepConnections";

constexpr std::uint16_t Unreported(std::uint16_t status) {
    return static_cast<std::uint16_t>(status + DRIVER_STATUS_BASE);
}

// A server of the suite: its data sources, a statement that sleeps for the
// seconds given, and what the reason its ODBC driver gives for a connect
// that timed out says.
struct Server {
    const char* name;
    const char* dataSource;
    const char* silentDataSource;
    const char* relayedDataSource;
    std::optional<testdb::DatabaseServer> (*account)();
    std::string (*sleep)(int seconds);
    const char* timedOutReason;
    const char* sessionNumber;  // of the session that computes it, as text
    const char* endSession;     // followed by a session number and ")"
    const testdb::Relay& (*relay)();
};

void PrintTo(const Server& server, std::ostream* out) {
    *out << server.name;
}

const Server kServers[] = {
    {"PostgreSQL", testdb::POSTGRES_DSN, testdb::POSTGRES_SILENT_DSN, testdb::POSTGRES_RELAYED_DSN,
     [] { return testdb::OdbcSandbox::Get().postgres; },
     [](int seconds) { return "SELECT pg_sleep(" + std::to_string(seconds) + ")"; },
     "timeout expired", "CAST(pg_backend_pid() AS TEXT)", "SELECT pg_terminate_backend(",
     []() -> const testdb::Relay& { return *testdb::OdbcSandbox::Get().postgresRelay; }},
    {"MariaDB", testdb::MARIADB_DSN, testdb::MARIADB_SILENT_DSN, testdb::MARIADB_RELAYED_DSN,
     [] { return testdb::OdbcSandbox::Get().mariadb; },
     [](int seconds) { return "SELECT SLEEP(" + std::to_string(seconds) + ")"; }, "handshake",
     "CAST(CONNECTION_ID() AS CHAR)", "KILL (",
     []() -> const testdb::Relay& { return *testdb::OdbcSandbox::Get().mariadbRelay; }},
};

// What a request gave and how long it took.
struct Timed {
    PerformResult result;
    double seconds = 0;
};

class TimeoutTest : public ::testing::TestWithParam<Server> {
  protected:
    static void SetUpTestSuite() { testdb::OdbcSandbox::Get(); }

    void SetUp() override {
        ASSERT_TRUE(RowlinkLibrary::Get().Ready()) << RowlinkLibrary::Get().Error();
        const std::optional<testdb::DatabaseServer> account = GetParam().account();
        if (!account) {
            if (testdb::UnderCi())
                FAIL() << "no " << GetParam().name << " server configured";
            GTEST_SKIP() << "no " << GetParam().name << " server configured";
        }
        ASSERT_FALSE(testdb::OdbcSandbox::Get().silent.port().empty());
        account_ = *account;
        NfolioClearEnvironment();
        driver_.emplace(SQLGATE_DRIVER);
        ASSERT_TRUE(driver_->ready()) << driver_->error();
        handlesAtRest_ = NfolioLiveHandles();
    }

    void TearDown() override {
        if (driver_) {
            EXPECT_EQ(driver_->Close(), 0);
        }
        driver_.reset();
        NfolioClearEnvironment();
    }

    // A command on dataSource through the driver; checks that the request
    // leaves no host handle and no connection in use behind.
    Timed Command(const char* dataSource, const std::string& text) {
        return Request(FUNCTION_COMMAND, dataSource, {TextValue(text)});
    }

    // A column query of column in table on dataSource, checked the same way.
    Timed Column(const char* dataSource, const std::string& table, const std::string& column) {
        return Request(FUNCTION_COLUMN, dataSource, {TextValue(table), TextValue(column)});
    }

    // A request of function on dataSource with the parameters after the
    // credentials, checked the same way.
    Timed Request(std::uint32_t function, const char* dataSource, const std::vector<Bytes>& rest) {
        std::vector<Bytes> params = {TextValue(dataSource), TextValue(account_.user),
                                     TextValue(account_.password)};
        params.insert(params.end(), rest.begin(), rest.end());
        const Clock::time_point start = Clock::now();
        struct Timed timed {
            driver_->Perform(function, params)
        };
        timed.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(NfolioLiveHandles(), handlesAtRest_);
        EXPECT_EQ(RowlinkLibrary::Get().OpenConnections(), 0u);
        return timed;
    }

    static std::string LastDiagnostic() { return RowlinkLibrary::Get().LastDiagnostic(); }

    testdb::DatabaseServer account_;
    std::optional<DriverSession> driver_;
    std::uint32_t handlesAtRest_ = 0;
};

TEST_P(TimeoutTest, HungServerEndsTheConnectWithinTheLoginTimeout) {
    HostSetEnvironment(LOGIN_SETTING, "2");
    const Timed timed = Command(GetParam().silentDataSource, "SELECT 1");
    EXPECT_EQ(timed.result.status, Unreported(STATUS_CONNECT_FAILED));
    // PostgreSQL's client library counts the login timeout in whole seconds
    // of the clock, so a timeout of 2 can end a connect after just over one.
    EXPECT_GE(timed.seconds, 1.0);
    EXPECT_LE(timed.seconds, 2 + 2);
    EXPECT_NE(LastDiagnostic().find(GetParam().timedOutReason), std::string::npos)
        << LastDiagnostic();
}

TEST_P(TimeoutTest, StatementPastTheQueryTimeoutFailsItsExecution) {
    HostSetEnvironment(QUERY_SETTING, "1");
    const Timed timed = Command(GetParam().dataSource, GetParam().sleep(10));
    EXPECT_EQ(timed.result.status, Unreported(STATUS_EXECUTE_FAILED));
    EXPECT_GE(timed.seconds, 0.9);
    EXPECT_LE(timed.seconds, 1 + 2);
    EXPECT_FALSE(LastDiagnostic().empty());

    // A session kept for reuse is not the one the timeout may have broken.
    HostSetEnvironment(KEEP_SETTING, "60");
    EXPECT_EQ(Command(GetParam().dataSource, GetParam().sleep(3)).result.status,
              Unreported(STATUS_EXECUTE_FAILED));
    EXPECT_EQ(Command(GetParam().dataSource, "SELECT 7").result.status, 0) << LastDiagnostic();
}

TEST_P(TimeoutTest, WithoutAQueryTimeoutAStatementRunsToItsEnd) {
    const Timed timed = Command(GetParam().dataSource, GetParam().sleep(2));
    EXPECT_EQ(timed.result.status, 0) << LastDiagnostic();
    EXPECT_GE(timed.seconds, 1.9);
}

// reason without the number of the system error that MariaDB's driver adds
// to a failed connect's, which is the last read's and depends on timing.
std::string WithoutSystemError(const std::string& reason) {
    return reason.substr(0, reason.find(", system error: "));
}

// The first statement on a kept session shows whether the server still
// holds it; when it does not and the data source can no longer be reached,
// the user sees the connect failure and reason that a request connecting
// afresh sees: after a driver query, which would run again, and before a
// command, which must not.
TEST_P(TimeoutTest, LostKeptSessionWhoseFreshConnectFailsEndsAsAFailedConnect) {
    const Server& server = GetParam();
    const testdb::Relay& relay = server.relay();
    ASSERT_FALSE(relay.port().empty());
    relay.Start();
    const std::string view = "lost_session_" + std::to_string(getpid());
    ASSERT_EQ(Command(server.dataSource,
                      "CREATE VIEW " + view + " AS SELECT " + server.sessionNumber + " AS number")
                  .result.status,
              0)
        << LastDiagnostic();
    HostSetEnvironment(KEEP_SETTING, "60");
    for (const bool command : {false, true}) {
        SCOPED_TRACE(command ? "command" : "driver query");
        relay.Refuse(false);
        const Timed kept = Column(server.relayedDataSource, view, "number");
        ASSERT_EQ(kept.result.status, 0) << LastDiagnostic();
        ASSERT_EQ(RowlinkLibrary::Get().IdleConnections(), 1u);
        ASSERT_TRUE(kept.result.list.has_value());
        ASSERT_EQ(kept.result.list->texts.size(), 1u);
        const std::string session = kept.result.list->texts.front();
        ASSERT_EQ(Command(server.dataSource, server.endSession + session + ")").result.status, 0)
            << LastDiagnostic();
        relay.Refuse(true);
        const Timed lost = command ? Command(server.relayedDataSource, "SELECT 1")
                                   : Column(server.relayedDataSource, view, "number");
        const std::string lostReason = LastDiagnostic();
        const Timed fresh = Command(server.relayedDataSource, "SELECT 1");
        EXPECT_EQ(fresh.result.status, Unreported(STATUS_CONNECT_FAILED));
        EXPECT_EQ(lost.result.status, fresh.result.status);
        EXPECT_EQ(WithoutSystemError(lostReason), WithoutSystemError(LastDiagnostic()));
    }
    relay.Refuse(false);
    HostSetEnvironment(KEEP_SETTING, nullptr);
    EXPECT_EQ(Command(server.dataSource, "DROP VIEW " + view).result.status, 0) << LastDiagnostic();
}

INSTANTIATE_TEST_SUITE_P(Servers, TimeoutTest, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<Server>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
