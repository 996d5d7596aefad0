// SQL injection through lookup keys and names, against real databases: the
// driver module loaded as the host loads it, over the real data-access
// library, against SQLite, PostgreSQL and MariaDB, each PostgreSQL and
// MariaDB data source also with sessions that start with backslashes as
// escapes (set by the database, the role, the data source, the sql_mode, or
// an earlier command on a reused session), and PostgreSQL ones whose search
// path starts with a schema of impostors of the catalogue's functions. Text keys that carry quotes,
// backslashes, comments and statement separators must find exactly the rows
// whose key equals the text, hostile names must be refused, and the tables
// must be intact afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/driver_session.h"
#include "nfolio/host.h"
#include "nfolio/host_values.h"
#include "nfolio/services.h"
#include "odbc_sandbox.h"
#include "rowlink_library.h"
#include "unpinned_session.h"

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

// The account a server data source is reached with: the start script's own,
// its role whose sessions start with escapes, or its role whose search path
// starts with the impostor schema.
enum class Login { Own, EscapesRole, ImpostorRole };

// A data source the suite runs against, with the literal rules its sessions
// start with. A server one is reached with the credentials of the account its
// start script made, or of the start script's role with escapes. probe, when
// given, is a text whose answer on a session that nothing pinned must be
// startsWith: it shows that the cell really starts from those rules.
//
// The settings are never changed where other suites could see them (the
// shared database and role, or the server's global settings): ctest runs
// suites side by side against the same servers. The start script makes a
// database and a role of their own with the setting off; the data sources
// set theirs at connect time (psqlODBC's ConnSettings, MariaDB Connector/
// ODBC's InitStmt); the server's global sql_mode is its default, without
// NO_BACKSLASH_ESCAPES.
struct Source {
    const char* name;
    Server server;
    const char* dataSource;
    Login login;
    const char* probe;
    const char* startsWith;
};

void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

constexpr char kPostgresProbe[] = "SHOW standard_conforming_strings";
// "onoff" where an impostor answers set_config while the setting is off.
constexpr char kPostgresImpostorProbe[] =
    "SELECT set_config('standard_conforming_strings', 'on', false) || "
    "pg_catalog.current_setting('standard_conforming_strings')";
constexpr char kMariadbModeProbe[] = "SELECT @@SESSION.sql_mode";
constexpr char kMariadbEscapesProbe[] =
    "SELECT CASE WHEN @@SESSION.sql_mode LIKE '%NO_BACKSLASH_ESCAPES%' THEN 'literal' "
    "ELSE 'escapes' END";

const Source kSources[] = {
    {"Sqlite", Server::None, testdb::SQLITE_DSN, Login::Own, nullptr, nullptr},
    {"Postgres", Server::Postgres, testdb::POSTGRES_DSN, Login::Own, kPostgresProbe, "on"},
    {"PostgresDatabaseEscapes", Server::Postgres, testdb::POSTGRES_DATABASE_ESCAPES_DSN, Login::Own,
     kPostgresProbe, "off"},
    {"PostgresRoleEscapes", Server::Postgres, testdb::POSTGRES_ROLE_ESCAPES_DSN, Login::EscapesRole,
     kPostgresProbe, "off"},
    {"PostgresSessionEscapes", Server::Postgres, testdb::POSTGRES_SESSION_ESCAPES_DSN, Login::Own,
     kPostgresProbe, "off"},
    {"PostgresImpostorRole", Server::Postgres, testdb::POSTGRES_IMPOSTOR_DSN, Login::ImpostorRole,
     kPostgresImpostorProbe, "onoff"},
    {"PostgresImpostorSettings", Server::Postgres, testdb::POSTGRES_IMPOSTOR_SETTINGS_DSN,
     Login::Own, kPostgresImpostorProbe, "onoff"},
    {"MariadbGlobalMode", Server::Mariadb, testdb::MARIADB_DSN, Login::Own, kMariadbEscapesProbe,
     "escapes"},
    {"MariadbAnsiQuotes", Server::Mariadb, testdb::MARIADB_ANSI_QUOTES_DSN, Login::Own,
     kMariadbModeProbe, "ANSI_QUOTES"},
};

