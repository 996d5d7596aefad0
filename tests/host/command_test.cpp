// The sqlgate command run in a child process as a user runs it, against the
// demo data source: its lists, its failures in text and JSON, its usage
// errors, its help and its versions. Built natively and for Windows, where
// sqlgate.exe runs under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command_runner.h"

namespace {

using nlohmann::json;

// A failure's JSON status is this base plus the failure code, so code 155 gives 12564 + 155 =
// 12719 when nothing was shown to the user.
constexpr int kStatusBase = 12564;
// Added to the status when the driver itself showed the failure. The sums of base and code used
// here stay below 0x8000 (the largest is 12564 + 159 = 12723), so adding it sets one bit and
// changes no other: code 155 becomes 12719 + 32768 = 45487.
constexpr int kReported = 0x8000;

// Base of the fixtures in these tests. It keeps no state of its own; what it sets up lives in the
// environment of the test process, which the child processes inherit. A test that changes a
// variable must therefore put it back, or the tests after it run against other data sources.
class CommandTest : public ::testing::Test {
  protected:
    // Runs once before the first test of a suite, and again for the suites of the derived
    // fixtures, which inherit it. The last argument of setenv overwrites, so ODBC settings of the
    // user who runs the tests cannot leak in.
    static void SetUpTestSuite() {
#ifndef _WIN32
        // Names a folder, where the system's odbc.ini and the odbcinst.ini with the registered
        // drivers are looked up.
        setenv("ODBCSYSINI", SQLGATE_DEMO_DIR, 1);
        // Names a file, and the same one that ODBCSYSINI leads to. That is why demo shows up twice
        // in the expected lists and hints, once as a user and once as a system data source.
        setenv("ODBCINI", SQLGATE_DEMO_DIR "/odbc.ini", 1);
#endif
    }
};

// Takes args by value and returns the extended copy, so the case tables stay as they are and one
// case can be run several times with different options. The additions go to the end, which does
// not suit a command line holding "--", where they would be read as keys.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The empty standard error is part of the test: a successful query without warnings must not write
// anything there. Lines drops LF and CRLF alike, so the same expectation holds for both builds.
TEST_F(CommandTest, ColumnQueryPrintsOneEntryPerLine) {
    const auto outcome = RunSqlgate({"column", "demo", "staff", "name", "--ascending"});
    EXPECT_EQ(outcome.exit, 0) << outcome.err;
    EXPECT_EQ(Lines(outcome.out),
              (std::vector<std::string>{"Ada Lindqvist", "Björn Åström", "Chloé Dubois",
                                        "Dmitri O'Neill", "Eun-ji Park", "Fatima Zahra"}));
    EXPECT_EQ(outcome.err, "");
}

// The four cases give the key's kind in different ways: text by default, numbers through --keys, a
// text key with a quote in it, and a time through the t: prefix.
TEST_F(CommandTest, LookupFindsTheRowsOfEveryKeyKind) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    // Only the first case asks for an order. The others send no ORDER BY, so the two names found
    // by number keys are expected in the order in which the data source returns its rows.
    const std::vector<Case> cases{
        {{"lookup", "demo", "staff", "name", "dept", "audit", "--descending"},
         {"Fatima Zahra", "Björn Åström"}},
        {{"lookup", "demo", "staff", "name", "id", "--keys", "number", "4", "1"},
         {"Ada Lindqvist", "Dmitri O'Neill"}},
        {{"lookup", "demo", "staff", "name", "name", "Dmitri O'Neill"}, {"Dmitri O'Neill"}},
        {{"lookup", "demo", "staff", "name", "hired", "t:2021-01-04"}, {"Chloé Dubois"}},
    };
    for (const auto& c : cases) {
        const auto outcome = RunSqlgate(c.args);
        EXPECT_EQ(outcome.exit, 0) << outcome.err;
        // The fifth argument is the key column, which differs from case to case and so tells which
        // one failed.
        EXPECT_EQ(Lines(outcome.out), c.lines) << c.args[4];
    }
}

// Looks for the replacement among the entries instead of comparing the whole list, so the test
// doesn't depend on how many rows hold nulls or where they stand.
TEST_F(CommandTest, NullReplacementsTakeTheKeysKindPrefixes) {
    struct Case {
        std::vector<std::string> args;
        json replaced;  // the entry the replacement became
    };
    // The last case shows that the column's kind decides the result: rating is a number column, so
    // the text replacement s:7 must arrive as the number 7. The comparison below would not accept
    // the JSON text "7", since JSON values of different types are unequal.
    const std::vector<Case> cases{
        {{"column", "demo", "staff", "last_login", "--null", "t:1900-01-01"}, "1900-01-01"},
        {{"command", "demo", "SELECT rating FROM staff", "--null", "n:-1"}, -1},
        {{"command", "demo", "SELECT rating FROM staff", "--null", "s:7"}, 7},
    };
    for (const auto& c : cases) {
        const auto outcome = RunSqlgate(With(c.args, {"--json"}));
        // Must stop the test here, because json::parse throws on output that is not JSON.
        ASSERT_EQ(outcome.exit, 0) << outcome.err;
        const auto document = json::parse(outcome.out);
        const auto& entries = document["entries"];
        const bool found = std::find(entries.begin(), entries.end(), c.replaced) != entries.end();
        EXPECT_TRUE(found) << c.args.back() << ": " << entries.dump();
        // Guards the index below: reading element 0 of an empty constant JSON array is undefined
        // behaviour. Code 503 is expected as the first warning whenever a null was replaced.
        ASSERT_FALSE(document["warnings"].empty());
        EXPECT_EQ(document["warnings"][0]["code"], 503) << document["warnings"].dump();
    }
}

// The rows are ordered by code, not by price, so 12.9, 8.4, 6, 24.5 also proves that the list
// keeps the statement's order. JSON numbers compare by value, so it makes no difference whether
// the third is written 6 or 6.0.
TEST_F(CommandTest, JsonNamesTheListTypeAndEntries) {
    const auto outcome =
        RunSqlgate({"command", "demo", "SELECT price FROM products ORDER BY code", "--json"});
    ASSERT_EQ(outcome.exit, 0) << outcome.err;
    const auto document = json::parse(outcome.out);
    EXPECT_EQ(document["status"], 0);
    EXPECT_EQ(document["type"], "number");
    EXPECT_EQ(document["entries"], json::parse("[12.9, 8.4, 6, 24.5]"));
    EXPECT_EQ(document["warnings"].size(), 0u);
    EXPECT_EQ(document["errors"].size(), 0u);
}

