// SQL injection through lookup keys and names, against real databases: the
// driver module loaded as the host loads it, over the real data-access
// library, against SQLite, PostgreSQL and MariaDB. Text keys that carry
// quotes, backslashes, comments and statement separators must find exactly
// the rows whose key equals the text, hostile names must be refused, and the
// tables must be intact afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/driver_session.h"
#include "nfolio/host.h"
#include "nfolio/host_values.h"
#include "odbc_sandbox.h"
#include "rowlink_library.h"

namespace {

using nfolio::Bytes;
using nfolio::TextListValue;
using nfolio::TextValue;
using Texts = std::vector<std::string>;

constexpr std::uint16_t STATUS_INVALID_PARAMETER = 122;

// Owners and their secrets. Some owners are the attacks themselves, so
// that an attack text finds its own row and nothing else.
struct Account {
    const char* owner;
    const char* secret;
};

const std::vector<Account> ACCOUNTS = {
    {"alice", "s-alice"},
    {"bob", "s-bob"},
    {"O'Brien", "s-obrien"},
    {"' OR '1'='1", "s-or-true"},
    {"\\' OR 1=1 --", "s-backslash-or"},
    {"'; DROP TABLE accounts; --", "s-drop"},
    {"back\\slash", "s-backslash"},
    {"trailing\\", "s-trailing-backslash"},
    {"semi;colon", "s-semicolon"},
    {"dash--dash /* not a comment */", "s-comment"},
};

enum class Server { None, Postgres, Mariadb };

// A data source the suite runs against; a server one is reached with the
// credentials of the account its start script made.
struct Source {
    const char* name;
    Server server;
};

void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

// The text of value as an SQL literal: quotes doubled, nothing else changed
// (every database here takes backslashes literally: SQLite and PostgreSQL
// in standard strings, MariaDB in the sessions the data-access library sets
// up).
std::string Literal(const std::string& value) {
    std::string literal = "'";
    for (char character : value) {
        literal += character;
        if (character == '\'')
            literal += '\'';
    }
    return literal + "'";
}

Texts Sorted(Texts texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

using Outcome = PerformResult;

class InjectionTest : public ::testing::TestWithParam<Source> {
  protected:
    static void SetUpTestSuite() { testdb::OdbcSandbox::Get(); }

    void SetUp() override {
        ASSERT_TRUE(RowlinkLibrary::Get().Ready()) << RowlinkLibrary::Get().Error();
        switch (GetParam().server) {
            case Server::None:
                dataSource_ = testdb::SQLITE_DSN;
                break;
            case Server::Postgres:
                REQUIRE_POSTGRES();
                UseServer(testdb::POSTGRES_DSN, *testdb::OdbcSandbox::Get().postgres);
                break;
            case Server::Mariadb:
                REQUIRE_MARIADB();
                UseServer(testdb::MARIADB_DSN, *testdb::OdbcSandbox::Get().mariadb);
                break;
        }
        // Test processes may run side by side against one server.
        const std::string suffix = "_" + std::to_string(getpid());
        accounts_ = "accounts" + suffix;
        canary_ = "canary" + suffix;
        std::vector<std::string> schema = {
            "DROP TABLE IF EXISTS " + accounts_, "DROP TABLE IF EXISTS " + canary_,
            "CREATE TABLE " + accounts_ + " (owner VARCHAR(80), secret VARCHAR(40))",
            "CREATE TABLE " + canary_ + " (alive INTEGER)",
            "INSERT INTO " + canary_ + " VALUES (1)"};
        for (const Account& account : ACCOUNTS)
            schema.push_back("INSERT INTO " + accounts_ + " VALUES (" + Literal(account.owner) +
                             ", " + Literal(account.secret) + ")");
        ASSERT_EQ(RowlinkLibrary::Get().RunStatements(dataSource_, user_, password_, schema), "");
        StartDriver();
    }

    void TearDown() override {
        if (driver_) {
            EXPECT_EQ(driver_->Close(), 0);
            driver_.reset();
        }
        if (!accounts_.empty())
            RowlinkLibrary::Get().RunStatements(
                dataSource_, user_, password_,
                {"DROP TABLE IF EXISTS " + accounts_, "DROP TABLE IF EXISTS " + canary_});
    }

    void UseServer(const char* dataSource, const testdb::DatabaseServer& server) {
        dataSource_ = dataSource;
        user_ = server.user;
        password_ = server.password;
    }

    void StartDriver() {
        driver_.emplace(SQLGATE_DRIVER);
        ASSERT_TRUE(driver_->ready()) << driver_->error();
        handlesAtRest_ = NfolioLiveHandles();
    }

    Outcome Perform(std::uint32_t function, std::vector<Bytes> rest) {
        std::vector<Bytes> params = {TextValue(dataSource_), TextValue(user_),
                                     TextValue(password_)};
        params.insert(params.end(), rest.begin(), rest.end());
        Outcome outcome = driver_->Perform(function, params);
        EXPECT_EQ(NfolioLiveHandles(), handlesAtRest_);
        EXPECT_EQ(RowlinkLibrary::Get().OpenConnections(), 0u);
        return outcome;
    }

    // The secrets of the rows a lookup of owner by keys finds.
    Outcome SecretsOf(const Bytes& keys) {
        return Perform(FUNCTION_LOOKUP,
                       {TextValue(accounts_), TextValue("secret"), TextValue("owner"), keys});
    }

    // Every account still there, and the canary table too.
    void ExpectIntact() {
        const Outcome owners = Perform(FUNCTION_COLUMN, {TextValue(accounts_), TextValue("owner")});
        ASSERT_EQ(owners.status, 0);
        ASSERT_TRUE(owners.list);
        Texts expected;
        for (const Account& account : ACCOUNTS)
            expected.push_back(account.owner);
        EXPECT_EQ(Sorted(owners.list->texts), Sorted(expected));
        const Outcome canary = Perform(FUNCTION_COLUMN, {TextValue(canary_), TextValue("alive")});
        ASSERT_EQ(canary.status, 0);
        ASSERT_TRUE(canary.list);
        EXPECT_EQ(canary.list->numbers, std::vector<double>{1});
    }

    std::string dataSource_;
    std::string user_;
    std::string password_;
    std::string accounts_;
    std::string canary_;
    std::optional<DriverSession> driver_;
    std::uint32_t handlesAtRest_ = 0;
};

TEST_P(InjectionTest, HostileTextKeysFindExactlyTheirOwnRows) {
    const struct {
        Texts keys;
        Texts secrets;
    } cases[] = {
        {{"' OR '1'='1"}, {"s-or-true"}},
        {{"\\' OR 1=1 --"}, {"s-backslash-or"}},
        {{"'; DROP TABLE accounts; --"}, {"s-drop"}},
        {{"O'Brien"}, {"s-obrien"}},
        {{"back\\slash"}, {"s-backslash"}},
        {{"trailing\\"}, {"s-trailing-backslash"}},
        {{"semi;colon"}, {"s-semicolon"}},
        {{"dash--dash /* not a comment */"}, {"s-comment"}},
        // Attacks that match no owner find nothing.
        {{"x' OR 'a'='a"}, {}},
        {{"\\'; DELETE FROM " + accounts_ + "; --"}, {}},
        {{"'; DROP TABLE " + canary_ + "; --"}, {}},
        {{"nobody' UNION SELECT secret FROM accounts --"}, {}},
        {{"alice'--"}, {}},
        {{"x' OR 1=1 #"}, {}},
        // In a list, every key stands for itself alone.
        {{"bob", "' OR ''='", "\\' OR 1=1 --"}, {"s-backslash-or", "s-bob"}},
        {{"trailing\\", "' OR 1=1 --"}, {"s-trailing-backslash"}},
    };
    for (const auto& lookup : cases) {
        SCOPED_TRACE(lookup.keys.front());
        const Outcome outcome = SecretsOf(lookup.keys.size() == 1 ? TextValue(lookup.keys.front())
                                                                  : TextListValue(lookup.keys));
        ASSERT_EQ(outcome.status, 0);
        ASSERT_TRUE(outcome.list);
        EXPECT_EQ(Sorted(outcome.list->texts), lookup.secrets);
    }
    ExpectIntact();
}

TEST_P(InjectionTest, HostileNamesAreRefusedBeforeReachingTheDatabase) {
    const std::string drop = "; DROP TABLE " + canary_;
    const struct {
        const char* role;
        std::vector<Bytes> params;
    } cases[] = {
        {"table",
         {TextValue(accounts_ + drop), TextValue("secret"), TextValue("owner"),
          TextValue("alice")}},
        {"column",
         {TextValue(accounts_), TextValue("secret FROM " + accounts_ + " --"), TextValue("owner"),
          TextValue("alice")}},
        {"key column",
         {TextValue(accounts_), TextValue("secret"), TextValue("owner = owner OR 1=1 OR owner"),
          TextValue("alice")}},
        {"quoted table",
         {TextValue("\"" + accounts_ + "\"" + drop), TextValue("secret"), TextValue("owner"),
          TextValue("alice")}},
    };
    for (const auto& lookup : cases) {
        SCOPED_TRACE(lookup.role);
        const Outcome outcome = Perform(FUNCTION_LOOKUP, lookup.params);
        EXPECT_EQ(outcome.status, STATUS_INVALID_PARAMETER + DRIVER_STATUS_BASE);
        EXPECT_FALSE(outcome.block);
    }
    ExpectIntact();
}

INSTANTIATE_TEST_SUITE_P(Sources, InjectionTest,
                         ::testing::Values(Source{"Sqlite", Server::None},
                                           Source{"Postgres", Server::Postgres},
                                           Source{"Mariadb", Server::Mariadb}),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
