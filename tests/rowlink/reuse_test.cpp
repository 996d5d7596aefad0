// Connection reuse against each data source: with the host setting on, a
// released session goes to the next connect with the same data source and
// credentials, rolled back, and only within its idle time; a session the
// server has closed is replaced. (That a reused session is pinned again is
// the injection suite's.) A temporary table tells one
// session from another.
#include <chrono>
#include <thread>

#include "nfolio/services.h"
#include "rowlink_test.h"

namespace {

constexpr char KEEP_SETTING[] = "DBOPTIKKeepConnections";
constexpr char MAKE_MARKER[] = "CREATE TEMPORARY TABLE reuse_marker (x INTEGER)";
constexpr char READ_MARKER[] = "SELECT COUNT(*) FROM reuse_marker";

enum class Source { Sqlite, Postgres, Mariadb };

// What one request saw: the connect's result, and the values of the first
// column of its last statement (nullopt when a statement failed).
struct Outcome {
    std::uint32_t connected = ROWLINK_FAILED;
    std::optional<std::vector<std::optional<std::string>>> values;
};

class ReuseTest : public RowlinkTest, public ::testing::WithParamInterface<Source> {
  protected:
    void SetUp() override {
        RowlinkTest::SetUp();
        const testdb::OdbcSandbox& sandbox = testdb::OdbcSandbox::Get();
        switch (GetParam()) {
            case Source::Sqlite:
                dataSource_ = testdb::SQLITE_DSN;
                break;
            case Source::Postgres:
                REQUIRE_POSTGRES();
                dataSource_ = testdb::POSTGRES_DSN;
                server_ = *sandbox.postgres;
                break;
            case Source::Mariadb:
                REQUIRE_MARIADB();
                dataSource_ = testdb::MARIADB_DSN;
                server_ = *sandbox.mariadb;
                break;
        }
    }

    // Reuse off again, and the detach message closes the kept sessions.
    void TearDown() override {
        HostSetEnvironment(KEEP_SETTING, nullptr);
        Library().Dispatcher()(ROWLINK_DETACH, nullptr, nullptr);
        EXPECT_EQ(Library().IdleConnections(), 0u);
        RowlinkTest::TearDown();
    }

    static void Keep(const char* seconds) { HostSetEnvironment(KEEP_SETTING, seconds); }

    // One request as a driver makes it: an environment of its own, a
    // connect with the data source's credentials (or password), the texts
    // in order, and the environment released.
    Outcome Request(const std::vector<std::string>& texts,
                    const std::optional<std::string>& password = std::nullopt) {
        Outcome outcome;
        const RowlinkHandle environment = environment_;
        environment_ = Api().EnvironmentCreate(0, 0xC000, nullptr, 0);
        const Objects objects = Connect(dataSource_, outcome.connected, server_.user,
                                        password.value_or(server_.password), 1);
        if (outcome.connected == ROWLINK_OK) {
            bool ran = true;
            for (const std::string& text : texts)
                ran = ran && Execute(objects, text) == ROWLINK_OK;
            if (ran)
                outcome.values = TextColumn(objects);
        }
        Api().EnvironmentDestroy(environment_);
        environment_ = environment;
        return outcome;
    }

    bool SeesMarker() {
        const Outcome outcome = Request({READ_MARKER});
        EXPECT_EQ(outcome.connected, ROWLINK_OK) << Library().LastDiagnostic();
        return outcome.values.has_value();
    }

    void MakeMarker(const std::vector<std::string>& more = {}) {
        std::vector<std::string> texts = {MAKE_MARKER};
        texts.insert(texts.end(), more.begin(), more.end());
        const Outcome outcome = Request(texts);
        ASSERT_EQ(outcome.connected, ROWLINK_OK) << Library().LastDiagnostic();
        ASSERT_TRUE(outcome.values.has_value()) << Library().LastDiagnostic();
    }