// Text output writes a value's control characters as escapes, so that each
// entry stays one line and none can steer the terminal; JSON and
// --unescaped give the value's bytes.
TEST_F(CommandTest, ControlCharactersAreEscapedInTextAndExactInJson) {
    struct Case {
        const char* name;
        std::string expression;  // an SQLite expression for the value
        std::string value;
        std::string line;  // the value as text output writes it
    };
    const std::vector<Case> cases{
        {"clear screen and carriage return", "char(27) || '[2J' || char(13) || 'x'", "\x1b[2J\rx",
         "\\x1b[2J\\rx"},
        {"window title", "char(27) || ']0;title' || char(7)", "\x1b]0;title\x07",
         "\\x1b]0;title\\x07"},
        {"line feed", "'one' || char(10) || 'two'", "one\ntwo", "one\\ntwo"},
        {"backslash, tab and delete", "'a\\b' || char(9) || char(127)", "a\\b\t\x7f",
         "a\\\\b\\t\\x7f"},
        {"letters beyond ASCII", "'Björn Åström'", "Björn Åström", "Björn Åström"},
#ifndef _WIN32
        // The ANSI code pages have no C1 control characters.
        {"C1 control sequence introducer", "char(155) || '2J'",
         "\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> args{"command", "demo", "SELECT " + c.expression};
        const auto text = RunSqlgate(args);
        EXPECT_EQ(text.exit, 0) << text.err;
        // Exactly one line is expected, which fails if a line feed inside a value reaches the
        // output unescaped: "one\ntwo" would then count as two lines.
        EXPECT_EQ(Lines(text.out), std::vector<std::string>{c.line});
        const auto document = json::parse(RunSqlgate(With(args, {"--json"})).out);
        EXPECT_EQ(document["entries"], json::array({c.value}));
    }
    // The carriage return stands in the middle of the value, so Lines leaves it there; only one
    // directly before the line feed belongs to the line end.
    const auto raw = RunSqlgate(
        {"command", "demo", "SELECT char(27) || '[2J' || char(13) || 'x'", "--unescaped"});
    EXPECT_EQ(Lines(raw.out), std::vector<std::string>{"\x1b[2J\rx"});
}

// The table name in the statement carries an escape character and a carriage return, and the data
// source repeats it in its message. Text from the server must thus be escaped like a value. The
// code is 156 because a missing table fails a command at execution, while a column query reports
// 155 when it is prepared.
TEST_F(CommandTest, AServerMessageIsEscapedInTextAndExactInJson) {
    const std::vector<std::string> args{"command", "demo", "SELECT x FROM \"t\x1b[2J\r\""};
    const auto text = RunSqlgate(args);
    EXPECT_EQ(text.exit, 1);
    EXPECT_EQ(Lines(text.err),
              (std::vector<std::string>{"sqlgate: 156 Could not execute @db function",
                                        "  data source: [HY000] no such table: t\\x1b[2J\\r (1)"}));
    const auto document = json::parse(RunSqlgate(With(args, {"--json"})).out);
    EXPECT_EQ(document["errors"][0]["diagnostic"]["text"], "no such table: t\x1b[2J\r (1)");
}

// With --json the warning appears twice, as text on standard error and in the document, and
// standard output still parses as JSON. A truncated list counts as success, hence exit code 0.
TEST_F(CommandTest, WarningsGoToStandardErrorAndTheListStillPrints) {
    const auto outcome = RunSqlgate({"column", "demo", "log", "message", "--json"});
    ASSERT_EQ(outcome.exit, 0) << outcome.err;
    EXPECT_EQ(Lines(outcome.err), std::vector<std::string>{"Warning: @Db list truncated"});
    const auto document = json::parse(outcome.out);
    EXPECT_EQ(document["warnings"],
              json::parse(R"([{"code": 501, "message": "Warning: @Db list truncated"}])"));
    const std::size_t entries = document["entries"].size();
    // Only a range is checked, so the exact place where the list is cut may change without
    // breaking the test.
    EXPECT_GT(entries, 100u);
    EXPECT_LT(entries, 2000u);
}

// A failure as a user meets it: the arguments, and the lines the command
// writes, the first with the code, then the data source's reason or the
// command's hint.
struct FailureCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits, without blanks or hyphens.
    const char* name;
    std::vector<std::string> args;
    int code;
    // The JSON test takes these lines apart again, so their form matters: the first starts with
    // "sqlgate: " and a code, the others with "  hint: " or "  data source: [".
    std::vector<std::string> lines;
};

// GoogleTest finds this function through the namespace of FailureCase and uses it to print the
// parameter; without it a failing test would show the raw bytes of the struct.
void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.name;
}

// Builds distinct text keys for a lookup statement that gets too long. One condition such as dept
// = 'department-0' takes 21 characters, so 1500 keys need more than 31500, far over the limit of
// 8000.
std::vector<std::string> ManyKeys(std::size_t count) {
    std::vector<std::string> args{"lookup", "demo", "staff", "name", "dept"};
    for (std::size_t i = 0; i < count; ++i)
        args.push_back("department-" + std::to_string(i));
    return args;
}

// The hint for a data source name that names none: the data sources there
// are, and natively the files they were read from.
std::string UnknownSourceHint() {
#ifdef _WIN32
    const std::string where =
        "the user data sources are demo, the system ones demo; the 32-bit ODBC administrator "
        "defines them";
#else
    // ODBCINI and ODBCSYSINI lead to the same file here, so the hint names it once for each scope.
    const std::string file = SQLGATE_DEMO_DIR "/odbc.ini";
    const std::string where = file + " (user data sources) names demo, " + file +
                              " (system data sources) names demo; ODBCINI and ODBCSYSINI choose "
                              "other files";
#endif
    // The leading blanks and "hint: " are part of the result, because it is used as a whole line
    // of a FailureCase.
    return "  hint: no data source is named nosuch: " + where;
}