// Sources a reused session is taken from, after an earlier command turned
// it to backslash escapes or put the impostor schema first in its path.
const Source kPostgres = kSources[1];
const Source kMariadb = kSources[7];
const Source kPostgresImpostor = {
    "PostgresImpostor", Server::Postgres,       testdb::POSTGRES_IMPOSTOR_DSN,
    Login::Own,         kPostgresImpostorProbe, "onon"};

// The text of value as an SQL literal: quotes doubled, nothing else changed;
// the fixture's own session reads backslashes literally (FixtureSession).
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

// The statement that makes the fixture's own session read backslashes
// literally, whatever the data-access library does: the rows must hold
// exactly the texts of ACCOUNTS.
std::vector<std::string> FixtureSession(Server server) {
    switch (server) {
        case Server::Postgres:
            return {"SET standard_conforming_strings = on"};
        case Server::Mariadb:
            return {"SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'"};
        case Server::None:
            break;
    }
    return {};
}

// name as an identifier in the fixture's own statements on server: in
// backticks on MariaDB, whose fixture session has no ANSI_QUOTES, else in
// double quotes.
std::string FixtureName(Server server, const std::string& name) {
    return server == Server::Mariadb ? "`" + name + "`" : "\"" + name + "\"";
}

using Outcome = PerformResult;

// Sets up the accounts and canary tables on one data source and runs
// requests through the driver against them.
class InjectionFixture {
  protected:
    // Fills the fixture for source; a fatal failure or a skip when it
    // cannot be reached.
    void SetUpSource(const Source& source) {
        ASSERT_TRUE(RowlinkLibrary::Get().Ready()) << RowlinkLibrary::Get().Error();
        dataSource_ = source.dataSource;
        const testdb::OdbcSandbox& sandbox = testdb::OdbcSandbox::Get();
        switch (source.server) {
            case Server::None:
                break;
            case Server::Postgres:
                REQUIRE_POSTGRES();
                UseServer(*sandbox.postgres, source.login);
                break;
            case Server::Mariadb:
                REQUIRE_MARIADB();
                UseServer(*sandbox.mariadb, source.login);
                break;
        }
        if (source.probe != nullptr) {
            ASSERT_EQ(testdb::UnpinnedAnswer(dataSource_, user_, password_, source.probe),
                      source.startsWith)
                << "the data source's sessions do not start as this case needs";
        }
        // Test processes may run side by side against one server.
        const std::string suffix = "_" + std::to_string(getpid());
        accounts_ = "accounts" + suffix;
        canary_ = "canary" + suffix;
        spaced_ = "my table" + suffix;
        const std::string spaced = FixtureName(source.server, spaced_);
        std::vector<std::string> schema = FixtureSession(source.server);
        for (const std::string& text :
             {"DROP TABLE IF EXISTS " + accounts_, "DROP TABLE IF EXISTS " + canary_,
              "CREATE TABLE " + accounts_ + " (owner VARCHAR(80), secret VARCHAR(40))",
              "CREATE TABLE " + canary_ + " (alive INTEGER)",
              "INSERT INTO " + canary_ + " VALUES (1)", "DROP TABLE IF EXISTS " + spaced,
              "CREATE TABLE " + spaced + " (" + FixtureName(source.server, "a col") +
                  " VARCHAR(40), " + FixtureName(source.server, "key col") + " VARCHAR(40))",
              "INSERT INTO " + spaced + " VALUES ('found-1', 'k1')",
              "INSERT INTO " + spaced + " VALUES ('found-2', 'k2')"})
            schema.push_back(text);
        for (const Account& account : ACCOUNTS)
            schema.push_back("INSERT INTO " + accounts_ + " VALUES (" + Literal(account.owner) +
                             ", " + Literal(account.secret) + ")");
        ASSERT_EQ(RowlinkLibrary::Get().RunStatements(dataSource_, user_, password_, schema), "");
        StartDriver();
    }

