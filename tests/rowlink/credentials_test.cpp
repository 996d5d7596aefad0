// Credentials as they reach the server: a password holding what a
// connection string gives a meaning to logs in with exactly that password,
// and a user ID or password with a blank at an end is not trimmed into
// another account's; with the driver manager's trace on, the trace never
// shows a password.
#include <fstream>
#include <iterator>
#include <string>

#include "rowlink_test.h"

namespace {

struct Server {
    const char* name;
    const char* dataSource;
    std::optional<testdb::DatabaseServer> (*account)();
};

void PrintTo(const Server& server, std::ostream* out) {
    *out << server.name;
}

const Server kServers[] = {
    {"Postgres", testdb::POSTGRES_DSN, [] { return testdb::OdbcSandbox::Get().postgres; }},
    {"Mariadb", testdb::MARIADB_DSN, [] { return testdb::OdbcSandbox::Get().mariadb; }},
};

class CredentialsTest : public RowlinkTest, public ::testing::WithParamInterface<Server> {
  protected:
    void SetUp() override {
        RowlinkTest::SetUp();
        REQUIRE_SERVER_OF(GetParam().dataSource);
        server_ = *GetParam().account();
        if (server_.hostileRole.empty())
            GTEST_SKIP() << "the start script made no hostile role";
    }

    std::uint32_t ConnectAs(const std::string& userId, const std::string& password) {
        std::uint32_t result = ROWLINK_FAILED;
        Connect(GetParam().dataSource, result, userId, password, 1);
        return result;
    }

    testdb::DatabaseServer server_;
};

TEST_P(CredentialsTest, TextsLogInExactlyAsGiven) {
    const struct {
        const char* what;
        std::string userId;
        std::string password;
        std::uint32_t result;
    } cases[] = {
        {"braces, ';' and '='", server_.hostileRole, testdb::HostilePassword(server_), ROWLINK_OK},
        {"password with a blank more at its end", server_.user, server_.password + " ",
         ROWLINK_FAILED},
        {"password with a tab more at its start", server_.user, "\t" + server_.password,
         ROWLINK_FAILED},
        {"user ID with a tab more at its end", server_.user + "\t", server_.password,
         ROWLINK_FAILED},
        {"user ID with a blank more at its start", " " + server_.user, server_.password,
         ROWLINK_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConnectAs(c.userId, c.password), c.result) << Library().LastDiagnostic();
    }
}

// Run by its own test entry, with the trace on from the process's start.
TEST_P(CredentialsTest, TraceShowsNoPassword) {
    if (testdb::EnvironmentText("SQLGATE_ODBC_TRACE") != "1")
        GTEST_SKIP() << "the driver manager's trace is off (SQLGATE_ODBC_TRACE)";
    ASSERT_EQ(ConnectAs(server_.hostileRole, testdb::HostilePassword(server_)), ROWLINK_OK)
        << Library().LastDiagnostic();
    std::ifstream file(testdb::OdbcSandbox::Get().TraceFile());
    const std::string traced{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(traced.find(GetParam().dataSource), std::string::npos) << "nothing traced";
    EXPECT_EQ(traced.find(server_.password), std::string::npos);
    EXPECT_EQ(traced.find("Debug=1"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Servers, CredentialsTest, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<Server>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