// Each entry runs through both parameterised tests below. The lengths are chosen to pass a limit:
// SELECT with its blank (7), two quotes and 8100 letters make 8109 bytes against 8000, and the
// table name has 300 against 254. The option word given twice arrives once as --update and once in
// small letters through --raw, so the hint shows that case makes no difference there. Code 100 is
// the one entry below 110 and so the one that tests the other message prefix.
const FailureCase kFailures[] = {
    {"UnknownDataSource",
     {"column", "nosuch", "staff", "name"},
     124,
     {"sqlgate: 124 @Db connection to the external database failed - possible invalid data "
      "source name, id, password or insufficient permissions",
      "  data source: [IM002] Data source name not found and no default driver specified",
      UnknownSourceHint()}},
    {"EmptyStatement",
     {"command", "demo", ""},
     122,
     {"sqlgate: 122 Invalid @Db function parameter", "  hint: the statement is empty"}},
    {"BinaryColumn",
     {"command", "demo", "SELECT x'00'"},
     126,
     {"sqlgate: 126 @Db function failed because the data type of the requested column is "
      "unsupported",
      "  hint: the statement's first column has a type with no host value, such as binary data: "
      "cast it in the statement"}},
    {"NullsWhereTheOptionIsFail",
     {"column", "demo", "staff", "last_login", "--null", "FAIL"},
     158,
     {"sqlgate: 158 Null values found - cancelling @db function",
      "  hint: the column holds nulls and the null option is FAIL: give --null DISCARD to leave "
      "them out, or a replacement such as --null 0"}},
    {"ReplacementOfAnotherKind",
     {"column", "demo", "staff", "last_login", "--null", "soon"},
     159,
     {"sqlgate: 159 Invalid null replacement value - possibly incorrect data type",
      "  hint: the null replacement soon does not convert to the column's kind: a number column "
      "takes a number (--null n:0), a time column a date or time (--null t:1900-01-01)"}},
    {"UnknownTable",
     {"column", "demo", "no_such_table", "name"},
     155,
     {"sqlgate: 155 Could not prepare SQL statement - possible invalid column, table name or "
      "wherevalue",
      "  data source: [HY000] no such table: no_such_table (1)"}},
    {"StatementTheDataSourceRefuses",
     {"command", "demo", "SELEC name FROM staff"},
     156,
     {"sqlgate: 156 Could not execute @db function",
      "  data source: [HY000] near \"SELEC\": syntax error (1)"}},
    {"NameWithABlank",
     {"column", "demo", "my table", "name"},
     122,
     {"sqlgate: 122 Invalid @Db function parameter",
      "  hint: the table name my table holds a blank: names with blanks need quotes, typed "
      "'\"my table\"'"}},
    {"EmptyColumnName",
     {"column", "demo", "staff", ""},
     122,
     {"sqlgate: 122 Invalid @Db function parameter", "  hint: the column name is empty"}},
    {"UnknownOptionWord",
     {"column", "demo", "staff", "name", "--raw", "BOGUS"},
     122,
     {"sqlgate: 122 Invalid @Db function parameter",
      "  hint: the option word BOGUS is not one of DISTINCT, ASCENDING or DESCENDING"}},
    {"CommandOptionGivenTwice",
     {"command", "demo", "SELECT 1", "--update", "--raw", "update"},
     122,
     {"sqlgate: 122 Invalid @Db function parameter",
      "  hint: the option word UPDATE is given twice"}},
    {"NumberKeyThatIsNotFinite",
     {"lookup", "demo", "staff", "name", "id", "n:inf"},
     122,
     {"sqlgate: 122 Invalid @Db function parameter",
      "  hint: the key n:inf is not a finite number"}},
    {"TableNameTooLong",
     {"column", "demo", std::string(300, 't'), "name"},
     127,
     {"sqlgate: 127 @Db parameter string too long",
      "  hint: the table has 300 bytes, more than the 254 that fit"}},
    {"StatementTooLong",
     {"command", "demo", "SELECT '" + std::string(8100, 's') + "'"},
     127,
     {"sqlgate: 127 @Db parameter string too long",
      "  hint: the statement has 8109 bytes, more than the 8000 that fit"}},
    {"LookupStatementTooLong",
     ManyKeys(1500),
     100,
     {"sqlgate: 100 No further information is available",
      "  hint: the lookup statement would pass 8000 characters with its 1500 keys: use fewer or "
      "shorter keys, or split them over several lookups"}},
};

// Only CommandTest derives from ::testing::Test; the parameter interface adds GetParam and nothing
// more, so the fixture has a single test base. SetUpTestSuite is inherited too.
class CommandFailureTest : public CommandTest, public ::testing::WithParamInterface<FailureCase> {};