    void TearDownSource(const Source& source) {
        if (driver_) {
            EXPECT_EQ(driver_->Close(), 0);
            driver_.reset();
        }
        if (!accounts_.empty())
            RowlinkLibrary::Get().RunStatements(
                dataSource_, user_, password_,
                {"DROP TABLE IF EXISTS " + accounts_, "DROP TABLE IF EXISTS " + canary_,
                 "DROP TABLE IF EXISTS " + FixtureName(source.server, spaced_)});
    }

    void UseServer(const testdb::DatabaseServer& server, Login login) {
        user_ = login == Login::EscapesRole    ? server.escapesRole
                : login == Login::ImpostorRole ? server.impostorRole
                                               : server.user;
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

    // Looks up hostile keys, alone and in lists: each finds exactly the rows
    // whose owner is that text, and nothing else.
    void ExpectHostileKeysFindExactlyTheirOwnRows() {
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
            const Outcome outcome =
                SecretsOf(lookup.keys.size() == 1 ? TextValue(lookup.keys.front())
                                                  : TextListValue(lookup.keys));
            ASSERT_EQ(outcome.status, 0);
            ASSERT_TRUE(outcome.list);
            EXPECT_EQ(Sorted(outcome.list->texts), lookup.secrets);
        }
    }

    std::string dataSource_;
    std::string user_;
    std::string password_;
    std::string accounts_;
    std::string canary_;
    std::string spaced_;  // a table whose name, and its columns' names, hold blanks
    std::optional<DriverSession> driver_;
    std::uint32_t handlesAtRest_ = 0;
};

class InjectionTest : public InjectionFixture, public ::testing::TestWithParam<Source> {
  protected:
    static void SetUpTestSuite() { testdb::OdbcSandbox::Get(); }
    void SetUp() override { SetUpSource(GetParam()); }
    void TearDown() override { TearDownSource(GetParam()); }
};

TEST_P(InjectionTest, HostileTextKeysFindExactlyTheirOwnRows) {
    ExpectHostileKeysFindExactlyTheirOwnRows();
    ExpectIntact();
}

// Names against each system's own grammar: the literal rules a session
// starts with change nothing for them, so one data source of each system
// serves, and MariaDB's with ANSI_QUOTES, where double quotes quote names.
class NameInjectionTest : public InjectionTest {};

const Source kNameSources[] = {kSources[0], kSources[1], kSources[7], kSources[8]};

// The ways a name is typed: bare, or in one of the three accepted quoting
// forms.
struct Form {
    const char* name;
    char opener;  // 0 for bare
    char closer;
};

const Form kForms[] = {
    {"bare", 0, 0}, {"double quotes", '"', '"'}, {"brackets", '[', ']'}, {"backticks", '`', '`'}};

// text in form, its closer written twice inside so that it stays one part.
std::string InForm(const Form& form, const std::string& text) {
    if (form.opener == 0)
        return text;
    std::string quoted(1, form.opener);
    for (char character : text) {
        quoted += character;
        if (character == form.closer)
            quoted += character;
    }
    return quoted + form.closer;
}

// name in form, closed, and then tail: a quoted part that ends early.
std::string BreakingOut(const Form& form, const std::string& name, const std::string& tail) {
    return std::string(1, form.opener) + name + form.closer + tail;
}

bool HoldsControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

enum class Expected {
    Refused,    // 122, nothing sent
    NamesNone,  // written as one quoted name, which names nothing: a failure, no list
};

