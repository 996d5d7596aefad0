// Connection reuse against each data source: with the host setting on, a
// released session goes to the next connect with the same data source and
// credentials, only within its idle time, and only when it answers as a
// fresh session would; a session the server has closed is replaced. (That a
// reused session is pinned again is the injection suite's.) The server's own
// session number tells one session from another.
#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include "nfolio/services.h"
#include "rowlink_test.h"

namespace {

constexpr char KEEP_SETTING[] = "DBOPTIKKeepConnections";
constexpr char QUERY_TIMEOUT_SETTING[] = "DBOPTIKQueryTimeout";

enum class Source { Sqlite, Postgres, Mariadb };

using Values = std::vector<std::optional<std::string>>;

// What one request saw: the connect's result, and the values of the first
// column of its last statement (nullopt when a statement failed).
struct Outcome {
    std::uint32_t connected = ROWLINK_FAILED;
    std::optional<Values> values;
};

// How a request runs its texts: as the driver runs its own column and
// lookup queries (the query's text, then the statement), or as commands.
enum class Way { Query, Command };

class ReuseFixture : public RowlinkTest {
  protected:
    void SetUpSource(Source source) {
        source_ = source;
        const testdb::OdbcSandbox& sandbox = testdb::OdbcSandbox::Get();
        switch (source) {
            case Source::Sqlite:
                dataSource_ = testdb::SQLITE_DSN;
                break;
            case Source::Postgres:
                REQUIRE_POSTGRES();
                dataSource_ = testdb::POSTGRES_DSN;
                server_ = *sandbox.postgres;
                sessionNumber_ = "SELECT pg_backend_pid()";
                break;
            case Source::Mariadb:
                REQUIRE_MARIADB();
                dataSource_ = testdb::MARIADB_DSN;
                server_ = *sandbox.mariadb;
                sessionNumber_ = "SELECT CONNECTION_ID()";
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

    bool HasServer() const { return source_ != Source::Sqlite; }

    // Runs the texts on objects, the values of the last one into outcome.
    void RunTexts(const Objects& objects, Way way, const std::vector<std::string>& texts,
                  Outcome& outcome) {
        bool ran = true;
        for (const std::string& text : texts) {
            if (!ran)
                break;
            if (way == Way::Query)
                ran = Api().QuerySetText(objects.query, text.c_str(),
                                         static_cast<std::uint16_t>(text.size())) == ROWLINK_OK &&
                      Api().StatementExecute(objects.statement, nullptr) == ROWLINK_OK;
            else
                ran = Execute(objects, text) == ROWLINK_OK;
        }
        if (ran)
            outcome.values = TextColumn(objects);
    }

    // One request as a driver makes it: an environment of its own, a
    // connect with the data source's credentials (or password), the texts
    // in order, and the environment released.
    Outcome Request(Way way, const std::vector<std::string>& texts,
                    const std::optional<std::string>& password = std::nullopt) {
        Outcome outcome;
        const RowlinkHandle environment = environment_;
        environment_ = Api().EnvironmentCreate(0, 0xC000, nullptr, 0);
        const Objects objects = Connect(dataSource_, outcome.connected, server_.user,
                                        password.value_or(server_.password), 1);
        if (outcome.connected == ROWLINK_OK)
            RunTexts(objects, way, texts, outcome);
        Api().EnvironmentDestroy(environment_);
        environment_ = environment;
        return outcome;
    }

    // The values one driver query answers, failing the test when it fails.
    Values Query(const std::string& text) {
        const Outcome outcome = Request(Way::Query, {text});
        EXPECT_EQ(outcome.connected, ROWLINK_OK) << Library().LastDiagnostic();
        EXPECT_TRUE(outcome.values.has_value()) << text << ": " << Library().LastDiagnostic();
        return outcome.values.value_or(Values{});
    }

    void Command(const std::vector<std::string>& texts) {
        const Outcome outcome = Request(Way::Command, texts);
        EXPECT_EQ(outcome.connected, ROWLINK_OK) << Library().LastDiagnostic();
        EXPECT_TRUE(outcome.values.has_value())
            << texts.back() << ": " << Library().LastDiagnostic();
    }

    // The server's number of the session a driver query gets; empty on
    // SQLite, which has no server (the query still runs).
    std::string SessionNumber() {
        const Values values = Query(HasServer() ? sessionNumber_ : "SELECT 1");
        return HasServer() && values.size() == 1 ? values.front().value_or("") : "";
    }

    // Another session of the data source, opened before reuse is on and
    // held to the end of the test, for what another client does meanwhile.
    // On MariaDB its waits for a lock end after two seconds.
    Objects OpenElsewhere() {
        std::uint32_t connected = ROWLINK_FAILED;
        const Objects objects = Connect(dataSource_, connected, server_.user, server_.password, 1);
        EXPECT_EQ(connected, ROWLINK_OK) << Library().LastDiagnostic();
        if (source_ == Source::Mariadb) {
            EXPECT_EQ(Execute(objects, "SET SESSION lock_wait_timeout = 2"), ROWLINK_OK);
        }
        return objects;
    }

    // Runs the commands on objects in order, up to the first that fails
    // (which fails the test); true when all ran.
    bool ExecuteAll(const Objects& objects, const std::vector<std::string>& texts) {
        for (const std::string& text : texts)
            if (Execute(objects, text) != ROWLINK_OK) {
                ADD_FAILURE() << text << ": " << Library().LastDiagnostic();
                return false;
            }
        return true;
    }

    Source source_ = Source::Sqlite;
    std::string dataSource_;
    testdb::DatabaseServer server_;
    std::string sessionNumber_;
};

class ReuseTest : public ReuseFixture, public ::testing::WithParamInterface<Source> {
  protected:
    void SetUp() override {
        RowlinkTest::SetUp();
        SetUpSource(GetParam());
    }
};

TEST_P(ReuseTest, SessionIsKeptForTheNextConnectOnlyWhenReuseIsOn) {
    const std::string first = SessionNumber();
    EXPECT_EQ(Library().IdleConnections(), 0u);

    Keep("60");
    const std::string kept = SessionNumber();
    EXPECT_EQ(Library().IdleConnections(), 1u);
    EXPECT_EQ(SessionNumber(), kept);
    EXPECT_EQ(Library().IdleConnections(), 1u);
    if (HasServer()) {
        EXPECT_NE(kept, first);
    }

    // Off again: the next connect closes what was kept and opens its own.
    Keep("0");
    const std::string own = SessionNumber();
    EXPECT_EQ(Library().IdleConnections(), 0u);
    if (HasServer()) {
        EXPECT_NE(own, kept);
    }
}

TEST_P(ReuseTest, KeptSessionGoesOnlyToTheSameCredentials) {
    Keep("60");
    const std::string kept = SessionNumber();
    // Taken over and parked again: its credentials travel with it.
    EXPECT_EQ(SessionNumber(), kept);
    const Outcome other = Request(Way::Query, {"SELECT 1"}, server_.password + "-other");
    // A server refuses the other password; SQLite ignores it and opens a
    // session of its own, which is kept beside the first.
    if (HasServer()) {
        EXPECT_EQ(other.connected, ROWLINK_FAILED);
        EXPECT_EQ(Library().IdleConnections(), 1u);
    } else {
        EXPECT_EQ(other.connected, ROWLINK_OK);
        EXPECT_EQ(Library().IdleConnections(), 2u);
    }
    EXPECT_EQ(SessionNumber(), kept);
    // The first session was found again, not replaced by a new one.
    EXPECT_EQ(Library().IdleConnections(), HasServer() ? 1u : 2u);
}

// A refused statement can leave the session in a state of the data
// source's own, so a session that saw one is closed instead of kept.
TEST_P(ReuseTest, SessionThatSawARefusedStatementIsNotKept) {
    Keep("60");
    const std::string before = SessionNumber();
    const Outcome refused = Request(Way::Query, {"SELECT x FROM reuse_nowhere"});
    ASSERT_EQ(refused.connected, ROWLINK_OK) << Library().LastDiagnostic();
    EXPECT_FALSE(refused.values.has_value());
    EXPECT_EQ(Library().IdleConnections(), 0u);
    if (HasServer()) {
        EXPECT_NE(SessionNumber(), before);
    }
}

TEST_P(ReuseTest, IdleSessionIsNotReusedAfterItsTime) {
    Keep("1");
    const std::string kept = SessionNumber();
    EXPECT_EQ(SessionNumber(), kept);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string after = SessionNumber();
    if (HasServer()) {
        EXPECT_NE(after, kept);
    }
}

// With no further request, a kept session is closed when its time is up:
// the server itself no longer shows it a second later.
TEST_P(ReuseTest, IdleSessionIsClosedWhenItsTimeIsUpWithoutAFurtherRequest) {
    const Objects watcher = OpenElsewhere();
    Keep("2");
    const std::string kept = SessionNumber();
    ASSERT_EQ(Library().IdleConnections(), 1u);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(Library().IdleConnections(), 0u);
    if (HasServer()) {
        const std::string shown =
            source_ == Source::Postgres
                ? "SELECT COUNT(*) FROM pg_stat_activity WHERE pid = " + kept
                : "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + kept;
        EXPECT_EQ(Single(watcher, shown), "0") << "the server still shows session " << kept;
    }
}

// A kept session that the server closed meanwhile (another session ends
// it) is replaced by a fresh one, and the request goes through: a driver
// query, which runs once more on the fresh session, and a command, before
// which the session taken over is checked; with a query timeout too, which
// the loss comes well within.
TEST_P(ReuseTest, SessionClosedByTheServerIsReplaced) {
    if (!HasServer())
        GTEST_SKIP() << "a SQLite session has no server to close it";
    const Objects killer = OpenElsewhere();
    Keep("60");
    for (const char* timeout : {"0", "30"})
        for (const Way way : {Way::Query, Way::Command}) {
            SCOPED_TRACE(std::string(way == Way::Query ? "query" : "command") + ", query timeout " +
                         timeout);
            HostSetEnvironment(QUERY_TIMEOUT_SETTING, timeout);
            const std::string kept = SessionNumber();
            const std::string kill = source_ == Source::Postgres
                                         ? "SELECT pg_terminate_backend(" + kept + ")"
                                         : "KILL " + kept;
            ASSERT_EQ(Execute(killer, kill), ROWLINK_OK) << Library().LastDiagnostic();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(Library().IdleConnections(), 1u);
            const Outcome after = Request(way, {sessionNumber_});
            ASSERT_EQ(after.connected, ROWLINK_OK) << Library().LastDiagnostic();
            ASSERT_TRUE(after.values.has_value()) << Library().LastDiagnostic();
            ASSERT_EQ(after.values->size(), 1u);
            EXPECT_NE(after.values->front().value_or(""), kept);
        }
    HostSetEnvironment(QUERY_TIMEOUT_SETTING, nullptr);
}

// A kept PostgreSQL session stands without psqlODBC's cursor after the
// driver's queries. Lost so and replaced by a fresh session on the same
// connection handle, it is read as that connect made it: a driver query
// still runs without the cursor and a command still reads through it,
// whether the replacement came at a query or at the check before a command.
TEST_P(ReuseTest, SessionLostWithoutTheCursorIsReplacedByOneReadAsFresh) {
    if (source_ != Source::Postgres)
        GTEST_SKIP() << "only PostgreSQL's driver reads through a cursor";
    const Objects killer = OpenElsewhere();
    Keep("60");
    const std::string cursors =
        "SELECT (SELECT COUNT(*) FROM pg_cursors WHERE statement LIKE '%lost, then%')::text";
    for (const Way first : {Way::Query, Way::Command}) {
        SCOPED_TRACE(first == Way::Query ? "replaced at a query" : "replaced at a command");
        const std::string kept = SessionNumber();
        ASSERT_EQ(Execute(killer, "SELECT pg_terminate_backend(" + kept + ")"), ROWLINK_OK)
            << Library().LastDiagnostic();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(Library().IdleConnections(), 1u);
        if (first == Way::Query) {
            EXPECT_EQ(Request(Way::Query, {cursors}).values, Values{"0"});
        }
        EXPECT_EQ(Request(Way::Command, {cursors}).values, Values{"1"});
    }
}

// What a statement whose runs are counted needs: the objects it uses, the
// statement, a driver query counting its effects, and the objects dropped
// again. The names are this program's own, since the suites run side by
// side on one server.
struct CountedStatement {
    std::vector<std::string> setup;
    std::string statement;
    std::string effects;
    std::vector<std::string> cleanup;
};

// A PostgreSQL statement whose runs step the sequence name: a sequence's
// step outlasts the transaction that a failure or the session's end rolls
// back.
CountedStatement PostgresSequenceStep(const std::string& name, const std::string& statement) {
    return {{"DROP SEQUENCE IF EXISTS " + name, "CREATE SEQUENCE " + name},
            statement,
            "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM " + name,
            {"DROP SEQUENCE " + name}};
}

// A statement that ends its own session after its effect.
CountedStatement SelfEndingStatementOf(Source source) {
    const std::string name = "ends_itself_" + std::to_string(getpid());
    if (source == Source::Postgres)
        return PostgresSequenceStep(
            name, "VALUES (nextval('" + name + "'), pg_terminate_backend(pg_backend_pid()))");
    return {{"DROP TABLE IF EXISTS " + name, "CREATE TABLE " + name + " (x INTEGER) ENGINE=MyISAM",
             "DROP PROCEDURE IF EXISTS " + name,
             "CREATE PROCEDURE " + name + "() BEGIN INSERT INTO " + name +
                 " VALUES (1); KILL CONNECTION_ID(); END"},
            "CALL " + name + "()",
            "SELECT COUNT(*) FROM " + name,
            {"DROP PROCEDURE " + name, "DROP TABLE " + name}};
}

// A statement that must not run twice (a command, or a query text that is
// not a plain SELECT) runs once on a session taken over idle even when the
// session is lost under it after its effect: the session is proved alive
// before it, so its own failure is not taken for a session lost while kept.
TEST_P(ReuseTest, StatementThatLosesItsSessionAfterItsEffectRunsOnce) {
    if (!HasServer())
        GTEST_SKIP() << "a SQLite session has no server to end it";
    const CountedStatement ending = SelfEndingStatementOf(source_);
    const Objects elsewhere = OpenElsewhere();
    ASSERT_TRUE(ExecuteAll(elsewhere, ending.setup));
    Keep("60");
    for (const Way way : {Way::Query, Way::Command}) {
        SCOPED_TRACE(way == Way::Query ? "query" : "command");
        const int before = std::stoi(Single(elsewhere, ending.effects).value_or("-1"));
        SessionNumber();
        ASSERT_EQ(Library().IdleConnections(), 1u);
        const Outcome outcome = Request(way, {ending.statement});
        EXPECT_FALSE(outcome.values.has_value()) << "the session did not end";
        EXPECT_EQ(Single(elsewhere, ending.effects), std::to_string(before + 1));
    }
    EXPECT_TRUE(ExecuteAll(elsewhere, ending.cleanup));
}

// A plain SELECT that steps a sequence and then sleeps past a query timeout
// of one second. The server goes on with it after the timeout, holding the
// sequence until its sleep ends, so the drop waits longer than the other
// session's usual two seconds.
CountedStatement SlowSelectOf(Source source) {
    const std::string name = "slow_select_" + std::to_string(getpid());
    if (source == Source::Postgres)
        return PostgresSequenceStep(name, "SELECT nextval('" + name + "'), pg_sleep(3)");
    return {{"DROP SEQUENCE IF EXISTS " + name, "CREATE SEQUENCE " + name + " NOCACHE"},
            "SELECT NEXTVAL(" + name + "), SLEEP(3)",
            "SELECT next_not_cached_value - 1 FROM " + name,
            {"SET SESSION lock_wait_timeout = 10", "DROP SEQUENCE " + name}};
}

// A driver query that the query timeout ends, as the first statement on a
// session taken over idle, fails once: MariaDB's driver ends it by dropping
// the session, which is not taken for a session the server closed while it
// was kept, so it is not run again for a second wait.
TEST_P(ReuseTest, QueryEndedByTheQueryTimeoutOnATakenOverSessionRunsOnce) {
    if (!HasServer())
        GTEST_SKIP() << "a SQLite statement has no server to wait for";
    const CountedStatement slow = SlowSelectOf(source_);
    const Objects elsewhere = OpenElsewhere();
    ASSERT_TRUE(ExecuteAll(elsewhere, slow.setup));
    Keep("60");
    HostSetEnvironment(QUERY_TIMEOUT_SETTING, "1");
    SessionNumber();
    ASSERT_EQ(Library().IdleConnections(), 1u);
    const Outcome outcome = Request(Way::Query, {slow.statement});
    HostSetEnvironment(QUERY_TIMEOUT_SETTING, nullptr);
    EXPECT_FALSE(outcome.values.has_value()) << "the statement ran past the query timeout";
    EXPECT_EQ(Single(elsewhere, slow.effects), "1");
    EXPECT_TRUE(ExecuteAll(elsewhere, slow.cleanup));
}

// A kept session answers under the query timeout the host sets now, as a
// fresh session would: a timeout of an earlier request, which psqlODBC
// keeps on the statement handle, does not end a statement when none is set,
// and a timeout set now ends a statement on a session kept without one
// (MariaDB's driver takes it as the read timeout of its connect).
TEST_P(ReuseTest, KeptSessionRunsUnderTheQueryTimeoutSetNow) {
    if (source_ == Source::Sqlite)
        GTEST_SKIP() << "a SQLite statement has no server to wait for";
    const std::string sleep =
        source_ == Source::Postgres ? "SELECT pg_sleep(2)" : "SELECT SLEEP(2)";
    Keep("60");
    HostSetEnvironment(QUERY_TIMEOUT_SETTING, "1");
    SessionNumber();
    HostSetEnvironment(QUERY_TIMEOUT_SETTING, nullptr);
    const Outcome unlimited = Request(Way::Query, {sleep});
    EXPECT_TRUE(unlimited.values.has_value()) << Library().LastDiagnostic();

    SessionNumber();
    HostSetEnvironment(QUERY_TIMEOUT_SETTING, "1");
    const Outcome limited = Request(Way::Query, {sleep});
    HostSetEnvironment(QUERY_TIMEOUT_SETTING, nullptr);
    EXPECT_FALSE(limited.values.has_value()) << "the statement ran past the query timeout";
}

// A kept session on which only the driver's own SELECTs ran is taken over
// without a round trip of its own: its literal rules are not pinned again
// (nothing could have changed them), and the server is not asked whether it
// still holds the session (the request's first statement shows that).
// MariaDB counts the SET statements of a session and, among its other
// commands, the pings.
TEST_P(ReuseTest, SessionOfOnlyQueriesIsTakenOverWithoutARoundTripOfItsOwn) {
    if (source_ != Source::Mariadb)
        GTEST_SKIP() << "only MariaDB counts a session's SET statements and pings";
    const std::string counts =
        "SELECT CONCAT(VARIABLE_NAME, ' ', VARIABLE_VALUE) FROM "
        "information_schema.SESSION_STATUS WHERE VARIABLE_NAME IN "
        "('COM_SET_OPTION', 'COM_ADMIN_COMMANDS') ORDER BY VARIABLE_NAME";
    Keep("60");
    const std::string kept = SessionNumber();
    const Values first = Query(counts);
    const Values second = Query(counts);
    EXPECT_EQ(SessionNumber(), kept);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(second, first);
}

class SqliteReuseTest : public ReuseFixture {
  protected:
    void SetUp() override {
        RowlinkTest::SetUp();
        SetUpSource(Source::Sqlite);
    }
};

// A session kept for less time than one kept before it is closed at its own
// time: the closer, asleep until the earlier one is due, wakes for it.
// SQLite opens a session for any password, so the two are kept side by side.
TEST_F(SqliteReuseTest, SessionKeptForLessTimeThanAnEarlierOneIsClosedAtItsOwnTime) {
    Keep("60");
    Query("SELECT 1");
    // The closer, started by that park, is asleep by then (and the session
    // kept is younger than the second's time, which the next connect would
    // otherwise close it at).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Keep("1");
    const Outcome other = Request(Way::Query, {"SELECT 1"}, "other password");
    ASSERT_TRUE(other.values.has_value()) << Library().LastDiagnostic();
    ASSERT_EQ(Library().IdleConnections(), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(Library().IdleConnections(), 1u);
}

// The threads of this process, the idle-connection closer among them; -1
// on Windows, where Wine starts and keeps threads of its own at times no
// test can foresee, so they are not counted there.
int ThreadsOfProcess() {
#if defined(_WIN32)
    return -1;
#else
    int threads = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (const dirent* task = readdir(tasks))
        threads += task->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
    return threads;
#endif
}

// The threads of this process once they are expected, or a second later: a
// thread joined may still be counted for a moment as it ends.
int ThreadsOnceSettledAt(int expected) {
    int threads = ThreadsOfProcess();
    for (int wait = 0; wait < 200 && threads != expected; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        threads = ThreadsOfProcess();
    }
    return threads;
}

// A park racing the detach message on another thread is either closed by the
// detach or comes after it, kept with a closer thread of its own to end it;
// once the detach has answered nothing of the cache runs, and the cache then
// works as new: a session parked for a second is closed a second later.
TEST_F(SqliteReuseTest, ParkRacingTheDetachLeavesNoSessionWithoutItsCloser) {
    Keep("60");
    // A runtime may start a thread of its own with the first thread a
    // process starts (the thread sanitizer does): one started and ended
    // first makes it part of the count at the start.
    std::thread([] {}).join();
    const int threadsAtStart = ThreadsOfProcess();
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // One session parked beforehand, under another password (SQLite
        // takes any), so that the detach has a closer to stop.
        Request(Way::Query, {"SELECT 1"}, "parked before");
        const RowlinkHandle environment = environment_;
        environment_ = Api().EnvironmentCreate(0, 0xC000, nullptr, 0);
        std::uint32_t connected = ROWLINK_FAILED;
        Connect(dataSource_, connected);
        ASSERT_EQ(connected, ROWLINK_OK) << Library().LastDiagnostic();
        const RowlinkHandle parked = environment_;
        environment_ = environment;
        std::atomic<bool> go{false};
        std::thread parker([&] {
            while (!go)
                std::this_thread::yield();
            // Parks a little later each round, across the detach's run.
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(round % 60))
                std::this_thread::yield();
            Api().EnvironmentDestroy(parked);
        });
        go = true;
        Library().Dispatcher()(ROWLINK_DETACH, nullptr, nullptr);
        parker.join();
        const std::uint32_t idle = Library().IdleConnections();
        ASSERT_LE(idle, 1u);
        const int expected = threadsAtStart < 0 ? -1 : threadsAtStart + static_cast<int>(idle);
        EXPECT_EQ(ThreadsOnceSettledAt(expected), expected)
            << (idle == 1 ? "a session is kept without a closer"
                          : "a closer runs after the detach");
        Library().Dispatcher()(ROWLINK_DETACH, nullptr, nullptr);
        EXPECT_EQ(Library().IdleConnections(), 0u);
        EXPECT_EQ(ThreadsOnceSettledAt(threadsAtStart), threadsAtStart)
            << "a closer runs after the detach";
    }
    Keep("1");
    Query("SELECT 1");
    ASSERT_EQ(Library().IdleConnections(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(Library().IdleConnections(), 0u);
}

class MariadbReuseTest : public ReuseFixture {
  protected:
    void SetUp() override {
        RowlinkTest::SetUp();
        SetUpSource(Source::Mariadb);
    }
};

// MariaDB's driver reconnects a lost session by itself when its data source
// asks for that, and the session it makes has no literal rules pinned. A
// kept session the server closed is replaced by a pinned one all the same.
// A login no connection string can carry (a password with blanks at its
// edges) cannot turn the reconnect off, and its session is not kept.
TEST_F(MariadbReuseTest, SessionClosedByTheServerIsNotReconnectedByTheOdbcDriver) {
    ASSERT_FALSE(server_.edgedUser.empty())
        << "the test server predates its edged user: run scripts/testdb/start-mariadb.sh again";
    const testdb::DatabaseServer server = server_;
    const struct {
        const char* source;
        bool edged;
    } cases[] = {
        {testdb::MARIADB_RECONNECTING_DSN, false},
        {testdb::MARIADB_OPTION_RECONNECTING_DSN, false},
        {testdb::MARIADB_RECONNECTING_DSN, true},
    };
    Keep("60");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.edged ? ", password with blank edges" : ""));
        dataSource_ = c.source;
        server_.user = c.edged ? server.edgedUser : server.user;
        server_.password = c.edged ? server.edgedPassword : server.password;
        // A user may end its own sessions.
        const Objects killer = OpenElsewhere();
        const std::uint32_t idle = Library().IdleConnections();
        const std::string session = SessionNumber();
        const bool kept = Library().IdleConnections() > idle;
        EXPECT_EQ(kept, !c.edged);
        if (kept) {
            ASSERT_EQ(Execute(killer, "KILL " + session), ROWLINK_OK) << Library().LastDiagnostic();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const Values modes = Query("SELECT @@SESSION.sql_mode");
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_NE(modes.front().value_or("").find("NO_BACKSLASH_ESCAPES"), std::string::npos)
            << modes.front().value_or("NULL");
    }
}

std::string SourceName(Source source) {
    static const char* const names[] = {"Sqlite", "Postgres", "Mariadb"};
    return names[static_cast<int>(source)];
}

INSTANTIATE_TEST_SUITE_P(Sources, ReuseTest,
                         ::testing::Values(Source::Sqlite, Source::Postgres, Source::Mariadb),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             return SourceName(info.param);
                         });

// State a command leaves on its session, and a driver query that would
// answer differently on a session that kept it than on a fresh one. The
// table carried_rows holds one row when each case starts; each test program
// has a table of its own under that name (see Named), since the suites run
// side by side on one server.
struct CarriedState {
    Source source;
    const char* name;
    std::vector<std::string> commands;  // one request, on the kept session
    std::string queryBetween;           // then a driver query, when not empty
    std::string elsewhere;              // then a command on another session, when not empty
    std::string probe;                  // the driver query that must answer as on a fresh session
};

void PrintTo(const CarriedState& state, std::ostream* out) {
    *out << SourceName(state.source) << " " << state.name;
}

constexpr char COUNT_ROWS[] = "SELECT COUNT(*) FROM carried_rows";

const CarriedState CARRIED_STATES[] = {
    {Source::Sqlite,
     "TempTableShadowingARealOne",
     {"CREATE TEMP TABLE carried_rows (x INTEGER)"},
     "",
     "",
     COUNT_ROWS},
    {Source::Sqlite,
     "Pragma",
     {"PRAGMA case_sensitive_like = ON"},
     "",
     "",
     "SELECT COUNT(*) FROM carried_rows WHERE 'A' LIKE 'a'"},
    {Source::Sqlite, "OpenTransaction", {"BEGIN", "DELETE FROM carried_rows"}, "", "", COUNT_ROWS},
    {Source::Postgres,
     "TempTableShadowingARealOne",
     {"CREATE TEMP TABLE carried_rows (x INTEGER)"},
     "",
     "",
     COUNT_ROWS},
    {Source::Postgres,
     "Setting",
     {"SET work_mem = '7MB'"},
     "",
     "",
     "SELECT current_setting('work_mem')"},
    {Source::Postgres,
     "SessionCharacteristics",
     {"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE"},
     "",
     "",
     "SELECT current_setting('transaction_isolation')"},
    {Source::Postgres,
     "PreparedStatement",
     {"PREPARE carried_plan AS SELECT 1"},
     "",
     "",
     "SELECT COUNT(*) FROM pg_prepared_statements WHERE name = 'carried_plan'"},
    {Source::Postgres,
     "Listener",
     {"LISTEN carried_channel"},
     "",
     "",
     "SELECT COUNT(*) FROM pg_listening_channels()"},
    {Source::Postgres,
     "AdvisoryLockTakenByASelect",
     {"SELECT pg_advisory_lock(4242)"},
     "",
     "",
     "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 4242"},
    {Source::Postgres,
     "OpenTransaction",
     {"BEGIN", "DELETE FROM carried_rows"},
     "",
     "",
     COUNT_ROWS},
    {Source::Mariadb,
     "TempTableShadowingARealOne",
     {"CREATE TEMPORARY TABLE carried_rows (x INTEGER)"},
     "",
     "",
     COUNT_ROWS},
    {Source::Mariadb,
     "Setting",
     {"SET SESSION sort_buffer_size = 1048576"},
     "",
     "",
     "SELECT @@SESSION.sort_buffer_size"},
    {Source::Mariadb, "UserVariable", {"SET @carried = 5"}, "", "", "SELECT @carried"},
    {Source::Mariadb,
     "NamedLockTakenByASelect",
     {"SELECT GET_LOCK('carried_lock', 0)"},
     "",
     "",
     "SELECT IS_USED_LOCK('carried_lock') IS NOT NULL"},
    {Source::Mariadb,
     "AutocommitOffGivesAStaleSnapshot",
     {"SET autocommit = 0"},
     COUNT_ROWS,
     "INSERT INTO carried_rows VALUES (2)",
     COUNT_ROWS},
    {Source::Mariadb,
     "AutocommitOffHoldsAMetadataLock",
     {"SET autocommit = 0"},
     COUNT_ROWS,
     "ALTER TABLE carried_rows ADD COLUMN y INTEGER",
     COUNT_ROWS},
    {Source::Mariadb, "OpenTransaction", {"BEGIN", "DELETE FROM carried_rows"}, "", "", COUNT_ROWS},
};

class CarriedStateTest : public ReuseFixture, public ::testing::WithParamInterface<CarriedState> {
  protected:
    void SetUp() override {
        RowlinkTest::SetUp();
        SetUpSource(GetParam().source);
        if (IsSkipped() || HasFatalFailure())
            return;
        Command({Named("DROP TABLE IF EXISTS carried_rows"),
                 Named("CREATE TABLE carried_rows (x INTEGER)"),
                 Named("INSERT INTO carried_rows VALUES (1)")});
    }