// Compares all lines of standard error, so an extra line fails as much as a missing one. Standard
// output must stay empty, which keeps a failed query from passing for an empty list in a pipe.
TEST_P(CommandFailureTest, TextSaysTheCodeAndWhatIsWrong) {
    const FailureCase& failure = GetParam();
    const auto outcome = RunSqlgate(With(failure.args, {"--no-interactive"}));
    EXPECT_EQ(outcome.exit, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(Lines(outcome.err), failure.lines);
    // Shown by the driver or not, the user reads the same.
    const auto interactive = RunSqlgate(With(failure.args, {"--interactive"}));
    EXPECT_EQ(interactive.exit, 1);
    EXPECT_EQ(Lines(interactive.err), failure.lines);
}

// Runs the same failure with and without the driver showing it, checks the first document in
// detail against the text lines, and then compares the two documents with each other.
TEST_P(CommandFailureTest, JsonCarriesTheFailureTheSameWhetherShownOrNot) {
    const FailureCase& failure = GetParam();
    const auto quiet = RunSqlgate(With(failure.args, {"--json", "--no-interactive"}));
    const auto shown = RunSqlgate(With(failure.args, {"--json", "--interactive"}));
    // Both runs must have failed as expected before their output is parsed, since parsing anything
    // but JSON throws.
    ASSERT_EQ(quiet.exit, 1) << quiet.err;
    ASSERT_EQ(shown.exit, 1) << shown.err;
    json notShownDocument = json::parse(quiet.out);
    json shownDocument = json::parse(shown.out);
    EXPECT_EQ(notShownDocument["status"], kStatusBase + failure.code);
    // For code 124 the two statuses are 12688 and 45456, which differ by kReported alone.
    EXPECT_EQ(shownDocument["status"], kStatusBase + kReported + failure.code);
    ASSERT_EQ(notShownDocument["errors"].size(), 1u) << quiet.out;
    // Not constant, so reading a missing field through it adds that field as null to this document
    // only. The comparison of the two documents at the end would then fail, so hint and diagnostic
    // must be present even when they are null.
    json& error = notShownDocument["errors"][0];
    EXPECT_EQ(error["code"], failure.code);
    // The JSON message names the layer that the text output leaves out. Codes below 110 belong to
    // the ODBC driver, the others in the table to the data access layer.
    const std::string prefix =
        failure.code < 110 ? "<ODBC Driver>" : "<Data Access Application Layer>";
    const std::string first = failure.lines[0];
    // Skips "sqlgate: ", which is 9 characters long, and finds the blank after the code. In
    // "sqlgate: 155 Could not" that blank is at 12, so the message starts at 13.
    EXPECT_EQ(error["message"], prefix + first.substr(first.find(' ', 9) + 1));
    EXPECT_EQ(error["reported"], false);
    EXPECT_EQ(shownDocument["errors"][0]["reported"], true);
    // The lines under the first: the data source's reason, the hint, or both.
    json hint = nullptr;
    json diagnostic = nullptr;
    for (std::size_t i = 1; i < failure.lines.size(); ++i) {
        const std::string& detail = failure.lines[i];
        // rfind with position 0 can match at the start only, so this asks whether the line begins
        // with the label. The label is 8 characters long, which is what substr removes.
        if (detail.rfind("  hint: ", 0) == 0) {
            hint = detail.substr(8);
        } else {
            // Without this stop, reading the texts out of a null diagnostic would throw and hide
            // which line was expected.
            ASSERT_FALSE(error["diagnostic"].is_null()) << detail;
            // Puts the text line together from the separate JSON fields, so the SQLSTATE and the
            // message are both checked against what the text output shows.
            diagnostic = "  data source: [" + error["diagnostic"]["sqlstate"].get<std::string>() +
                         "] " + error["diagnostic"]["text"].get<std::string>();
            EXPECT_EQ(diagnostic, detail);
        }
    }
    // Covers both directions: a hint that the text shows must be in the document, and where the
    // text has none the field must be null. The next line does the same for the diagnostic.
    EXPECT_EQ(error["hint"], hint);
    EXPECT_EQ(error["diagnostic"].is_null(), diagnostic.is_null());
    // Removes the two fields that must differ between the runs. They were checked above, so this
    // has to come after those checks; all that is left must be equal.
    for (json* document : {&notShownDocument, &shownDocument}) {
        document->erase("status");
        (*document)["errors"][0].erase("reported");
    }
    EXPECT_EQ(notShownDocument, shownDocument);
}

// Names each test after its case, as in
// Cases/CommandFailureTest.TextSaysTheCodeAndWhatIsWrong/UnknownTable, instead of by a running
// number.
INSTANTIATE_TEST_SUITE_P(Cases, CommandFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The same failure at two levels: -q leaves just the line with the code, and -v adds a third line
// that keeps the driver's own "[SQLite]" mark, which the shorter reason omits.
TEST_F(CommandTest, QuietHidesTheReasonAndVerboseAddsTheFullDiagnostic) {
    const std::vector<std::string> args{"column", "demo", "no_such_table", "name"};
    const std::string failure =
        "sqlgate: 155 Could not prepare SQL statement - possible invalid column, table name or "
        "wherevalue";
    EXPECT_EQ(Lines(RunSqlgate(With(args, {"-q"})).err), std::vector<std::string>{failure});
    EXPECT_EQ(Lines(RunSqlgate(With(args, {"-v"})).err),
              (std::vector<std::string>{
                  failure, "  data source: [HY000] no such table: no_such_table (1)",
                  "  diagnostic: SQLSTATE HY000: [SQLite]no such table: no_such_table (1)"}));
}

// Asks for showing and posting at once; posting must win, so reported is false although
// --interactive is given.
TEST_F(CommandTest, PostingReplacesShowingAndSaysWhatWasPosted) {
    const auto outcome = RunSqlgate({"column", "demo", "no_such_table", "name", "--interactive",
                                     "--env", "DBOPTIKPostError=1", "--json", "-q"});
    EXPECT_EQ(outcome.exit, 1);
    const std::string message =
        "<Data Access Application Layer>Could not prepare SQL statement - possible invalid "
        "column, table name or wherevalue";
    // With -q the data source's reason is left out, so the posted line comes directly after the
    // line with the code, at index 1.
    EXPECT_EQ(Lines(outcome.err)[1], "  posted to $DBOPTIKLastError: " + message);
    // auto copies the element out of the parsed document, which is a temporary and gone after this
    // statement; a reference into it would dangle.
    const auto error = json::parse(outcome.out)["errors"][0];
    EXPECT_EQ(error["posted"], message);
    EXPECT_EQ(error["reported"], false) << "nothing may be shown when posting";
}

TEST_F(CommandTest, ShowSqlPrintsTheStatementsTheDriverSent) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> sql;         // as the driver sent them; none when refused first
        std::vector<std::string> shown = {};  // the text lines, when escapes change them
    };
    // The blanks are part of the expectation: two before DISTINCT, one after a text or time key,
    // none after a number. A quote in a key is doubled for SQL, and a backslash is doubled only in
    // the text output. The large number key passes through a double, so its last digits are
    // rounded. A time without seconds gets ":00", and a date alone becomes a timestamp literal.
    // The missing table is still listed because its statement was sent, while the name with a
    // blank is refused first and gives an empty list.
    const std::vector<Case> cases{
        {{"lookup", "demo", "staff", "name", "name", "Dmitri O'Neill", "x\\y"},
         {"SELECT name from staff WHERE name = 'Dmitri O''Neill' OR name = 'x\\y' "},
         {"sql: SELECT name from staff WHERE name = 'Dmitri O''Neill' OR name = 'x\\\\y' "}},
        {{"lookup", "demo", "staff", "name", "id", "n:9223372036854775807"},
         {"SELECT name from staff WHERE id = 9.223372036854776e+018"}},
        {{"lookup", "demo", "staff", "name", "hired", "t:2021-01-04", "t:12:30", "--distinct",
          "--descending"},
         {"SELECT  DISTINCT name from staff WHERE hired = {ts '2021-01-04'}  OR hired = "
          "{t '12:30:00'}  ORDER BY name DESC"}},
        {{"command", "demo", "SELECT 'a\nb'"}, {"SELECT 'a\nb'"}, {"sql: SELECT 'a\\nb'"}},
        {{"column", "demo", "no_such_table", "name"}, {"SELECT name from no_such_table"}},
        {{"column", "demo", "my table", "name"}, {}},
    };
    for (const auto& c : cases) {
        const auto outcome = RunSqlgate(With(c.args, {"--show-sql", "--json", "-q"}));
        const auto document = json::parse(outcome.out);
        EXPECT_EQ(document["sql"], json(c.sql)) << c.args[2];
        const auto text = RunSqlgate(With(c.args, {"--show-sql", "-q"}));
        std::vector<std::string> expected = c.shown;
        // Most statements print unchanged, so their text lines are derived from sql; a case fills
        // shown only when escaping makes them differ.
        if (expected.empty()) {
            for (const auto& statement : c.sql)
                expected.push_back("sql: " + statement);
        }
        auto lines = Lines(text.err);
        // The statements come first on standard error, and the lines of a failure that may follow
        // are cut off here. Taking the smaller size keeps resize from adding empty lines when
        // fewer were printed, so a failed comparison shows the real output.
        lines.resize(std::min(lines.size(), expected.size()));
        EXPECT_EQ(lines, expected) << c.args[2];
    }
}