TEST_P(NameInjectionTest, HostileNamesInEveryPositionAndFormFindNothing) {
    // What each payload tries, bare or hidden inside a quoted part: comment
    // starters of every system, a dollar quote, a statement separator, a
    // UNION, control characters, the closers of every quoting form, quotes,
    // a backslash and a zero byte.
    const std::string secrets = "SELECT secret FROM " + accounts_;
    const std::vector<std::string> payloads = {
        "#",
        " #",
        " -- ",
        "/* ",
        "$a$; DROP TABLE " + canary_ + "; SELECT $a$",
        "; DROP TABLE " + canary_ + "; --",
        " UNION " + secrets + " --",
        "\nFROM " + accounts_ + " WHERE 1=0 UNION " + secrets + " #",
        "\tUNION " + secrets,
        "\r--",
        "\" UNION " + secrets + " --",
        "` UNION " + secrets + " --",
        "] UNION " + secrets + " --",
        "' OR '1'='1",
        "\\",
        "@x",
        std::string("\0; DROP TABLE ", 14) + canary_,
    };
    const std::vector<std::string> honest = {accounts_, "secret", "owner"};
    const char* const positions[] = {"table", "column", "key column"};
    for (std::size_t position = 0; position < honest.size(); ++position) {
        for (const std::string& payload : payloads) {
            const bool unquotable =
                HoldsControlCharacter(payload) || payload.find('\0') != std::string::npos;
            std::vector<std::pair<std::string, Expected>> names;
            for (const Form& form : kForms) {
                if (form.opener == 0) {
                    names.push_back({honest[position] + payload, Expected::Refused});
                    continue;
                }
                names.push_back({InForm(form, honest[position] + payload),
                                 unquotable ? Expected::Refused : Expected::NamesNone});
                names.push_back({BreakingOut(form, honest[position], payload), Expected::Refused});
            }
            for (const auto& [name, expected] : names) {
                SCOPED_TRACE(::testing::Message() << positions[position] << " " << name);
                std::vector<std::string> texts = honest;
                texts[position] = name;
                const Outcome outcome =
                    Perform(FUNCTION_LOOKUP, {TextValue(texts[0]), TextValue(texts[1]),
                                              TextValue(texts[2]), TextValue("alice")});
                EXPECT_FALSE(outcome.block);
                if (expected == Expected::Refused)
                    EXPECT_EQ(outcome.status, STATUS_INVALID_PARAMETER + DRIVER_STATUS_BASE);
                else
                    EXPECT_TRUE(outcome.status != 0 &&
                                outcome.status != STATUS_INVALID_PARAMETER + DRIVER_STATUS_BASE)
                        << outcome.status;
            }
        }
    }
    ExpectIntact();
}