    std::string dataSource_;
    testdb::DatabaseServer server_;
};

TEST_P(ReuseTest, SessionIsKeptForTheNextConnectOnlyWhenReuseIsOn) {
    MakeMarker();
    EXPECT_EQ(Library().IdleConnections(), 0u);
    EXPECT_FALSE(SeesMarker());

    Keep("60");
    MakeMarker();
    EXPECT_EQ(Library().IdleConnections(), 1u);
    EXPECT_TRUE(SeesMarker());
    EXPECT_TRUE(SeesMarker());

    // Off again: the next connect closes what was kept and opens its own.
    Keep("0");
    EXPECT_FALSE(SeesMarker());
    EXPECT_EQ(Library().IdleConnections(), 0u);
}

TEST_P(ReuseTest, KeptSessionGoesOnlyToTheSameCredentials) {
    Keep("60");
    MakeMarker();
    const Outcome other = Request({READ_MARKER}, server_.password + "-other");
    // A server refuses the other password; SQLite ignores it and opens a
    // session of its own.
    EXPECT_FALSE(other.values.has_value());
    if (GetParam() == Source::Sqlite)
        EXPECT_EQ(other.connected, ROWLINK_OK);
    else
        EXPECT_EQ(other.connected, ROWLINK_FAILED);
    EXPECT_TRUE(SeesMarker());
}

TEST_P(ReuseTest, TransactionLeftOpenIsRolledBackBeforeReuse) {
    ASSERT_TRUE(Request({"DROP TABLE IF EXISTS reuse_rows", "CREATE TABLE reuse_rows (x INTEGER)"})
                    .values.has_value())
        << Library().LastDiagnostic();
    Keep("60");
    MakeMarker({"BEGIN", "INSERT INTO reuse_rows VALUES (1)"});
    const Outcome after = Request({READ_MARKER, "SELECT COUNT(*) FROM reuse_rows"});
    ASSERT_TRUE(after.values.has_value()) << "not the same session: " << Library().LastDiagnostic();
    EXPECT_EQ(*after.values, (std::vector<std::optional<std::string>>{"0"}));
}

// A text that begins with SELECT may still hold further statements, so a
// session that ran one is rolled back as well.
TEST_P(ReuseTest, TransactionOpenedAfterASelectIsRolledBackBeforeReuse) {
    ASSERT_TRUE(Request({"DROP TABLE IF EXISTS reuse_select_rows",
                         "CREATE TABLE reuse_select_rows (x INTEGER)"})
                    .values.has_value())
        << Library().LastDiagnostic();
    Keep("60");
    MakeMarker();
    if (!Request({"SELECT 1; BEGIN; INSERT INTO reuse_select_rows VALUES (1)"}).values.has_value())
        GTEST_SKIP() << "the data source runs one statement a text: " << Library().LastDiagnostic();
    const Outcome after = Request({READ_MARKER, "SELECT COUNT(*) FROM reuse_select_rows"});
    ASSERT_TRUE(after.values.has_value()) << "not the same session: " << Library().LastDiagnostic();
    EXPECT_EQ(*after.values, (std::vector<std::optional<std::string>>{"0"}));
}

// A refused statement can leave the session in a state of the data
// source's own, so a session that saw one is closed instead of kept.
TEST_P(ReuseTest, SessionThatSawARefusedStatementIsNotKept) {
    Keep("60");
    const Outcome refused = Request({MAKE_MARKER, "SELECT x FROM reuse_nowhere"});
    ASSERT_EQ(refused.connected, ROWLINK_OK) << Library().LastDiagnostic();
    EXPECT_FALSE(refused.values.has_value());
    EXPECT_EQ(Library().IdleConnections(), 0u);
    EXPECT_FALSE(SeesMarker());
}

TEST_P(ReuseTest, IdleSessionIsNotReusedAfterItsTime) {
    Keep("1");
    MakeMarker();
    EXPECT_TRUE(SeesMarker());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_FALSE(SeesMarker());
}

// A kept session that the server closed meanwhile is replaced by a fresh
// one, and the request goes through.
TEST_P(ReuseTest, SessionClosedByTheServerIsReplaced) {
    if (GetParam() == Source::Sqlite)
        GTEST_SKIP() << "a SQLite session has no server to close it";
    Keep("60");
    MakeMarker({GetParam() == Source::Postgres ? "SET idle_session_timeout = '1s'"
                                               : "SET SESSION wait_timeout = 1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const Outcome after = Request({"SELECT 1"});
    EXPECT_EQ(after.connected, ROWLINK_OK) << Library().LastDiagnostic();
    EXPECT_TRUE(after.values.has_value()) << Library().LastDiagnostic();
    EXPECT_FALSE(SeesMarker());
}

std::string SourceName(const ::testing::TestParamInfo<Source>& info) {
    static const char* const names[] = {"Sqlite", "Postgres", "Mariadb"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Sources, ReuseTest,
                         ::testing::Values(Source::Sqlite, Source::Postgres, Source::Mariadb),
                         SourceName);

}  // namespace