// A platform character set of one byte a character, as on a Western
// Windows, for the tests of one run; the run after it has the suite's own.
class WesternPlatformTest : public CommandTest {
  protected:
    // Runs before each test of this fixture, and the child process inherits the variable.
    // GoogleTest calls TearDown even after a failed ASSERT, so the setting cannot reach the tests
    // of other fixtures.
    void SetUp() override { setenv("SQLGATE_PLATFORM_CHARSET", "windows-1252", 1); }
    void TearDown() override { unsetenv("SQLGATE_PLATFORM_CHARSET"); }
};

// The letter ë is one byte in windows-1252 and two in UTF-8, so the table name has to be converted
// on its way to the driver and back again. The missing table makes it return by two routes, in the
// statement that was sent and in the data source's reason.
TEST_F(WesternPlatformTest, StatementsAndReasonsPrintInTheCommandsOwnCharacters) {
    const auto text = RunSqlgate({"column", "demo", "Zoë", "name", "--show-sql"});
    EXPECT_EQ(Lines(text.err),
              (std::vector<std::string>{"sql: SELECT name from Zoë",
                                        "sqlgate: 155 Could not prepare SQL statement - possible "
                                        "invalid column, table name or wherevalue",
                                        "  data source: [HY000] no such table: Zoë (1)"}));
    const auto document =
        json::parse(RunSqlgate({"column", "demo", "Zoë", "name", "--show-sql", "--json"}).out);
    EXPECT_EQ(document["sql"], json::parse(R"(["SELECT name from Zoë"])"));
    EXPECT_EQ(document["errors"][0]["diagnostic"]["text"], "no such table: Zoë (1)");
}

TEST_F(WesternPlatformTest, TextsThePlatformCannotHoldAreRefusedWithAHint) {
    // Starts with a blank because each case puts its subject in front, such as "the key" with the
    // key itself.
    const std::string remedy =
        " holds characters that the platform character set windows-1252 cannot hold: name one "
        "that does in SQLGATE_PLATFORM_CHARSET (such as UTF-8, where the ODBC driver takes UTF-8)";
    // In the second case the first key fits the character set and the second doesn't, so the hint
    // must name the right one and not simply the first. For a statement the hint leaves out the
    // text.
    const struct {
        std::vector<std::string> args;
        std::string hint;
    } cases[] = {
        {{"lookup", "demo", "staff", "name", "name", "李小龙"}, "the key 李小龙" + remedy},
        {{"lookup", "demo", "staff", "name", "name", "Zoë", "李小龙"}, "the key 李小龙" + remedy},
        {{"command", "demo", "SELECT '李'"}, "the statement" + remedy},
        {{"column", "demo", "staff", "name", "--user", "李"}, "the user ID 李" + remedy},
    };
    for (const auto& c : cases) {
        // With --show-sql a statement that was sent would put a "sql: " line first. The exact
        // comparison below has no such line, which proves that the refusal came before sending.
        const auto outcome = RunSqlgate(With(c.args, {"--show-sql"}));
        EXPECT_EQ(outcome.exit, 1);
        EXPECT_EQ(Lines(outcome.err),
                  (std::vector<std::string>{"sqlgate: 122 Invalid @Db function parameter",
                                            "  hint: " + c.hint}))
            << "nothing may be sent";
    }
}

#ifndef _WIN32
// The driver manager answers IM002 for a data source that is there but
// whose ODBC driver is not: the hint tells the two apart.
TEST_F(CommandTest, DataSourceWhoseDriverIsNotRegisteredIsToldApart) {
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // six X characters.
    char folder[] = "/tmp/sqlgate-sources-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string sources = std::string(folder) + "/odbc.ini";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the child process reads the file.
    std::ofstream(sources) << "[nodriver]\nDriver = No Such Driver\n";
    // Replaces the user's file only. ODBCSYSINI still leads to the demo folder, so the hint is
    // expected to name the odbcinst.ini found there.
    setenv("ODBCINI", sources.c_str(), 1);
    const auto outcome = RunSqlgate({"command", "nodriver", "SELECT 1", "-q", "--json"});
    // Restored right after the run and before the check, so a failure cannot leave the later tests
    // with this file.
    setenv("ODBCINI", SQLGATE_DEMO_DIR "/odbc.ini", 1);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(
        json::parse(outcome.out)["errors"][0]["hint"],
        "the data source nodriver names the ODBC driver No Such Driver, which " SQLGATE_DEMO_DIR
        "/odbcinst.ini does not register (odbcinst -q -d lists the ones it does)");
}
#endif

// The text output pads its columns to the widest entry, so "user" gets two more blanks than
// "system". The JSON names the files that were read, which is null on Windows, where the data
// sources do not come from such files.
TEST_F(CommandTest, SourcesListsTheDataSourcesInTextAndJson) {
    const auto text = RunSqlgate({"sources"});
    EXPECT_EQ(text.exit, 0) << text.err;
    EXPECT_EQ(Lines(text.out),
              (std::vector<std::string>{"demo  user    SQLite3", "demo  system  SQLite3"}));
    const auto document = json::parse(RunSqlgate({"sources", "--json"}).out);
    EXPECT_EQ(document["sources"], json::parse(R"([
        {"name": "demo", "scope": "user", "driver": "SQLite3"},
        {"name": "demo", "scope": "system", "driver": "SQLite3"}])"));
#ifdef _WIN32
    EXPECT_TRUE(document["files"].is_null());
#else
    EXPECT_EQ(document["files"]["user"], SQLGATE_DEMO_DIR "/odbc.ini");
    EXPECT_EQ(document["files"]["system"], SQLGATE_DEMO_DIR "/odbc.ini");
#endif
}

// One request of a batch: its line, and the command line of the same
// request run alone (none for a line that is no request), or the usage
// error its answer holds.
struct BatchCase {
    std::string request;
    // Empty marks a line that is no request; the check then uses usage and does not run the
    // command a second time.
    std::vector<std::string> alone;
    std::string usage = "";
};