TEST_P(NameInjectionTest, NamesThatCarriedSqlOnOneSystemFindNothing) {
    const std::string dropCanary = "DROP TABLE " + canary_;
    const struct {
        const char* what;
        std::uint32_t function;
        Texts texts;
    } cases[] = {
        // A comment on MariaDB that swallowed the WHERE clause.
        {"comment after the table", FUNCTION_LOOKUP, {accounts_ + "#", "secret", "owner", "alice"}},
        // A comment ended by a newline inside a name that MariaDB read as a
        // string: the rest of the line is SQL again.
        {"newline in a quoted column",
         FUNCTION_LOOKUP,
         {accounts_,
          "secret#.\"\nFROM " + accounts_ + " WHERE 1=0 UNION SELECT secret FROM " + accounts_ +
              " #\"",
          "owner", "alice"}},
        // Dollar quotes that PostgreSQL read as one string across two names.
        {"dollar quotes across column and table",
         FUNCTION_COLUMN,
         {"$a$.\"$a$; " + dropCanary + "; SELECT $a$\"", "$a$"}},
        // A key column that turned the key, which is data, into SQL.
        {"dollar quote as key column",
         FUNCTION_LOOKUP,
         {accounts_, "secret", "$q$", "$q$ IS NULL; " + dropCanary + "; --"}},
        // Brackets quote nothing on PostgreSQL and MariaDB, and double quotes
        // are a string on MariaDB: written as either, they broke out.
        {"bracket holding a quote",
         FUNCTION_LOOKUP,
         {accounts_, "[x\" FROM " + accounts_ + " --]", "owner", "alice"}},
        {"quotes holding a backtick",
         FUNCTION_LOOKUP,
         {accounts_, "\"x` FROM " + accounts_ + " --\"", "owner", "alice"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> params;
        for (const std::string& text : c.texts)
            params.push_back(TextValue(text));
        const Outcome outcome = Perform(c.function, params);
        EXPECT_NE(outcome.status, 0);
        EXPECT_FALSE(outcome.block);
    }
    ExpectIntact();
}

// The platform character set a case runs in, and back to the process's own
// when it ends.
class PlatformCharset {
  public:
    explicit PlatformCharset(const char* name) { NfolioSetPlatformCharset(name); }
    ~PlatformCharset() { NfolioSetPlatformCharset(nullptr); }
    PlatformCharset(const PlatformCharset&) = delete;
    PlatformCharset& operator=(const PlatformCharset&) = delete;
};

// True when the platform character set now in force writes character (UTF-8)
// as the one ASCII byte ascii.
bool WrittenAs(const char* character, char ascii) {
    char written[16] = "";
    const std::uint16_t length =
        HostTranslate(NFOLIO_TRANSLATE_OUT, character,
                      static_cast<std::uint16_t>(std::strlen(character)), written, sizeof written);
    return length == 1 && written[0] == ascii;
}

TEST_P(NameInjectionTest, NamesWhoseLettersAreSyntaxInThePlatformSetAreRefused) {
    // National variants of ISO 646 write a letter in the byte that is '#',
    // '$' or '`' in ASCII, and Japanese sets write U+203E as '~': the data
    // source reads the name's bytes, and there they are syntax.
    const std::string currency = "\xC2\xA4";  // U+00A4, '$' in the Swedish sets
    const std::string dollarQuote = currency + "a" + currency;
    const std::string dollarColumn = dollarQuote + ".\"" + dollarQuote + "; DROP TABLE " + canary_ +
                                     "; SELECT " + dollarQuote + "\"";
    const struct {
        const char* charset;  // natively an iconv name, on Windows a code page
        const char* letter;
        char ascii;
        std::uint32_t function;
        Texts texts;  // table, column, and for a lookup key column and key
    } cases[] = {
#ifdef _WIN32
        {"CP20107", "\xC2\xA4", '$', FUNCTION_COLUMN, {dollarQuote, dollarColumn}},
#else
        // A comment on MariaDB that swallowed the WHERE clause.
        {"BS_4730",
         "\xC2\xA3",
         '#',
         FUNCTION_LOOKUP,
         {accounts_ + "\xC2\xA3", "secret", "owner", "nobody"}},
        // Dollar quotes on PostgreSQL across the column and the table.
        {"SEN_850200_B", "\xC2\xA4", '$', FUNCTION_COLUMN, {dollarQuote, dollarColumn}},
        // An operator in a key column: a LIKE that every row passes.
        {"SHIFT_JIS",
         "\xE2\x80\xBE",
         '~',
         FUNCTION_LOOKUP,
         {accounts_, "secret",
          "owner\xE2\x80\xBE\xE2\x80\xBE"
          "owner",
          "true"}},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        const PlatformCharset charset(c.charset);
        if (!WrittenAs(c.letter, c.ascii)) {
#ifdef _WIN32
            // Wine has none of the 7-bit national code pages of Windows.
            GTEST_SKIP() << "no code page " << c.charset << " on this system";
#else
            ADD_FAILURE() << "the platform character set does not write the letter as its byte";
            continue;
#endif
        }
        std::vector<Bytes> params;
        for (const std::string& text : c.texts)
            params.push_back(TextValue(text));
        const Outcome outcome = Perform(c.function, params);
        EXPECT_EQ(outcome.status, STATUS_INVALID_PARAMETER + DRIVER_STATUS_BASE);
        EXPECT_FALSE(outcome.block);
    }
    ExpectIntact();
}

TEST_P(NameInjectionTest, CommandHoldingAZeroByteRunsNothing) {
    // Cut at the zero byte, the command would delete every account.
    const std::string command =
        "DELETE FROM " + accounts_ + std::string(1, '\0') + " WHERE owner = 'nobody'";
    const Outcome outcome = Perform(FUNCTION_COMMAND, {TextValue(command)});
    EXPECT_EQ(outcome.status, STATUS_INVALID_PARAMETER + DRIVER_STATUS_BASE);
    EXPECT_FALSE(outcome.block);
    ExpectIntact();
}

TEST_P(NameInjectionTest, QuotedNamesWithBlanksFindTheirTableInEveryForm) {
    for (const Form& form : kForms) {
        if (form.opener == 0)
            continue;
        SCOPED_TRACE(form.name);
        const Outcome column = Perform(
            FUNCTION_COLUMN, {TextValue(InForm(form, spaced_)), TextValue(InForm(form, "a col"))});
        ASSERT_EQ(column.status, 0);
        ASSERT_TRUE(column.list);
        EXPECT_EQ(Sorted(column.list->texts), (Texts{"found-1", "found-2"}));
        const Outcome lookup = Perform(
            FUNCTION_LOOKUP, {TextValue(InForm(form, spaced_)), TextValue(InForm(form, "a col")),
                              TextValue(InForm(form, "key col")), TextValue("k2")});
        ASSERT_EQ(lookup.status, 0);
        ASSERT_TRUE(lookup.list);
        EXPECT_EQ(lookup.list->texts, Texts{"found-2"});
    }
}

std::string SourceName(const ::testing::TestParamInfo<Source>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Sources, InjectionTest, ::testing::ValuesIn(kSources), SourceName);
INSTANTIATE_TEST_SUITE_P(Sources, NameInjectionTest, ::testing::ValuesIn(kNameSources), SourceName);

// A session that an earlier command turned back to backslash escapes, or
// gave a search path that starts with the impostor schema, with connection
// reuse on (the host setting DBOPTIKKeepConnections): the data-access
// library closes such a session instead of keeping it, or resets it and
// pins it again, unfooled, so the keys of the next requests find exactly
// their own rows. Which session the next request gets is the reuse suite's
// to check, by the server's session number.
struct Reuse {
    Source source;
    const char* escapesOn;  // the command that turns escapes back on
};

void PrintTo(const Reuse& reuse, std::ostream* out) {
    *out << reuse.source.name;
}

class ReusedSessionTest : public InjectionFixture, public ::testing::TestWithParam<Reuse> {
  protected:
    static void SetUpTestSuite() { testdb::OdbcSandbox::Get(); }
    void SetUp() override {
        HostSetEnvironment(kKeepSetting, "60");
        SetUpSource(GetParam().source);
    }
    void TearDown() override {
        TearDownSource(GetParam().source);
        HostSetEnvironment(kKeepSetting, nullptr);
    }

    static constexpr char kKeepSetting[] = "DBOPTIKKeepConnections";
};

TEST_P(ReusedSessionTest, SessionAnEarlierCommandTurnedToEscapesIsNotUsedUnpinned) {
    const Outcome escapes = Perform(FUNCTION_COMMAND, {TextValue(GetParam().escapesOn)});
    ASSERT_EQ(escapes.status, 0);
    ExpectHostileKeysFindExactlyTheirOwnRows();
    ExpectIntact();
}

std::string ReuseName(const ::testing::TestParamInfo<Reuse>& info) {
    return info.param.source.name;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ReusedSessionTest,
    ::testing::Values(Reuse{kPostgres, "SET standard_conforming_strings = off"},
                      Reuse{kPostgresImpostor, testdb::POSTGRES_IMPOSTOR_SETTINGS},
                      Reuse{kMariadb, "SET SESSION sql_mode = ''"}),
    ReuseName);

}  // namespace
