// rowlink against a PostgreSQL server whose role needs a password: the
// login request to the driver's DALCallBack and the one retry, the silent
// flag, diagnostics without passwords or masks, and the server's column
// types.
#include "rowlink_test.h"

namespace {

// Logs in to the sandbox's PostgreSQL server with the credentials kept in server_. What the login
// callback answers comes from the script in Login(), so a test that expects a question fills that
// in before it connects.
class PostgresTest : public RowlinkTest {
  protected:
    void SetUp() override {
        RowlinkTest::SetUp();
        REQUIRE_POSTGRES();
        server_ = *testdb::OdbcSandbox::Get().postgres;
    }

    // Expects rather than asserts, since GoogleTest's ASSERT macros can only return from a void
    // function: after a refused login the objects still go back and the caller goes on with them.
    Objects ConnectWithCredentials() {
        std::uint32_t result = 0;
        Objects objects = Connect(testdb::POSTGRES_DSN, result, server_.user, server_.password);
        EXPECT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
        return objects;
    }

    testdb::PostgresServer server_;
};

TEST_F(PostgresTest, EverySessionReadsBackslashesLiterallyWhateverItStartedWith) {
    // Sessions of these data sources start with standard_conforming_strings
    // off: by the database's default, the role's, or the data source's own
    // connect-time settings; the impostor ones also with a schema first in
    // their search path whose functions answer "on" for every setting.
    const struct {
        const char* dataSource;
        std::string user;
    } cases[] = {
        {testdb::POSTGRES_DSN, server_.user},
        {testdb::POSTGRES_DATABASE_ESCAPES_DSN, server_.user},
        {testdb::POSTGRES_ROLE_ESCAPES_DSN, server_.escapesRole},
        {testdb::POSTGRES_SESSION_ESCAPES_DSN, server_.user},
        {testdb::POSTGRES_IMPOSTOR_DSN, server_.impostorRole},
        {testdb::POSTGRES_IMPOSTOR_SETTINGS_DSN, server_.user},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataSource);
        std::uint32_t result = 0;
        const Objects objects = Connect(c.dataSource, result, c.user, server_.password, 1);
        ASSERT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
        // SHOW is a command and not a function, so the impostor schemas cannot answer in its
        // place.
        EXPECT_EQ(Single(objects, "SHOW standard_conforming_strings"), "on");
        // The server gets 'a\'' OR ''1''=''1'. With the backslash literal, each doubled quote is
        // one quote and the whole is a single string, a\' OR '1'='1. With escapes on, \' would be
        // the quote and the next one would close the string after a', leaving the rest to be read
        // as SQL.
        EXPECT_EQ(Single(objects, "SELECT 'a\\'' OR ''1''=''1'"), "a\\' OR '1'='1");
        EXPECT_EQ(Literals(objects), ROWLINK_LITERALS_PLAIN_BACKSLASH);
        EXPECT_EQ(Quoting(objects), ROWLINK_QUOTING_DOUBLE_QUOTES);
        Api().ConnectionDestroy(objects.connection);
    }
}

TEST_F(PostgresTest, CredentialsInTheRequestConnectWithoutAsking) {
    ConnectWithCredentials();
    EXPECT_EQ(Login().calls, 0);
    EXPECT_EQ(Library().OpenConnections(), 1u);
}

// The password goes into the connection string braced, each '}' in it
// doubled; through the wide API the driver reads its characters, and a
// double-byte character whose trail byte is '}' (code page 932 writes U+00B1
// as 0x81 0x7D) is no brace there. The password logs in, and what follows
// such a character stays password: it never becomes the connection
// string's own attributes.
TEST_F(PostgresTest, PasswordWhoseCharacterEndsInABraceByteStaysOnePassword) {
    ASSERT_FALSE(server_.braceUser.empty())
        << "the test server predates its brace role: run scripts/testdb/start-postgres.sh again";
    const std::string password = RowlinkLibrary::PlatformText(testdb::POSTGRES_BRACE_PASSWORD);
    std::uint32_t result = 0;
    Connect(testdb::POSTGRES_DSN, result, server_.braceUser, password, 1);
    EXPECT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
    // The right password with attributes appended. Were the string cut at the brace byte, the
    // login would succeed and ConnSettings would run, with X= taking in the closing brace. Read
    // whole, it is a wrong password and the login is refused.
    Connect(testdb::POSTGRES_DSN, result, server_.braceUser,
            password + ";ConnSettings=SET application_name = 'injected';X=", 1);
    EXPECT_NE(result, ROWLINK_OK) << "the rest of the password was read as attributes";
}

TEST_F(PostgresTest, MissingCredentialsAskTheDriverAndRetryWithItsReply) {
    // The reply is set first because the callback is asked during Connect. No user or password is
    // passed there, so the login can only come from this reply.
    Login().userId = server_.user;
    Login().password = server_.password;
    std::uint32_t result = 0;
    Connect(testdb::POSTGRES_DSN, result);
    EXPECT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
    EXPECT_EQ(Login().calls, 1);
    EXPECT_EQ(Login().lastMessage, ROWLINK_LOGIN_REQUEST);
    EXPECT_EQ(Library().OpenConnections(), 1u);
}