    void TearDown() override {
        if (!IsSkipped()) {
            HostSetEnvironment(KEEP_SETTING, nullptr);
            Command({Named("DROP TABLE IF EXISTS carried_rows")});
        }
        ReuseFixture::TearDown();
    }

    // text with carried_rows naming this program's table.
    static std::string Named(const std::string& text) {
        static const std::string table = "carried_rows_" + std::to_string(getpid());
        return std::regex_replace(text, std::regex("carried_rows"), table);
    }

    std::vector<std::string> Named(const std::vector<std::string>& texts) {
        std::vector<std::string> named;
        for (const std::string& text : texts)
            named.push_back(Named(text));
        return named;
    }
};

// The request after the state was left answers as a fresh session does,
// and the session it runs on is a new one (the one that carried the state
// was closed).
TEST_P(CarriedStateTest, RequestAfterItAnswersAsOnAFreshSession) {
    const CarriedState& state = GetParam();
    const Objects elsewhere = OpenElsewhere();
    Keep("60");
    const std::string before = SessionNumber();
    ASSERT_EQ(Library().IdleConnections(), 1u);
    Command(Named(state.commands));
    if (!state.queryBetween.empty())
        Query(Named(state.queryBetween));
    if (!state.elsewhere.empty()) {
        EXPECT_EQ(Execute(elsewhere, Named(state.elsewhere)), ROWLINK_OK)
            << state.elsewhere << ": " << Library().LastDiagnostic();
    }
    const Values kept = Query(Named(state.probe));
    const std::string after = SessionNumber();

    Keep("0");
    EXPECT_EQ(kept, Query(Named(state.probe)));
    if (HasServer()) {
        EXPECT_NE(after, before) << "the session that carried the state was kept";
    }
}

INSTANTIATE_TEST_SUITE_P(States, CarriedStateTest, ::testing::ValuesIn(CARRIED_STATES),
                         [](const ::testing::TestParamInfo<CarriedState>& info) {
                             return SourceName(info.param.source) + info.param.name;
                         });

}  // namespace
