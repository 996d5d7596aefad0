// rowlink against a MariaDB server: the session it hands over takes
// backslashes in string literals as plain characters, with the server's
// other sql_mode flags kept, so that a literal with doubled quotes is safe.
#include <set>
#include <sstream>

#include "rowlink_test.h"

namespace {

// The flags of an sql_mode text.
std::set<std::string> Flags(const std::string& mode) {
    std::set<std::string> flags;
    std::istringstream in(mode);
    for (std::string flag; std::getline(in, flag, ',');)
        flags.insert(flag);
    return flags;
}

class MariadbTest : public RowlinkTest {
  protected:
    void SetUp() override {
        RowlinkTest::SetUp();
        REQUIRE_MARIADB();
        server_ = *testdb::OdbcSandbox::Get().mariadb;
    }

    Objects ConnectWithCredentials(const char* dataSource = testdb::MARIADB_DSN) {
        std::uint32_t result = 0;
        Objects objects = Connect(dataSource, result, server_.user, server_.password);
        EXPECT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
        return objects;
    }

    testdb::MariadbServer server_;
};

TEST_F(MariadbTest, SessionTakesBackslashesLiterallyAndKeepsTheServerModes) {
    const Objects objects = ConnectWithCredentials();
    const std::optional<std::string> global = Single(objects, "SELECT @@GLOBAL.sql_mode");
    const std::optional<std::string> session = Single(objects, "SELECT @@SESSION.sql_mode");
    ASSERT_TRUE(global && session);
    std::set<std::string> expected = Flags(*global);
    EXPECT_EQ(expected.count("NO_BACKSLASH_ESCAPES"), 0u) << *global;
    expected.insert("NO_BACKSLASH_ESCAPES");
    EXPECT_EQ(Flags(*session), expected) << *session;
    EXPECT_EQ(Single(objects, "SELECT 'a\\'' OR ''1''=''1'"), "a\\' OR '1'='1");
    EXPECT_EQ(Single(objects, "SELECT 'ends\\'"), "ends\\");
    EXPECT_EQ(Literals(objects), ROWLINK_LITERALS_PLAIN_BACKSLASH);
    // Backticks quote a name whatever the sql_mode makes of double quotes.
    EXPECT_EQ(Quoting(objects), ROWLINK_QUOTING_BACKTICKS);
}

TEST_F(MariadbTest, ModeTheDataSourceSetsAtConnectKeepsItsFlagsAndGainsLiteralBackslashes) {
    const Objects objects = ConnectWithCredentials(testdb::MARIADB_ANSI_QUOTES_DSN);
    const std::optional<std::string> session = Single(objects, "SELECT @@SESSION.sql_mode");
    ASSERT_TRUE(session);
    EXPECT_EQ(Flags(*session), (std::set<std::string>{"ANSI_QUOTES", "NO_BACKSLASH_ESCAPES"}))
        << *session;
    EXPECT_EQ(Single(objects, "SELECT 'ends\\'"), "ends\\");
    EXPECT_EQ(Literals(objects), ROWLINK_LITERALS_PLAIN_BACKSLASH);
    // Backticks quote a name whatever the sql_mode makes of double quotes.
    EXPECT_EQ(Quoting(objects), ROWLINK_QUOTING_BACKTICKS);
}

TEST_F(MariadbTest, ConnectAfterALoginPromptSetsUpTheSessionToo) {
    Login().userId = server_.user;
    Login().password = server_.password;
    std::uint32_t result = 0;
    const Objects objects = Connect(testdb::MARIADB_DSN, result);
    ASSERT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
    EXPECT_EQ(Login().calls, 1);
    const std::optional<std::string> mode = Single(objects, "SELECT @@SESSION.sql_mode");
    ASSERT_TRUE(mode);
    EXPECT_NE(mode->find("NO_BACKSLASH_ESCAPES"), std::string::npos) << *mode;
}

// MariaDB's driver trims the white space around a connection-string value,
// braced or not: a password that begins and ends with some logs in all the
// same.
TEST_F(MariadbTest, PasswordWithWhiteSpaceAtItsEdgesLogsIn) {
    ASSERT_FALSE(server_.edgedUser.empty())
        << "the test server predates its edged user: run scripts/testdb/start-mariadb.sh again";
    std::uint32_t result = 0;
    Connect(testdb::MARIADB_DSN, result, server_.edgedUser, server_.edgedPassword, 1);
    EXPECT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
}

// A session connected without the connection string (a login no connection
// string can carry) follows the data source's own reconnect, which makes a
// session the server closed again without the pin, even before the first
// statement: it is pinned all the same, but says that a backslash may be an
// escape, so that no key holding one is written for it.
TEST_F(MariadbTest, SessionItsDriverMayReconnectUnpinnedStatesNoLiteralRules) {
    ASSERT_FALSE(server_.edgedUser.empty())
        << "the test server predates its edged user: run scripts/testdb/start-mariadb.sh again";
    const struct {
        const char* source;
        bool edged;
        std::uint32_t literals;
    } cases[] = {
        {testdb::MARIADB_DSN, false, ROWLINK_LITERALS_PLAIN_BACKSLASH},
        {testdb::MARIADB_RECONNECTING_DSN, false, ROWLINK_LITERALS_PLAIN_BACKSLASH},
        {testdb::MARIADB_DSN, true, ROWLINK_LITERALS_UNKNOWN},
        {testdb::MARIADB_RECONNECTING_DSN, true, ROWLINK_LITERALS_UNKNOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.edged ? ", password with blank edges" : ""));
        std::uint32_t result = 0;
        const Objects objects =
            Connect(c.source, result, c.edged ? server_.edgedUser : server_.user,
                    c.edged ? server_.edgedPassword : server_.password, 1);
        ASSERT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
        EXPECT_EQ(Literals(objects), c.literals);
        const std::optional<std::string> mode = Single(objects, "SELECT @@SESSION.sql_mode");
        ASSERT_TRUE(mode);
        EXPECT_NE(mode->find("NO_BACKSLASH_ESCAPES"), std::string::npos) << *mode;
    }
}