TEST_F(CommandTest, BatchAnswersEachLineAsTheRequestRunAloneWould) {
    const BatchCase cases[] = {
        {R"({"command": "column", "source": "demo", "table": "staff", "column": "name",
             "ascending": true})",
         {"column", "demo", "staff", "name", "--ascending"}},
        {R"({"command": "lookup", "source": "demo", "table": "staff", "column": "name",
             "keycolumn": "id", "keys": [4, 1]})",
         {"lookup", "demo", "staff", "name", "id", "--keys", "number", "4", "1"}},
        {R"({"command": "lookup", "source": "demo", "table": "staff", "column": "name",
             "keycolumn": "hired", "keys": "2021-01-04", "kind": "time", "distinct": true})",
         {"lookup", "demo", "staff", "name", "hired", "t:2021-01-04", "--distinct"}},
        {R"({"command": "lookup", "source": "demo", "table": "staff", "column": "name",
             "keycolumn": "name", "keys": ["-v", "--json"]})",
         {"lookup", "demo", "staff", "name", "name", "--", "-v", "--json"}},
        {R"({"command": "command", "source": "demo", "statement": "SELECT rating FROM staff",
             "null": "n:-1"})",
         {"command", "demo", "SELECT rating FROM staff", "--null", "n:-1"}},
        {R"({"command": "column", "source": "demo", "table": "log", "column": "message"})",
         {"column", "demo", "log", "message"}},
        {R"({"command": "command", "source": "demo", "statement": "SELEC 1"})",
         {"command", "demo", "SELEC 1"}},
        {R"({"command": "column", "source": "demo", "table": "my table", "column": "name"})",
         {"column", "demo", "my table", "name"}},
        {"column demo staff name", {}, "a request is one JSON object a line"},
        // Cut at the zero byte, each would run as its first part.
        {R"({"command": "command", "source": "demo", "statement": "SELECT 'cut'\u0000 || 'whole'"})",
         {},
         "a request's texts cannot hold a zero byte"},
        {R"({"command": "lookup", "source": "demo", "table": "staff", "column": "name",
             "keycolumn": "dept", "keys": ["sales", "sales\u0000x"]})",
         {},
         "a request's texts cannot hold a zero byte"},
        {R"({"command": "column", "source": "demo", "table": "staff", "column": "name",
             "distinct\u0000x": true})",
         {},
         "a request's texts cannot hold a zero byte"},
        {R"({"command": "drop", "source": "demo"})",
         {},
         "a request's \"command\" is column, lookup or command"},
        {R"({"command": "lookup", "source": "demo", "table": "staff", "column": "name"})",
         {},
         "keycolumn is required"},
        {R"({"command": "column", "source": "demo", "table": "staff", "column": "name",
             "driver": "other.so"})",
         {},
         "a request cannot set \"driver\""},
        {R"({"command": "column", "source": "demo", "table": "staff", "column": "name",
             "h": true})",
         {},
         "a request cannot set \"h\""},
    };
    std::string input;
    for (const auto& c : cases) {
        // One line a request, with a blank line between them, which answers nothing.
        const json request = json::parse(c.request, nullptr, false);
        input += (request.is_discarded() ? c.request : request.dump()) + "\n\n";
    }
    const auto batch = RunSqlgate({"batch"}, input);
    // One line that is no request is enough for exit code 2, even though the other requests were
    // answered.
    EXPECT_EQ(batch.exit, 2) << "a line was no request";
    const auto answers = Lines(batch.out);
    // Also proves that the blank lines gave no answer. The loop needs it, since it pairs answer
    // and case by index.
    ASSERT_EQ(answers.size(), std::size(cases)) << batch.out;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const BatchCase& c = cases[i];
        json answer = json::parse(answers[i]);
        if (c.alone.empty()) {
            // A line that was never run has no status to give; null sets it apart from a request
            // that ran and failed, which has a number.
            EXPECT_TRUE(answer["status"].is_null()) << c.request;
            EXPECT_EQ(answer["errors"][0]["message"], c.usage) << c.request;
            continue;
        }
        auto args = c.alone;
        // Inserted right after the subcommand and not appended, because one case ends in "--" and
        // its keys: options added there would be looked up as names. --no-interactive is needed
        // because the answers of the batch are compared as failures that were not shown.
        args.insert(args.begin() + 1, {"--json", "--no-interactive"});
        const auto alone = RunSqlgate(args);
        // Compares the whole documents, so warnings, failures and the status of a batch answer
        // must match those of the single run, not only its entries.
        EXPECT_EQ(answer, json::parse(alone.out)) << c.request;
    }
}

// Lines a batch must answer as no request, each with one line of JSON, and
// go on to the next: none may end the batch or write past its line.
TEST_F(CommandTest, BatchAnswersAMalformedLineOnItsLineAndGoesOn) {
    // An unfinished object: each case adds one more field and the closing brace, so everything but
    // that field is valid.
    const std::string column =
        R"({"command": "column", "source": "demo", "table": "staff", "column": "name", )";
    // The last case nests 100000 lists in each other, which would exhaust the stack of a reader
    // that calls itself for every level. It must get the same kind of answer as any other wrong
    // value.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"command": 5, "source": "demo"})",
         "a request's \"command\" is column, lookup or command"},
        {R"({"command": ["column"], "source": "demo"})",
         "a request's \"command\" is column, lookup or command"},
        {R"({"source": "demo"})", "a request's \"command\" is column, lookup or command"},
        // A field name holding '=' or starting with '-' is read as an option with
        // a value, past the options a request cannot set.
        {column + R"("help=1": true})", "\"help=1\" is no option's name"},
        {column + R"("driver=other.so": true})", "\"driver=other.so\" is no option's name"},
        {column + R"("-json": true})", "\"-json\" is no option's name"},
        {column + R"("": true})", "\"\" is no option's name"},
        {column + R"("x": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "\"x\" takes true or false, a text, a number or a list of them"},
    };
    std::string input;
    for (const auto& [line, message] : cases)
        input += line + "\n";
    // A valid request at the end shows that the batch still works after all the refused lines. It
    // sorts ascending, so its first entry is known.
    input += column + "\"ascending\": true}\n";
    const auto batch = RunSqlgate({"batch"}, input);
    EXPECT_EQ(batch.exit, 2) << batch.err;
    const auto answers = Lines(batch.out);
    ASSERT_EQ(answers.size(), std::size(cases) + 1) << batch.out;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Parses without exceptions, so an answer that is not JSON fails the next check and is
        // printed, instead of ending the test without a trace of it.
        const json answer = json::parse(answers[i], nullptr, false);
        ASSERT_TRUE(answer.is_object()) << answers[i];
        // Cuts the request in the failure message, because the nested one is more than 200000
        // characters long.
        EXPECT_TRUE(answer["status"].is_null()) << cases[i].first.substr(0, 200);
        EXPECT_EQ(answer["errors"][0]["message"], cases[i].second) << cases[i].first.substr(0, 200);
    }
    EXPECT_EQ(json::parse(answers.back())["entries"][0], "Ada Lindqvist");
}

#ifndef _WIN32
// The section name of the file becomes the name of the data source, so control characters can come
// in through it as well as through values and messages.
TEST_F(CommandTest, SourcesEscapesANameInTextAndKeepsItExactInJson) {
    const std::string file = ::testing::TempDir() + "sqlgate-escaped-source.ini";
    std::ofstream(file) << "[a\x1b[2J\rb]\nDriver = SQLite3\n";
    setenv("ODBCINI", file.c_str(), 1);
    const auto text = RunSqlgate({"sources"});
    const auto document = json::parse(RunSqlgate({"sources", "--json"}).out);
    // Set back before the checks, and after both runs, which need the temporary file.
    setenv("ODBCINI", SQLGATE_DEMO_DIR "/odbc.ini", 1);
    std::remove(file.c_str());
    EXPECT_EQ(text.exit, 0) << text.err;
    // The user's data sources are listed before the system's, so the name is on the first line.
    // at() throws if nothing was printed, where an index would read past the end.
    EXPECT_EQ(Lines(text.out).at(0), "a\\x1b[2J\\rb  user    SQLite3");
    EXPECT_EQ(document["sources"][0]["name"], "a\x1b[2J\rb");
}
#endif