TEST_F(PostgresTest, LoginOutcomes) {
    // The silent case has the right password in its reply, so its failure shows that the reply was
    // not used. The wrong reply counts one call: a second refusal does not ask again.
    const struct {
        const char* name;
        std::uint32_t silent;
        std::uint32_t answer;
        std::string replyPassword;
        std::uint32_t result;
        int calls;
    } cases[] = {
        {"cancelled at the prompt", 0, ROWLINK_CANCELLED, "", ROWLINK_CANCELLED, 1},
        {"silent never asks", 1, ROWLINK_OK, server_.password, ROWLINK_FAILED, 0},
        {"a wrong reply is tried once", 0, ROWLINK_OK, "wrong-reply-secret", ROWLINK_FAILED, 1},
        {"an unhandled answer fails", 0, ROWLINK_UNHANDLED, "", ROWLINK_FAILED, 1},
    };
    for (const auto& c : cases) {
        // A new script for each case also starts the count of calls at zero, which the expected
        // counts rely on.
        Login() = LoginScript{c.answer, server_.user, c.replyPassword};
        std::uint32_t result = 0;
        Connect(testdb::POSTGRES_DSN, result, "", "", c.silent);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(Login().calls, c.calls) << c.name;
        EXPECT_EQ(Library().OpenConnections(), 0u) << c.name;
        EXPECT_EQ(Library().LastDiagnostic().find("wrong-reply-secret"), std::string::npos);
    }
}

TEST_F(PostgresTest, RejectedPasswordCountsAsLackOfAuthorization) {
    Login().userId = server_.user;
    Login().password = server_.password;
    std::uint32_t result = 0;
    Connect(testdb::POSTGRES_DSN, result, server_.user, "not-the-password-42", 1);
    EXPECT_EQ(result, ROWLINK_FAILED);
    const std::string diagnostic = Library().LastDiagnostic();
    // SQLSTATE 08001 is the general state for a connection that could not be made, not 28000 for a
    // refused login, yet the question and retry below have to follow from it.
    EXPECT_NE(diagnostic.find("08001"), std::string::npos) << diagnostic;
    EXPECT_EQ(diagnostic.find("not-the-password-42"), std::string::npos) << diagnostic;
    // The same wrong password, now allowed to ask: the refusal leads to one question, and the
    // scripted reply gets in. The count below covers both connects, so it also shows that the
    // silent one did not ask.
    Connect(testdb::POSTGRES_DSN, result, server_.user, "not-the-password-42", 0);
    EXPECT_EQ(result, ROWLINK_OK) << Library().LastDiagnostic();
    EXPECT_EQ(Login().calls, 1);
}

// The server names the user it refused; a password equal to that name must
// not show as a mask over it, which would tell what the password is.
TEST_F(PostgresTest, RefusedLoginWithTheUserIdAsPasswordShowsNoMask) {
    // The user id has to be a wrong password here, or the login would succeed and leave no refusal
    // to look at.
    ASSERT_NE(server_.password, server_.user);
    std::uint32_t result = 0;
    Connect(testdb::POSTGRES_DSN, result, server_.user, server_.user, 1);
    EXPECT_EQ(result, ROWLINK_FAILED);
    const std::string diagnostic = Library().LastDiagnostic();
    // PostgreSQL quotes the user name in its refusal. For a user alice the diagnostic must hold
    // "alice" with its quotes and no run of five asterisks.
    EXPECT_NE(diagnostic.find("\"" + server_.user + "\""), std::string::npos) << diagnostic;
    EXPECT_EQ(diagnostic.find(std::string(server_.user.size(), '*')), std::string::npos)
        << diagnostic;
}

TEST_F(PostgresTest, BadTableIsRefusedWhenTheTextIsSet) {
    const Objects objects = ConnectWithCredentials();
    const std::string text = "SELECT n FROM no_such_table";
    EXPECT_EQ(
        Api().QuerySetText(objects.query, text.c_str(), static_cast<std::uint16_t>(text.size())),
        ROWLINK_FAILED);
    EXPECT_NE(Library().LastDiagnostic().find("no_such_table"), std::string::npos)
        << Library().LastDiagnostic();
}

// Setting the text runs it; a failure of the run that is not the text's
// fault is the execution's, reported when the statement executes.
TEST_F(PostgresTest, FailureOfTheRunItselfIsTheStatementsToReport) {
    const Objects objects = ConnectWithCredentials();
    // COUNT(*) over no rows is 0, so every name resolves and only the division fails. The subquery
    // puts that off to execution; PostgreSQL would already evaluate a plain 1 / 0 while planning.
    const std::string text = "SELECT 1 / (SELECT COUNT(*) FROM pg_class WHERE false)";
    ASSERT_EQ(
        Api().QuerySetText(objects.query, text.c_str(), static_cast<std::uint16_t>(text.size())),
        ROWLINK_OK)
        << Library().LastDiagnostic();
    EXPECT_EQ(Api().StatementExecute(objects.statement, nullptr), ROWLINK_FAILED);
    EXPECT_NE(Library().LastDiagnostic().find("22012"), std::string::npos)
        << Library().LastDiagnostic();
}