TEST_F(MariadbTest, RowsReadInBlocksAreTheRowsOneAtATime) {
    ASSERT_EQ(Library().RunStatements(testdb::MARIADB_DSN, server_.user, server_.password,
                                      BlockRowsSchema()),
              "");
    // Through the wide API, MariaDB's rows come one at a time.
    ExpectRowsReadInBlocks(ConnectWithCredentials(), !RowlinkLibrary::TextsGoWide());
}

TEST_F(MariadbTest, LongTextsReadInBlocksAreTheRowsOneAtATime) {
    ExpectLongTextsReadInBlocksAsOneAtATime(ConnectWithCredentials());
}

TEST_F(MariadbTest, TextsOfEveryKindReadInBlocksAreTheRowsOneAtATime) {
    ExpectTextsOfEveryKindReadInBlocksAsOneAtATime(
        ConnectWithCredentials(),
        {"'plain'", "'?'", "'what?'", "_utf8mb4 X'C48062'", "_utf8mb4 X'C581C3B364C5BA'",
         "_utf8mb4 X'E69DB1E4BAAC'", "_utf8mb4 X'F09F90A721'", "_utf8mb4 X'F48FBFBF'",
         "REPEAT('a', 600)", "CONCAT(REPEAT('a', 510), _utf8mb4 X'C3A9')",
         "CONCAT(REPEAT('b', 511), _utf8mb4 X'C480')", "REPEAT(_utf8mb4 X'C480', 300)",
         "REPEAT(_utf8mb4 X'F09F90A7', 300)", "NULL", "''", "CONCAT('line', CHAR(10), 'feed')"},
        "VARCHAR(1000) CHARACTER SET utf8mb4");
}

TEST_F(MariadbTest, ValueTheDataSourceCannotDeliverFailsAndIsNoNull) {
    const Objects objects = ConnectWithCredentials();
    ASSERT_EQ(Execute(objects, "SELECT CAST('838:59:59' AS TIME)"), ROWLINK_OK)
        << Library().LastDiagnostic();
    ASSERT_EQ(Api().StatementSetForm(objects.statement, 1, ROWLINK_FORM_TIME_RECORD), ROWLINK_OK);
    ASSERT_EQ(Api().StatementFirstRow(objects.statement), ROWLINK_OK);
    unsigned char record[511] = {};
    std::int32_t indicator = 0;
    EXPECT_EQ(Api().StatementGetData(objects.statement, 1, sizeof record, record, &indicator),
              ROWLINK_FAILED);
    EXPECT_NE(indicator, ROWLINK_NULL_INDICATOR);
    EXPECT_NE(Library().LastDiagnostic().find("22007"), std::string::npos)
        << Library().LastDiagnostic();
}

}  // namespace