// The driver's path goes into the message of a driver that does not load,
// whichever part of the command loads it.
TEST_F(CommandTest, ADriverThatDoesNotLoadIsToldEscaped) {
    const std::string path = "/nonexistent/x\x1b[2J\r.module";
    // The first two runs get the path through --driver, the last through SQLGATE_DRIVER, so the
    // message is checked for both ways of naming a driver.
    const std::vector<std::vector<std::string>> runs{
        {"column", "demo", "staff", "name", "--driver", path},
        {"sources", "--driver", path},
        {"--version"},
    };
    setenv("SQLGATE_DRIVER", path.c_str(), 1);
    for (const auto& args : runs) {
        const auto outcome = RunSqlgate(args);
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(outcome.exit, 1);
        // Checks the message up to the escaped carriage return; the rest of the text is left open.
        // The check after it makes sure that the escape character doesn't appear anywhere else in
        // raw form.
        EXPECT_NE(outcome.err.find("sqlgate: cannot load the driver: /nonexistent/x\\x1b[2J\\r"),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos) << outcome.err;
    }
    unsetenv("SQLGATE_DRIVER");
}

#ifndef _WIN32
// A driver copied into a folder of its own, whose name holds control
// characters, without the data-access library beside it.
TEST_F(CommandTest, VersionEscapesThePathsItNames) {
    namespace fs = std::filesystem;
    // The folder's name holds a real escape character, so every path below it has one too.
    const fs::path folder = fs::path(::testing::TempDir()) / "sqlgate-\x1b[2J";
    fs::create_directories(folder);
    const fs::path driver = folder / "libsqlgate.so";
    // Overwrites a copy that an interrupted run may have left behind, since the folder's name is
    // the same each time.
    fs::copy_file(fs::path(SQLGATE_COMMAND).parent_path() / "libsqlgate.so", driver,
                  fs::copy_options::overwrite_existing);
    setenv("SQLGATE_DRIVER", driver.c_str(), 1);
    const auto outcome = RunSqlgate({"--version"});
    // The variable and the folder are cleared before the checks, because a failing ASSERT would
    // leave the test at once.
    unsetenv("SQLGATE_DRIVER");
    fs::remove_all(folder);
    // A library that is not loaded is reported on its line and does not make --version fail.
    EXPECT_EQ(outcome.exit, 0) << outcome.err;
    const auto lines = Lines(outcome.out);
    ASSERT_EQ(lines.size(), 3u) << outcome.out;
    EXPECT_NE(lines[1].find("sqlgate-\\x1b[2J/libsqlgate.so)"), std::string::npos) << lines[1];
    // Comparing the result of rfind with 0 means "starts with". What follows the bracket is
    // checked only for the escaped folder name.
    EXPECT_EQ(lines[2].rfind("data-access library not loaded (", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("sqlgate-\\x1b[2J/"), std::string::npos) << lines[2];
    EXPECT_EQ(outcome.out.find('\x1b'), std::string::npos) << outcome.out;
}
#endif

// The statement alone would print one line, so 18 lines show that the contributor list was given
// in place of its result.
TEST_F(CommandTest, CreditsAnswerTheContributorList) {
    const auto outcome = RunSqlgate({"command", "demo", "SELECT 1", "--credits"});
    EXPECT_EQ(outcome.exit, 0) << outcome.err;
    EXPECT_EQ(Lines(outcome.out).size(), 18u);
}

// A usage error exits with 2, where a failed request exits with 1, so a script can tell them
// apart. Standard error holds exactly the message and the help command that fits, which names the
// subcommand if one was recognised.
TEST_F(CommandTest, UsageErrorsAreOneLineAndTheWayToTheHelp) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
        std::string help;
    };
    // The last four cases guard against a forgotten value: an option word after an option that
    // needs a value is refused instead of taken, in the long form, the short form and for several
    // short options in one word. The message gives the form with "=" as the way to mean it
    // literally.
    const std::vector<Case> cases{
        {{}, "a command is required: column, lookup, command, batch or sources", "sqlgate --help"},
        {{"frobnicate", "demo"},
         "unknown command 'frobnicate': the commands are column, lookup, command, batch and "
         "sources",
         "sqlgate --help"},
        {{"column", "demo", "staff"}, "column is required", "sqlgate column --help"},
        {{"lookup", "demo", "staff", "name", "id", "--keys", "number", "five"},
         "not a number key: five",
         "sqlgate lookup --help"},
        {{"lookup", "demo", "staff", "name", "id", "n:1", "t:2020-01-01"},
         "all keys of one lookup must be of one kind: 2020-01-01",
         "sqlgate lookup --help"},
        {{"column", "demo", "staff", "name", "--ascending", "--descending"},
         "--ascending and --descending exclude each other",
         "sqlgate column --help"},
        {{"command", "demo", "SELECT 1", "--null", "n:zero"},
         "not a number replacement: n:zero",
         "sqlgate command --help"},
        {{"column", "demo", "staff", "name", "--password", "secret"},
         "a password source is prompt, file:PATH or env:NAME; a password itself is never taken "
         "from the command line",
         "sqlgate column --help"},
        {{"column", "demo", "staff", "name", "--null", "--json"},
         "--null takes a value, not the option --json (to give that word as its value, write "
         "--null=--json)",
         "sqlgate column --help"},
        {{"lookup", "demo", "staff", "name", "id", "1", "--user", "-q"},
         "--user takes a value, not the option -q (to give that word as its value, write "
         "--user=-q)",
         "sqlgate lookup --help"},
        {{"column", "demo", "staff", "name", "--user", "-qv"},
         "--user takes a value, not the option -qv (to give that word as its value, write "
         "--user=-qv)",
         "sqlgate column --help"},
        {{"command", "demo", "SELECT 1", "--raw", "--help"},
         "--raw takes a value, not the option --help (to give that word as its value, write "
         "--raw=--help)",
         "sqlgate command --help"},
    };
    for (const auto& c : cases) {
        const auto outcome = RunSqlgate(c.args);
        EXPECT_EQ(outcome.exit, 2) << c.error;
        EXPECT_EQ(Lines(outcome.err),
                  (std::vector<std::string>{"sqlgate: " + c.error, "Run '" + c.help + "'"}));
    }
}