TEST_F(PostgresTest, ServerTypesMapToTheirGroupsAndTexts) {
    const Objects objects = ConnectWithCredentials();
    ASSERT_EQ(Execute(objects, "DROP TABLE IF EXISTS rowlink_kinds"), ROWLINK_OK)
        << Library().LastDiagnostic();
    ASSERT_EQ(Execute(objects,
                      "CREATE TABLE rowlink_kinds (t text, d numeric(10,2), i integer, "
                      "s smallint, b boolean, r real, f double precision, g bigint, dt date, "
                      "ts timestamp, tm time, bin bytea)"),
              ROWLINK_OK)
        << Library().LastDiagnostic();
    ASSERT_EQ(Execute(objects,
                      "INSERT INTO rowlink_kinds VALUES ('Björn Åström', 5200.25, 42, 7, true, "
                      "0.1, 0.3333333333333333, 123456789012, '2019-03-01', "
                      "'2026-12-21 08:15:09', '08:30:05', '\\x00ff')"),
              ROWLINK_OK)
        << Library().LastDiagnostic();
    // A boolean comes back as the small integer 1. The real must read 0.1: widened to double
    // precision and printed in full it would show as 0.10000000149011612.
    const struct {
        const char* column;
        std::uint32_t typeCode;
        const char* text;
    } cases[] = {
        {"t", ROWLINK_TYPE_TEXT, "Björn Åström"},
        {"d", ROWLINK_TYPE_DECIMAL, "5200.25"},
        {"i", ROWLINK_TYPE_INTEGER, "42"},
        {"s", ROWLINK_TYPE_SMALL_INTEGER, "7"},
        {"b", ROWLINK_TYPE_SMALL_INTEGER, "1"},
        {"r", ROWLINK_TYPE_FLOAT, "0.1"},
        {"f", ROWLINK_TYPE_FLOAT, "0.3333333333333333"},
        {"g", ROWLINK_TYPE_BIG_INTEGER, "123456789012"},
        {"dt", ROWLINK_TYPE_DATE, "2019-03-01"},
        {"ts", ROWLINK_TYPE_TIMESTAMP, "2026-12-21 08:15:09"},
        {"tm", ROWLINK_TYPE_TIME, "08:30:05"},
    };
    for (const auto& c : cases) {
        // One column per SELECT keeps the tested one in position 1. A failed SELECT ends the test,
        // so the checks below do not look at an earlier result.
        ASSERT_EQ(Execute(objects, std::string("SELECT ") + c.column + " FROM rowlink_kinds"),
                  ROWLINK_OK);
        EXPECT_EQ(TypeCode(objects.statement, 1), c.typeCode) << c.column;
        EXPECT_EQ(TextColumn(objects), (std::vector<std::optional<std::string>>{c.text}))
            << c.column;
    }
    ASSERT_EQ(Execute(objects, "SELECT bin FROM rowlink_kinds"), ROWLINK_OK);
    EXPECT_EQ(TypeCode(objects.statement, 1), ROWLINK_TYPE_BINARY);
    EXPECT_EQ(Execute(objects, "DROP TABLE rowlink_kinds"), ROWLINK_OK);
}

TEST_F(PostgresTest, RowsReadInBlocksAreTheRowsOneAtATime) {
    ASSERT_EQ(Library().RunStatements(testdb::POSTGRES_DSN, server_.user, server_.password,
                                      BlockRowsSchema()),
              "");
    ExpectRowsReadInBlocks(ConnectWithCredentials());
}

TEST_F(PostgresTest, LongTextsReadInBlocksAreTheRowsOneAtATime) {
    ExpectLongTextsReadInBlocksAsOneAtATime(ConnectWithCredentials());
}

TEST_F(PostgresTest, TextsOfEveryKindReadInBlocksAreTheRowsOneAtATime) {
    // chr builds characters by code point, independent of this source's encoding. Several long
    // values lie about 512: 510 letters and chr(233) make 512 bytes in UTF-8, 511 and chr(256)
    // make 513, and 300 times chr(128039) is 300 characters but 600 UTF-16 units. VARCHAR(1000)
    // counts characters, so the longest, 600, fits.
    ExpectTextsOfEveryKindReadInBlocksAsOneAtATime(
        ConnectWithCredentials(),
        {"'plain'", "'?'", "'what?'", "chr(256) || 'b'", "chr(321) || chr(243) || 'd' || chr(378)",
         "chr(26481) || chr(20140)", "chr(128039) || '!'", "chr(1114111)", "repeat('a', 600)",
         "repeat('a', 510) || chr(233)", "repeat('b', 511) || chr(256)", "repeat(chr(256), 300)",
         "repeat(chr(128039), 300)", "NULL", "''", "'line' || chr(10) || 'feed'"},
        "VARCHAR(1000)");
}

}  // namespace
