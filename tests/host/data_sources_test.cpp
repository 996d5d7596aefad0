// The command against the PostgreSQL and MariaDB test servers, as a user
// with data sources of their own meets them: under a failure, each server's
// own reason in its own words, a reason of several lines indented under the
// first.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. The interrupt test hands it to posix_spawn so that
// its child inherits the password variable set just before.
extern char** environ;
#endif

#include "command_runner.h"
#include "odbc_sandbox.h"

namespace {

// The command line carries the name of this variable as env:NAME, so the password itself does not
// appear among the arguments.
constexpr char kPasswordVariable[] = "SQLGATE_COMMAND_TEST_PASSWORD";
// Compared as a whole line, so the wording must match the command's first error line exactly,
// without a line end.
const std::string kCannotPrepare =
    "sqlgate: 155 Could not prepare SQL statement - possible invalid column, table name or "
    "wherevalue";
const std::string kCannotConnect =
    "sqlgate: 124 @Db connection to the external database failed - possible invalid data source "
    "name, id, password or insufficient permissions";

// Runs the command against dsn as user, with password passed the way a user
// passes one from a script.
Outcome RunAs(const char* dsn, const std::string& user, const std::string& password,
              std::vector<std::string> args) {
    // The variable stays set in the test process after the call. Overwriting it on each run keeps
    // a wrong password given to one run from reaching the next.
    setenv(kPasswordVariable, password.c_str(), 1);
    // The data source goes right after the function's name: {"column", "no_such_table", "id"}
    // becomes column, dsn, no_such_table, id. args must therefore hold at least the function's
    // name.
    args.insert(args.begin() + 1, dsn);
    const std::vector<std::string> options{"--user",     user,
                                           "--password", std::string("env:") + kPasswordVariable,
                                           "--silent",   "--no-interactive"};
    // These go last, behind any options the caller put in args, such as --login-timeout 1.
    args.insert(args.end(), options.begin(), options.end());
    return RunSqlgate(args);
}

// Two failures at different stages: an unknown table gets as far as preparing the statement, while
// a wrong password ends at the connection. The whole error output is compared, so an added or
// missing line fails the test too.
TEST(DataSourceFailureTest, PostgresSaysWhyInItsOwnWords) {
    REQUIRE_POSTGRES();
    const auto& server = *testdb::OdbcSandbox::Get().postgres;
    const auto unknown = RunAs(testdb::POSTGRES_DSN, server.user, server.password,
                               {"column", "no_such_table", "id"});
    EXPECT_EQ(unknown.exit, 1);
    // The server's reason has two lines here: the first follows "data source:" after two blanks,
    // and the second is indented by four.
    EXPECT_EQ(Lines(unknown.err),
              (std::vector<std::string>{
                  kCannotPrepare,
                  "  data source: [42P01] ERROR: relation \"no_such_table\" does not exist;",
                  "    Error while executing the query"}));
    // The wrong password starts with the right one, so the search for server.password below would
    // find either of them in the output.
    const auto refused = RunAs(testdb::POSTGRES_DSN, server.user, server.password + "-wrong",
                               {"command", "SELECT 1"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_EQ(Lines(refused.err),
              (std::vector<std::string>{
                  kCannotConnect,
                  "  data source: [08001] connection to server at \"" + server.host + "\", port " +
                      server.port + " failed: FATAL:  password authentication failed for user \"" +
                      server.user + "\""}));
    EXPECT_EQ(refused.err.find(server.password), std::string::npos) << "the password was shown";
}

// What a user does about a failure the PostgreSQL server's own words do not
// settle: a login that may not be asked for, and keys of another kind than
// their column.
TEST(DataSourceFailureTest, PostgresFailuresCarryTheCommandsHint) {
    REQUIRE_POSTGRES();
    const auto& server = *testdb::OdbcSandbox::Get().postgres;
    const std::string dsn = testdb::POSTGRES_DSN;
    // Joined with a cause and remedy into one sentence: this part ends with the opening
    // parenthesis and remedy starts with the closing one, so a case supplies just the words in
    // between.
    const std::string noLogin = dsn + " needs a user ID and password, and none may be asked for (";
    const std::string remedy = "): give --user NAME and --password prompt, file:PATH or env:NAME";
    const std::string otherKinds =
        "if it holds another kind, give --keys number or --keys time (or type each key, as n:5, "
        "t:2024-01-02 or s:text)";
    // Unlike the arguments given to RunAs, args here already name the data source and carry their
    // own prompting options, because the hint's wording depends on which of those options was
    // given.
    const struct {
        std::vector<std::string> args;
        bool login;  // the run gives the server's user ID and password
        std::string first;
        std::string hint;
    } cases[] = {
        {{"command", dsn, "SELECT 1", "--no-interactive"},
         false,
         "sqlgate: 153 Must supply ID and password in script",
         noLogin + "standard input is no terminal, or --no-interactive was given" + remedy},
        {{"command", dsn, "SELECT 1", "--silent"},
         false,
         kCannotConnect,
         noLogin + "--silent was given" + remedy},
        {{"lookup", dsn, "pg_catalog.pg_class", "relname", "oid", "abc"},
         true,
         "sqlgate: 156 Could not execute @db function",
         "the keys are text keys, and the data source could not compare them with the key column "
         "oid: " +
             otherKinds},
    };
    setenv(kPasswordVariable, server.password.c_str(), 1);
    for (const auto& c : cases) {
        // A copy, since the case is const and the login is added for this run alone.
        auto args = c.args;
        if (c.login) {
            const std::vector<std::string> login{"--user", server.user, "--password",
                                                 std::string("env:") + kPasswordVariable};
            args.insert(args.end(), login.begin(), login.end());
        }
        const auto outcome = RunSqlgate(args);
        EXPECT_EQ(outcome.exit, 1);
        const auto lines = Lines(outcome.err);
        // With a single line, front and back would be the same line, and with none they could not
        // be read at all.
        ASSERT_GE(lines.size(), 2u) << outcome.err;
        // The first and last lines are compared and those between are left open, so the server's
        // own words may stand there without being fixed by this test.
        EXPECT_EQ(lines.front(), c.first);
        EXPECT_EQ(lines.back(), "  hint: " + c.hint);
    }
}

// Standard input is empty, not a terminal or a console: the command never
// waits for a login there, and a refused password reads as it does when
// prompting is turned off.
TEST(DataSourceFailureTest, WithoutAConsoleALoginEndsAtOnceWithItsStatus) {
    REQUIRE_POSTGRES();
    const auto& server = *testdb::OdbcSandbox::Get().postgres;
    setenv(kPasswordVariable, (server.password + "-wrong").c_str(), 1);
    // Neither --silent nor --no-interactive is passed, which is why this does not go through
    // RunAs: the empty standard input alone has to keep the command from prompting.
    const auto refused =
        RunSqlgate({"command", testdb::POSTGRES_DSN, "SELECT 1", "--user", server.user,
                    "--password", std::string("env:") + kPasswordVariable});
    EXPECT_EQ(refused.exit, 1);
    ASSERT_FALSE(Lines(refused.err).empty()) << refused.err;
    EXPECT_EQ(Lines(refused.err)[0], kCannotConnect);
    // With no user ID or password given, the status is the one that --no-interactive leads to,
    // 153, and not the 124 of a refused login.
    const auto missing = RunSqlgate({"command", testdb::POSTGRES_DSN, "SELECT 1"});
    EXPECT_EQ(missing.exit, 1);
    ASSERT_FALSE(Lines(missing.err).empty()) << missing.err;
    EXPECT_EQ(Lines(missing.err)[0], "sqlgate: 153 Must supply ID and password in script");
}

TEST(DataSourceFailureTest, MariadbSaysWhyInItsOwnWords) {
    REQUIRE_MARIADB();
    const auto& server = *testdb::OdbcSandbox::Get().mariadb;
    const auto unknown =
        RunAs(testdb::MARIADB_DSN, server.user, server.password, {"column", "no_such_table", "id"});
    EXPECT_EQ(unknown.exit, 1);
    // MariaDB puts the database before the table's name, so the expected text is built from the
    // sandbox's database; its reason fits on one line.
    EXPECT_EQ(Lines(unknown.err),
              (std::vector<std::string>{kCannotPrepare, "  data source: [42S02] Table '" +
                                                            server.database +
                                                            ".no_such_table' doesn't exist"}));
}

#ifndef _WIN32
// A data source may hold its user ID and password: a request that gives
// none connects with them, on PostgreSQL (Username, Password) and on
// MariaDB (User, Password).
TEST(DataSourceLoginTest, CredentialsInTheDataSourceServeARequestThatGivesNone) {
    REQUIRE_POSTGRES();
    REQUIRE_MARIADB();
    const auto& sandbox = testdb::OdbcSandbox::Get();
    const auto& pg = *sandbox.postgres;
    const auto& maria = *sandbox.mariadb;
    const std::string sources = sandbox.folder + "/odbc-with-logins.ini";
    {
        // The enclosing block closes the stream, which flushes the file before the command reads
        // it.
        std::ofstream file(sources);
        // The two drivers name the same settings differently: Servername and Username for
        // PostgreSQL, Server and User for MariaDB.
        file << "[pg_login]\nDriver = PostgreSQL\nServername = " << pg.host
             << "\nPort = " << pg.port << "\nDatabase = " << pg.database
             << "\nUsername = " << pg.user << "\nPassword = " << pg.password << "\n\n"
             << "[maria_login]\nDriver = MariaDB\nServer = " << maria.host
             << "\nPort = " << maria.port << "\nDatabase = " << maria.database
             << "\nUser = " << maria.user << "\nPassword = " << maria.password << "\n";
    }
    // Copied into a string because the setenv below may invalidate the pointer getenv returns.
    // ODBCINI must already be set, as a string cannot be built from a null pointer.
    const std::string previous = std::getenv("ODBCINI");
    setenv("ODBCINI", sources.c_str(), 1);
    for (const char* dsn : {"pg_login", "maria_login"}) {
        const auto outcome = RunSqlgate({"command", dsn, "SELECT 7", "--no-interactive"});
        // These checks do not end the test when they fail, so the line that restores ODBCINI is
        // still reached for the tests that follow.
        EXPECT_EQ(outcome.exit, 0) << dsn << ": " << outcome.err;
        EXPECT_EQ(outcome.out, "7\n") << dsn;
    }
    setenv("ODBCINI", previous.c_str(), 1);
}

// The statements of the test's role that the PostgreSQL server is running,
// other than the one that asks.
int ActiveSleeps(const testdb::PostgresServer& server) {
    // The asking statement contains the text pg_sleep(20) itself and is active while it runs,
    // hence the exclusion of its own backend. The state matters as well: an idle session still
    // lists its last query.
    const auto outcome =
        RunAs(testdb::POSTGRES_DSN, server.user, server.password,
              {"command",
               "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE "
               "'%pg_sleep(20)%' AND pid <> pg_backend_pid()"});
    // A failed query gives -1, which satisfies neither the check for 1 nor the check for 0, so it
    // cannot pass for "nothing is running". stoi stops at the line end after the number.
    return outcome.exit == 0 ? std::stoi(outcome.out) : -1;
}

TEST(DataSourceInterruptTest, CtrlCCancelsTheRunningPostgresStatementAtTheServer) {
    REQUIRE_POSTGRES();
    const auto& server = *testdb::OdbcSandbox::Get().postgres;
    setenv(kPasswordVariable, server.password.c_str(), 1);
    // argv points into these strings, so they must stay alive and unchanged until the child has
    // been spawned.
    std::vector<std::string> words{SQLGATE_COMMAND,
                                   "command",
                                   testdb::POSTGRES_DSN,
                                   "SELECT pg_sleep(20)",
                                   "--user",
                                   server.user,
                                   "--password",
                                   std::string("env:") + kPasswordVariable,
                                   "--no-interactive",
                                   "-q"};
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns the error number instead of setting errno. Spawning directly gives the
    // test the child's process ID while the command is still running, which the signal needs.
    ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    using namespace std::chrono_literals;
    // Ten seconds is well short of the 20 the statement sleeps, so it should still be running when
    // the wait ends.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The signal must not be sent before the server has started the statement, or there would be
    // nothing to cancel. A failed query, -1, is simply tried again.
    while (ActiveSleeps(server) != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(ActiveSleeps(server), 1) << "the statement never ran";
    kill(child, SIGINT);
    const auto interrupted = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(child, &status, 0);
    // Even after the longest wait, about 10 of the 20 seconds of sleep remain, so a command that
    // merely waited for the statement would miss this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, 2s);
    // Asked after the child has gone: a client that exits without cancelling could leave its
    // statement running at the server.
    EXPECT_EQ(ActiveSleeps(server), 0) << "the statement still runs at the server";
    // WEXITSTATUS has a meaning only for a child that exited by itself.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal, not by the cancel";
    // 130 is 128 + 2, the shell's convention for a program ended by SIGINT, here returned by the
    // command as its own exit status.
    EXPECT_EQ(WEXITSTATUS(status), 130);
}
#endif

// A host setting one request of a batch sets holds for that request only.
TEST(DataSourceBatchTest, ARequestsSettingDoesNotHoldForTheNextRequest) {
    REQUIRE_POSTGRES();
    const auto& server = *testdb::OdbcSandbox::Get().postgres;
    setenv(kPasswordVariable, server.password.c_str(), 1);
    // The start of a JSON object, left open so that each request adds its own members and the
    // closing brace. The values go in unescaped, so they must hold no quotes or backslashes.
    const std::string request = std::string(R"({"command": "command", "source": ")") +
                                testdb::POSTGRES_DSN + R"(", "user": ")" + server.user +
                                R"(", "password": "env:)" + kPasswordVariable + "\", ";
    // If the first request's limit of 1 second carried over, the second request's sleep of 2
    // seconds would be cancelled. The raw strings use the delimiter j because pg_sleep(2)"
    // contains the )" that would end a plain one.
    const auto batch =
        RunSqlgate({"batch"}, request + R"j("statement": "SELECT 1", "query-timeout": 1})j" + "\n" +
                                  request + R"j("statement": "SELECT pg_sleep(2)"})j" + "\n");
    const auto answers = Lines(batch.out);
    // One answer line per request is expected, and the count must hold before answers[1] is read.
    ASSERT_EQ(answers.size(), 2u) << batch.out;
    EXPECT_EQ(batch.exit, 0) << batch.out;
    EXPECT_NE(answers[1].find(R"("status":0)"), std::string::npos) << answers[1];
}

TEST(DataSourceFailureTest, TimeoutOptionsEndTheWaitWithTheServersReason) {
    REQUIRE_POSTGRES();
    const auto& server = *testdb::OdbcSandbox::Get().postgres;
    // The login limit of 1 second has to end this attempt, and the reason must name the timeout;
    // that part of the line alone is matched.
    const auto hung = RunAs(testdb::POSTGRES_SILENT_DSN, server.user, server.password,
                            {"command", "SELECT 1", "--login-timeout", "1"});
    EXPECT_EQ(hung.exit, 1);
    const std::vector<std::string> hungLines = Lines(hung.err);
    ASSERT_EQ(hungLines.size(), 2u) << hung.err;
    EXPECT_EQ(hungLines[0], kCannotConnect);
    EXPECT_NE(hungLines[1].find("timeout expired"), std::string::npos) << hung.err;

    // The statement would sleep 10 seconds against a limit of 1. The server cancels it with
    // SQLSTATE 57014, so the failure is one of execution, 156, and not of preparing, 155.
    const auto slow = RunAs(testdb::POSTGRES_DSN, server.user, server.password,
                            {"command", "SELECT pg_sleep(10)", "--query-timeout", "1"});
    EXPECT_EQ(slow.exit, 1);
    EXPECT_EQ(Lines(slow.err),
              (std::vector<std::string>{
                  "sqlgate: 156 Could not execute @db function",
                  "  data source: [57014] ERROR: canceling statement due to statement timeout;",
                  "    Error while executing the query"}));
}

}  // namespace