// The null is replaced by the text --json, and that text is printed as a plain line. Had the word
// also been read as an option, the output would be a JSON document.
TEST_F(CommandTest, AValueWrittenWithItsOptionMayLookLikeAnOption) {
    const auto outcome = RunSqlgate(
        {"command", "demo", "SELECT NULL", "--null=--json", "--user=-q", "--no-interactive"});
    EXPECT_EQ(outcome.exit, 0) << outcome.err;
    EXPECT_EQ(Lines(outcome.out), std::vector<std::string>{"--json"});
}

// A repeatable option takes one value each time it stands: the word after
// that value is the next argument, here the second key.
TEST_F(CommandTest, ARepeatableOptionTakesOneValueEachTime) {
    // A variable of the test's own: Wine's C runtime has no PATH to read.
    setenv("SQLGATE_COMMAND_TEST_SECRET", "unused by SQLite", 1);
    // Each option is placed between the keys sales and audit, where a greedy one would swallow
    // audit as a second value. The expected names would show it: Björn Åström and Fatima Zahra
    // come from audit, so only the other two would be left.
    const std::vector<std::vector<std::string>> options{
        {"--user", "alice"},
        {"--password", "env:SQLGATE_COMMAND_TEST_SECRET"},
        {"--env", "DBOPTIKLoginTimeout=5"},
        {"--raw", "DISTINCT"}};
    for (const auto& option : options) {
        const auto outcome =
            RunSqlgate(With(With({"lookup", "demo", "staff", "name", "dept", "sales"}, option),
                            {"audit", "--ascending", "--no-interactive"}));
        EXPECT_EQ(outcome.exit, 0) << outcome.err;
        EXPECT_EQ(Lines(outcome.out), (std::vector<std::string>{"Ada Lindqvist", "Björn Åström",
                                                                "Chloé Dubois", "Fatima Zahra"}))
            << option[0];
    }
}

// A failure of the command's own, found before any request or keeping the
// driver from starting, is a JSON failure too when JSON was asked for.
TEST_F(CommandTest, FailuresOfTheCommandsOwnAreJsonWhenAsked) {
    struct Case {
        std::vector<std::string> args;
        int exit;
    };
    // Exit code 2 stands for a command line that is wrong, 1 for a driver that does not load. In
    // the first case --json is refused as the value of --null and still counts as asking for JSON;
    // in the third it is written as --json=true.
    const std::vector<Case> cases{
        {{"column", "demo", "staff", "name", "--null", "--json"}, 2},
        {{"column", "demo", "staff", "--json"}, 2},
        {{"column", "demo", "staff", "name", "--json=true", "--null", "-q"}, 2},
        {{"column", "demo", "staff", "name", "--json", "--password", "env:SQLGATE_NO_SUCH_KEY"}, 2},
        {{"command", "demo", "SELECT 1", "--json", "--env", "novalue"}, 2},
        {{"column", "demo", "staff", "name", "--json", "--driver", "/nonexistent/sqlgate.module"},
         1},
        {{"sources", "--json", "--driver", "/nonexistent/sqlgate.module"}, 1},
    };
    for (const auto& c : cases) {
        const auto outcome = RunSqlgate(c.args);
        SCOPED_TRACE(outcome.err);
        EXPECT_EQ(outcome.exit, c.exit);
        const auto document = json::parse(outcome.out);
        EXPECT_TRUE(document["status"].is_null());
        EXPECT_EQ(document["warnings"], json::array());
        // Needed before the element below is read, since an empty array has none.
        ASSERT_EQ(document["errors"].size(), 1u);
        const auto& error = document["errors"][0];
        EXPECT_TRUE(error["code"].is_null());
        // The message is also written as text on standard error, with the command's name in front,
        // so asking for JSON adds the document and takes nothing away.
        EXPECT_EQ("sqlgate: " + error["message"].get<std::string>(), Lines(outcome.err).at(0));
        EXPECT_EQ(error["reported"], false);
    }
}

TEST_F(CommandTest, HelpNamesTheCommandAndEveryOptionPlainly) {
    for (const char* subcommand : {"column", "lookup", "command"}) {
        const auto outcome = RunSqlgate({subcommand, "--help"});
        EXPECT_EQ(outcome.exit, 0);
        const auto lines = Lines(outcome.out);
        // The usage line is the second one, so there must be at least two before it is read.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(
            lines[1].rfind(std::string("Usage: sqlgate ") + subcommand + " [OPTIONS] source", 0),
            0u)
            << lines[1];
        for (const char* option : {"--password", "--driver", "--json", "-q,--quiet", "--null"})
            EXPECT_NE(outcome.out.find(option), std::string::npos) << subcommand << option;
        // These fragments may not occur anywhere in the help, so the description of an option
        // cannot use a brace or the word TEXT either.
        for (const char* artefact : {"{", "Excludes", "TEXT", " in ["})
            EXPECT_EQ(outcome.out.find(artefact), std::string::npos) << subcommand << artefact;
    }
    // When a kept connection serves a later request: in a batch.
    const auto batch = RunSqlgate({"batch", "--help"}).out;
    EXPECT_NE(batch.find("with --keep-connections a request reuses the connection"),
              std::string::npos)
        << batch;
    const auto column = RunSqlgate({"column", "--help"}).out;
    // Takes the help from the first mention of the option on; the next line cuts it at the line
    // end, so the remark must stand on the same line as the option. If the option is missing,
    // substr throws and the test fails.
    const auto keep = column.substr(column.find("--keep-connections"));
    EXPECT_NE(keep.substr(0, keep.find('\n')).find("(sqlgate batch)"), std::string::npos) << keep;
    const auto command = RunSqlgate({"command", "--help"}).out;
    const auto update = command.substr(command.find("--update"));
    EXPECT_NE(update.substr(0, update.find('\n')).find("ignores"), std::string::npos) << update;
}

// The command, the driver and the data-access library must all report the version the tests were
// built with, so a stale driver or library beside the command is noticed. Only the start of the
// last two lines is compared, because a path that depends on the machine follows.
TEST_F(CommandTest, VersionNamesTheCommandDriverAndLibraryVersions) {
    const auto outcome = RunSqlgate({"--version"});
    EXPECT_EQ(outcome.exit, 0) << outcome.err;
    const auto lines = Lines(outcome.out);
    ASSERT_EQ(lines.size(), 3u) << outcome.out;
    const std::string version = SQLGATE_VERSION;
    EXPECT_EQ(lines[0], "sqlgate " + version);
    EXPECT_EQ(lines[1].rfind("driver " + version + " (", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("data-access library " + version + " (", 0), 0u) << lines[2];
}

}  // namespace
