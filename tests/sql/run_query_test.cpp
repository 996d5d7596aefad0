// Column and lookup queries: the exact statement given to the data-access
// library, the names it refuses, its length limits and its failures.
#include "sqlgate/sql/run_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "sql_test.h"
#include "sqlgate/core/driver_state.h"

namespace {

using nfolio::Bytes;
using nfolio::NumberRangeValue;
using nfolio::NumberValue;
using nfolio::TextListValue;
using nfolio::TextValue;
using nfolio::TimeRangeValue;
using nfolio::TimeValue;

class RunQueryTest : public SqlTest {
  protected:
    // RunQuery serves both column and lookup queries, so the function number is a parameter here
    // and decides how many values are expected: two or three for FN_COLUMN, four or five for
    // FN_LOOKUP.
    Outcome Query(std::uint16_t function, const std::vector<Bytes>& values,
                  const std::vector<std::uint32_t>& lengths = {},
                  std::optional<std::uint16_t> count = std::nullopt) {
        return Run(&RunQuery, function, values, lengths, count);
    }

    // Puts the parameters in the order a lookup expects: table, column, key column, keys, options.
    // Without options only four are passed, which differs from passing an empty fifth. The names
    // are strings and not C strings, so a test can hand over a name with a zero byte in it.
    Outcome Lookup(const std::string& table, const std::string& column,
                   const std::string& keyColumn, const Bytes& keys,
                   std::optional<Bytes> options = std::nullopt) {
        std::vector<Bytes> values{TextValue(table), TextValue(column), TextValue(keyColumn), keys};
        if (options)
            values.push_back(*options);
        return Query(FN_LOOKUP, values);
    }

    // Expects status and, when the statement was sent, exactly statement.
    void ExpectStatement(const Outcome& outcome, DriverStatus status,
                         const std::string& statement) const {
        // For any status but STATUS_OK the statement argument is not looked at, and callers pass
        // an empty one. What counts then is that the library got neither a text nor an execute
        // call.
        EXPECT_EQ(outcome.status, status);
        if (status == STATUS_OK) {
            EXPECT_EQ(scripted::LastQueryText(), statement);
            ASSERT_TRUE(outcome.list.has_value());
            // One row holding "x" is the answer expected from a script whose rows the test has not
            // changed.
            EXPECT_EQ(outcome.list->texts, std::vector<std::string>{"x"});
        } else {
            EXPECT_EQ(CallsTo("QuerySetText"), 0u);
            EXPECT_EQ(CallsTo("StatementExecute"), 0u);
        }
    }
};

struct StatementCase {
    const char* name;
    std::uint16_t function;
    std::vector<Bytes> values;
    // The whole expected text, blanks included, since it is compared character by character.
    const char* statement;
};

TEST_F(RunQueryTest, WritesEachStatementFormExactly) {
    // An hour of -1 leaves out the time of day and a year of -1 leaves out the date. The three
    // values therefore lead to three literals: {ts '2024-03-05 14:30:07'}, {ts '2024-03-05'} and
    // {t '09:05:00'}. A date alone is still written with ts.
    const nfolio::Time dateAndTime = MakeTime(2024, 3, 5, 14, 30, 7);
    const nfolio::Time dateOnly = MakeTime(2024, 3, 5, -1, 0, 0);
    const nfolio::Time timeOnly = MakeTime(-1, 0, 0, 9, 5, 0);
    // The uneven blanks are part of the expected text. DISTINCT brings a blank of its own, hence
    // two after SELECT. The first text key has no blank after it, but each later one does, so
    // 'audit' is followed by two blanks before the next OR and 'it' ends the statement with one.
    // Time literals have a trailing blank even when first, and numbers have none. Text keys get
    // their quotes doubled: O'Neil becomes 'O''Neil', which keeps the whole key inside its
    // literal.
    const std::vector<StatementCase> cases = {
        {"column", FN_COLUMN, {TextValue("staff"), TextValue("name")}, "SELECT name from staff"},
        {"column distinct ascending",
         FN_COLUMN,
         {TextValue("staff"), TextValue("name"), TextListValue({"DISTINCT", "ASCENDING"})},
         "SELECT  DISTINCT name from staff ORDER BY name ASC"},
        {"column descending",
         FN_COLUMN,
         {TextValue("staff"), TextValue("name"), TextValue("DESCENDING")},
         "SELECT name from staff ORDER BY name DESC"},
        {"one number key",
         FN_LOOKUP,
         {TextValue("staff"), TextValue("name"), TextValue("id"), NumberValue(5)},
         "SELECT name from staff WHERE id = 5"},
        {"two number keys",
         FN_LOOKUP,
         {TextValue("staff"), TextValue("name"), TextValue("id"), NumberRangeValue({5, 0.5}, 2)},
         "SELECT name from staff WHERE id = 5 OR id = 0.5"},
        {"number range of one key",
         FN_LOOKUP,
         {TextValue("staff"), TextValue("name"), TextValue("id"), NumberRangeValue({-12.25})},
         "SELECT name from staff WHERE id = -12.25"},
        {"text keys",
         FN_LOOKUP,
         {TextValue("staff"), TextValue("name"), TextValue("dept"),
          TextListValue({"sales", "audit", "it"})},
         "SELECT name from staff WHERE dept = 'sales' OR dept = 'audit'  OR dept = 'it' "},
        {"quote doubled",
         FN_LOOKUP,
         {TextValue("staff"), TextValue("name"), TextValue("last"),
          TextListValue({"O'Neil", "'; DROP TABLE staff; --"})},
         "SELECT name from staff WHERE last = 'O''Neil' OR last = '''; DROP TABLE staff; --' "},
        {"date and time key",
         FN_LOOKUP,
         {TextValue("staff"), TextValue("name"), TextValue("hired"), TimeValue(dateAndTime)},
         "SELECT name from staff WHERE hired = {ts '2024-03-05 14:30:07'} "},
        {"date key",
         FN_LOOKUP,
         {TextValue("staff"), TextValue("name"), TextValue("hired"), TimeValue(dateOnly)},
         "SELECT name from staff WHERE hired = {ts '2024-03-05'} "},
        {"time of day key",
         FN_LOOKUP,
         {TextValue("staff"), TextValue("name"), TextValue("starts"), TimeValue(timeOnly)},
         "SELECT name from staff WHERE starts = {t '09:05:00'} "},
        {"mixed time keys",
         FN_LOOKUP,
         {TextValue("staff"), TextValue("name"), TextValue("at"),
          TimeRangeValue({timeOnly, dateAndTime})},
         "SELECT name from staff WHERE at = {t '09:05:00'}  OR at = {ts '2024-03-05 14:30:07'} "},
        {"lookup sorted descending",
         FN_LOOKUP,
         {TextValue("staff"), TextValue("name"), TextValue("dept"),
          TextListValue({"sales", "audit"}), TextValue("DESCENDING")},
         "SELECT name from staff WHERE dept = 'sales' OR dept = 'audit'  ORDER BY name DESC"},
    };
    for (const StatementCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase();
        ExpectStatement(Query(c.function, c.values), STATUS_OK, c.statement);
    }
}

TEST_F(RunQueryTest, HandsTheTextToTheStatementsQueryAndExecutesWithoutText) {
    ASSERT_EQ(Query(FN_COLUMN, {TextValue("staff"), TextValue("name")}).status, STATUS_OK);
    // The query bound to the statement is found in a pass of its own, so the check below does not
    // depend on whether the binding or the text comes first.
    std::string query;
    for (const scripted::Call& call : scripted::Calls()) {
        if (call.entry == "StatementBindQuery")
            query = call.args.at(1);
    }
    for (const scripted::Call& call : scripted::Calls()) {
        if (call.entry == "QuerySetText") {
            // The text must go to the very query that the statement was bound to. The length
            // handed over is 22, the characters of "SELECT name from staff" without a terminator.
            EXPECT_EQ(call.args.at(0), query);
            EXPECT_EQ(call.args.at(2), "22");
        }
    }
    // Without this count the loop above would also pass if no text had been set at all.
    EXPECT_EQ(CallsTo("QuerySetText"), 1u);
    EXPECT_EQ(CallsTo("StatementExecute"), 1u);
    // The statement already has its text through the bound query, so the execute call carries
    // none.
    EXPECT_EQ(scripted::LastExecuteText(), "");
}

// A name as typed and as written for a system that quotes with double
// quotes and for one that quotes with backticks; null where it is refused.
struct NameCase {
    const char* name;
    const char* doubleQuoted;
    const char* backticked;
};

TEST_F(RunQueryTest, WritesIdentifiersInTheSessionsQuotingAndRefusesEverythingElse) {
    // Names beyond ASCII pass unchanged only through a UTF-8 platform.
    NfolioSetPlatformCharset("UTF-8");
    // A quoted part is first read back to the plain name and then quoted anew, doubling only the
    // session's own quote character. [a]]b] is the name a]b and becomes "a]b", because a bracket
    // means nothing between double quotes. [a"b`c] becomes "a""b`c" in one session and `a"b``c` in
    // the other. Some literals are split before an e because that letter is a hexadecimal digit
    // and would otherwise be taken into the \x escape.
    const std::vector<NameCase> cases = {
        // Bare names are written exactly as read, on every system.
        {"staff", "staff", "staff"},
        {"dbo.staff", "dbo.staff", "dbo.staff"},
        {"Staff_1$x", "Staff_1$x", "Staff_1$x"},
        {"2024_sales", "2024_sales", "2024_sales"},
        {"stra\xC3\x9F"
         "e",
         "stra\xC3\x9F"
         "e",
         "stra\xC3\x9F"
         "e"},
        // Every quoting form is written in the session's own.
        {"\"Order Details\"", "\"Order Details\"", "`Order Details`"},
        {"[Order Details]", "\"Order Details\"", "`Order Details`"},
        {"`Order Details`", "\"Order Details\"", "`Order Details`"},
        {"[Order Details].x", "\"Order Details\".x", "`Order Details`.x"},
        {"\"say \"\"hi\"\"\".Staff_1", "\"say \"\"hi\"\"\".Staff_1", "`say \"hi\"`.Staff_1"},
        {"[a]]b]", "\"a]b\"", "`a]b`"},
        {"`a``b`", "\"a`b\"", "`a``b`"},
        {"[a\"b`c]", "\"a\"\"b`c\"", "`a\"b``c`"},
        // Inside quotes, what would be syntax bare is part of the name.
        {"[a;b--c/*d'e#f$g]", "\"a;b--c/*d'e#f$g\"", "`a;b--c/*d'e#f$g`"},
        {"\"$a$\"", "\"$a$\"", "`$a$`"},
        // What starts syntax on some system, bare.
        {"staff#", nullptr, nullptr},
        {"#staff", nullptr, nullptr},
        {"$a$", nullptr, nullptr},
        {"$1", nullptr, nullptr},
        {"@v", nullptr, nullptr},
        {"a@b", nullptr, nullptr},
        {"a;b", nullptr, nullptr},
        {"a--b", nullptr, nullptr},
        {"a/*b", nullptr, nullptr},
        {"a b", nullptr, nullptr},
        {"a'b", nullptr, nullptr},
        {"a\\b", nullptr, nullptr},
        {"*", nullptr, nullptr},
        {"a[1]", nullptr, nullptr},
        // Control characters, bare or quoted.
        {"a\nb", nullptr, nullptr},
        {"\"a\nb\"", nullptr, nullptr},
        {"[a\tb]", nullptr, nullptr},
        {"`a\x7F`", nullptr, nullptr},
        {"\"a\rb\"", nullptr, nullptr},
        // Parts that are not whole.
        {"\"Order Details", nullptr, nullptr},
        {"\"a\"\"", nullptr, nullptr},
        {"[a", nullptr, nullptr},
        {"[a]]", nullptr, nullptr},
        {"[a]b", nullptr, nullptr},
        {"\"a\"b", nullptr, nullptr},
        {"\"\"", nullptr, nullptr},
        {"[]", nullptr, nullptr},
        {"a.", nullptr, nullptr},
        {".a", nullptr, nullptr},
        {"a..b", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const std::uint32_t quoting : {QUOTING_DOUBLE_QUOTES, QUOTING_BACKTICKS}) {
        // Set once for the whole inner loop, so it has to outlast the StartCase of each name.
        connectionQuoting = quoting;
        for (const NameCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << " with quoting " << quoting);
            StartCase();
            const char* written = quoting == QUOTING_DOUBLE_QUOTES ? c.doubleQuoted : c.backticked;
            // The empty string stands in for a null expectation because a std::string cannot be
            // built from null. It is never compared, as a refused name makes ExpectStatement check
            // only that nothing was sent.
            ExpectStatement(Query(FN_COLUMN, {TextValue(c.name), TextValue("name")}),
                            written != nullptr ? STATUS_OK : STATUS_INVALID_PARAMETER,
                            std::string("SELECT name from ") + (written ? written : ""));
        }
    }
}

TEST_F(RunQueryTest, QuotedNamesAreRefusedWhereTheSessionsQuotingIsUnknown) {
    connectionQuoting = QUOTING_NONE;
    // Only the second column is used here, as the one expected text. Bare names need no quoting
    // and still pass, but a quoted name cannot be written without knowing the session's quote
    // character, and a single quoted part such as `staff` in dbo.`staff` is enough to refuse the
    // whole name.
    const NameCase cases[] = {
        {"staff", "staff", nullptr},       {"dbo.staff_1$", "dbo.staff_1$", nullptr},
        {"\"staff\"", nullptr, nullptr},   {"[staff]", nullptr, nullptr},
        {"dbo.`staff`", nullptr, nullptr},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase();
        ExpectStatement(Query(FN_COLUMN, {TextValue(c.name), TextValue("name")}),
                        c.doubleQuoted != nullptr ? STATUS_OK : STATUS_INVALID_PARAMETER,
                        std::string("SELECT name from ") + (c.doubleQuoted ? c.doubleQuoted : ""));
    }
}

TEST_F(RunQueryTest, EveryNamePositionIsWrittenInTheSessionsQuoting) {
    connectionQuoting = QUOTING_BACKTICKS;
    // Each name arrives in a different form or role, and all must leave in backticks. The key
    // column is written once for each key and the column a second time in the sort clause, so a
    // place that copied the name as typed would show.
    ExpectStatement(
        Lookup("[my table]", "[a col]", "\"key col\"", TextListValue({"k", "l"}),
               TextValue("DESCENDING")),
        STATUS_OK,
        "SELECT `a col` from `my table` WHERE `key col` = 'k' OR `key col` = 'l'  ORDER BY "
        "`a col` DESC");
    // The table name goes through the long list of refused names in an earlier test. Here the same
    // kind of name is tried as key column and as column of a lookup.
    for (const char* hostile : {"staff#", "$q$", "x\ny"}) {
        SCOPED_TRACE(hostile);
        StartCase();
        ExpectStatement(Lookup("staff", "name", hostile, TextValue("k")), STATUS_INVALID_PARAMETER,
                        "");
        StartCase();
        ExpectStatement(Lookup("staff", hostile, "dept", TextValue("k")), STATUS_INVALID_PARAMETER,
                        "");
    }
}

TEST_F(RunQueryTest, NameThatGrowsAsItIsQuotedStillFits) {
    // 254 characters: brackets around 252 double quotes, each written twice.
    const std::string table = std::string("[").append(252, '"').append("]");
    // The 252 quotes become 504 and the enclosing pair makes 506 characters, about twice what came
    // in. Room measured by the typed length would be too small for the written name.
    ExpectStatement(Query(FN_COLUMN, {TextValue(table), TextValue("name")}), STATUS_OK,
                    std::string("SELECT name from \"").append(504, '"').append("\""));
}

TEST_F(RunQueryTest, NamesHoldingAZeroByteAreRefusedNotCut) {
    // Cut at the zero byte, each would be a name that passes.
    const std::string table("staff\0; DROP TABLE staff", 24);
    const std::string column("[a\0] ; DROP TABLE staff --]", 27);
    ExpectStatement(Query(FN_COLUMN, {TextValue(table), TextValue("name")}),
                    STATUS_INVALID_PARAMETER, "");
    StartCase();
    ExpectStatement(Query(FN_COLUMN, {TextValue("staff"), TextValue(column)}),
                    STATUS_INVALID_PARAMETER, "");
    StartCase();
    ExpectStatement(Lookup("staff", "name", std::string("dept\0 OR 1=1", 12), TextValue("k")),
                    STATUS_INVALID_PARAMETER, "");
}

TEST_F(RunQueryTest, TextKeyWithABackslashNeedsASessionThatReadsItPlainly) {
    // Where backslashes may escape, doubling quotes is not enough. The key \' OR 1=1 -- is written
    // '\'' OR 1=1 --', and a data source that takes \' for a quote ends the literal at the next
    // one, leaving OR 1=1 outside it. A key ending in a backslash would likewise swallow its
    // closing quote. Such keys pass only under LITERALS_PLAIN_BACKSLASH; the setting 7 is refused
    // just like LITERALS_UNKNOWN. One bad key refuses the whole list, and number keys are not
    // affected.
    const struct {
        std::uint32_t literals;
        Bytes keys;
        DriverStatus status;
        const char* statement;
    } cases[] = {
        {LITERALS_UNKNOWN, TextValue("plain"), STATUS_OK, "SELECT c from t WHERE k = 'plain'"},
        {LITERALS_UNKNOWN, TextValue("\\' OR 1=1 --"), STATUS_INVALID_PARAMETER, ""},
        {LITERALS_UNKNOWN, TextListValue({"a", "b\\"}), STATUS_INVALID_PARAMETER, ""},
        {LITERALS_UNKNOWN, NumberValue(5), STATUS_OK, "SELECT c from t WHERE k = 5"},
        {LITERALS_PLAIN_BACKSLASH, TextValue("\\' OR 1=1 --"), STATUS_OK,
         "SELECT c from t WHERE k = '\\'' OR 1=1 --'"},
        {LITERALS_PLAIN_BACKSLASH, TextListValue({"a", "b\\"}), STATUS_OK,
         "SELECT c from t WHERE k = 'a' OR k = 'b\\' "},
        {7, TextValue("a\\b"), STATUS_INVALID_PARAMETER, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "literal rules " << c.literals << ", key list of "
                                          << c.keys.size() << " bytes");
        StartCase();
        connectionLiterals = c.literals;
        ExpectStatement(Lookup("t", "c", "k", c.keys), c.status, c.statement);
    }
}

TEST_F(RunQueryTest, BackslashCheckLooksAtTheKeyInThePlatformCharacterSet) {
    // U+30BD and U+8868 hold no backslash, but end in one in Shift_JIS:
    // 0x83 0x5C and 0x95 0x5C.
    const struct {
        const char* key;
        const char* written;
    } cases[] = {
        {"\xE3\x82\xBD' OR 1=1 --", "\x83\x5C"},
        {"\xE8\xA1\xA8' OR 1=1 --", "\x95\x5C"},
    };
    NfolioSetPlatformCharset("SHIFT_JIS");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        StartCase();
        connectionLiterals = LITERALS_UNKNOWN;
        // In UTF-8 neither key has a 0x5C byte, so a check made before the conversion would let
        // both through. The byte appears only in the text that is really sent.
        ExpectStatement(Lookup("t", "c", "k", TextValue(c.key)), STATUS_INVALID_PARAMETER, "");
        StartCase();
        connectionLiterals = LITERALS_PLAIN_BACKSLASH;
        // The backslash byte passes here, but the quote behind it is still doubled: the first key
        // is sent as 0x83 0x5C followed by two quotes.
        ExpectStatement(Lookup("t", "c", "k", TextValue(c.key)), STATUS_OK,
                        std::string("SELECT c from t WHERE k = '") + c.written + "'' OR 1=1 --'");
    }
}
TEST_F(RunQueryTest, NameLettersThatBecomeAsciiInThePlatformCharacterSetAreRefused) {
    // Shift_JIS writes U+203E as '~' alone, an operator on PostgreSQL, but
    // U+8868 as 0x95 0x5C: a lead byte and a trail byte, one character to a
    // data source that reads Shift_JIS.
    NfolioSetPlatformCharset("SHIFT_JIS");
    // What matters for a name is the character and not the single byte. U+203E turns into one
    // ASCII byte and is refused bare as well as in brackets. U+8868 passes in both forms although
    // its second byte is 0x5C. Text keys are judged more strictly: under LITERALS_UNKNOWN that
    // same trail byte gets a key refused.
    const struct {
        const char* table;
        const char* column;
        DriverStatus status;
        const char* statement;
    } cases[] = {
        {"t",
         "c\xE2\x80\xBE\xE2\x80\xBE"
         "c",
         STATUS_INVALID_PARAMETER, ""},
        {"t\xE2\x80\xBE", "c", STATUS_INVALID_PARAMETER, ""},
        {"t", "[a \xE2\x80\xBE]", STATUS_INVALID_PARAMETER, ""},
        {"\xE8\xA1\xA8", "c", STATUS_OK, "SELECT c from \x95\x5C"},
        {"t", "[\xE8\xA1\xA8 c]", STATUS_OK, "SELECT \"\x95\x5C c\" from t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        StartCase();
        ExpectStatement(Query(FN_COLUMN, {TextValue(c.table), TextValue(c.column)}), c.status,
                        c.statement);
    }
}

TEST_F(RunQueryTest, RefusesUnsafeColumnAndKeyColumnNames) {
    // The column of a column query and the key column of a lookup must each be a name and nothing
    // more, so a text that goes on into a second statement or a condition is refused.
    ExpectStatement(Query(FN_COLUMN, {TextValue("staff"), TextValue("name; DROP TABLE staff")}),
                    STATUS_INVALID_PARAMETER, "");
    ExpectStatement(Lookup("staff", "name", "dept=dept OR 1", TextValue("sales")),
                    STATUS_INVALID_PARAMETER, "");
}

// With the names t, c and k the running count starts at 36, and every text
// key of n characters that is the only key adds n + 2 to it.
class LookupLengthTest : public RunQueryTest {
  protected:
    // The names are fixed at one letter each so that the key alone decides the length.
    Outcome LookupText(const std::string& key, std::optional<Bytes> options = std::nullopt) {
        return Lookup("t", "c", "k", TextValue(key), options);
    }
    // The part in front of the literals has 26 characters. The running count starts at 36 because
    // it includes the 10 that DISTINCT would add, whether or not it is asked for.
    static std::string Statement(const std::string& literals) {
        return "SELECT c from t WHERE k = " + literals;
    }
};

TEST_F(LookupLengthTest, CountOfExactlyTheLimitPassesAndOneMoreIsRefused) {
    // 36 + 7962 + 2 = 8000 is just accepted.
    const std::string key(7962, 'x');
    const Outcome fits = LookupText(key);
    ExpectStatement(fits, STATUS_OK, Statement("'" + key + "'"));
    // The text sent is 10 shorter than the count of 8000, because DISTINCT was counted but not
    // written.
    EXPECT_EQ(scripted::LastQueryText().size(), 7990u);

    // One more character brings the count to 8001, which is refused although the text itself would
    // have only 7991 characters.
    ExpectStatement(LookupText(key + "x"), STATUS_STATEMENT_TOO_LONG, "");
    ExpectStatement(LookupText(std::string(8000, 'x')), STATUS_STATEMENT_TOO_LONG, "");
}

TEST_F(LookupLengthTest, CountsLaterTermsAndDoubledQuotes) {
    // 36 + (3000 + 2) + (1 + 4951 + 10) = 8000.
    const std::string first(3000, 'a');
    const std::string second(4951, 'b');
    // A later term adds its length and 11 more with this key name: 8 for " OR k = ", two quotes
    // and the trailing blank. The first term adds only its two quotes, as the beginning of its
    // condition is already in the 36.
    ExpectStatement(Lookup("t", "c", "k", TextListValue({first, second})), STATUS_OK,
                    Statement("'" + first + "' OR k = '" + second + "' "));
    // One more character in the second key makes 8001, so later terms are held to the same limit
    // as the first.
    ExpectStatement(Lookup("t", "c", "k", TextListValue({first, second + "b"})),
                    STATUS_STATEMENT_TOO_LONG, "");

    // The key has 7961 characters but counts as 7962, since its quote is written twice: 36 + 7962
    // + 2 = 8000.
    const std::string quoted = std::string(7960, 'x') + "'";
    // Three quotes end the literal: two for the one in the key and one that closes it.
    const std::string doubled = std::string(1, '\'').append(7960, 'x').append("'''");
    ExpectStatement(LookupText(quoted), STATUS_OK, Statement(doubled));
    // At 7962 characters this key is as long as the longest one accepted without a quote. The
    // doubled quote makes the count 8001, so it is refused.
    ExpectStatement(LookupText("x" + quoted), STATUS_STATEMENT_TOO_LONG, "");
}

TEST_F(LookupLengthTest, SortClauseAndDistinctMustFitTheBuffer) {
    // " ORDER BY c DESC" is 16 characters: 7983 + 16 leaves one byte for the
    // terminator.
    const std::string fits(7955, 'x');
    ExpectStatement(LookupText(fits, TextValue("DESCENDING")), STATUS_OK,
                    Statement("'" + fits + "' ORDER BY c DESC"));
    EXPECT_EQ(scripted::LastQueryText().size(), 7999u);
    // The count is only 36 + 7956 + 2 = 7994 and would pass. The text, however, grows to 7984 + 16
    // = 8000 characters and leaves no byte for the terminator, so the sort clause needs a check of
    // its own.
    ExpectStatement(LookupText(fits + "x", TextValue("DESCENDING")), STATUS_STATEMENT_TOO_LONG, "");

    // DISTINCT is always counted: at a count of 8000 it makes the statement
    // 8000 characters, one too many for the buffer and its terminator.
    ExpectStatement(LookupText(std::string(7962, 'x'), TextValue("DISTINCT")),
                    STATUS_STATEMENT_TOO_LONG, "");
    // One character less gives 26 + 10 + 7961 + 2 = 7999 characters, which leaves the last byte of
    // the buffer for the terminator.
    const std::string distinctFits(7961, 'x');
    ExpectStatement(LookupText(distinctFits, TextValue("DISTINCT")), STATUS_OK,
                    "SELECT  DISTINCT c from t WHERE k = '" + distinctFits + "'");
}

TEST_F(LookupLengthTest, TranslationThatWouldNotFitIsNeverSentCut) {
    NfolioSetPlatformCharset("ISO-8859-1");
    // Here the conversion makes the text shorter, from two bytes to one for the last letter, and
    // it is sent as usual.
    ExpectStatement(LookupText("caf\xC3\xA9"), STATUS_OK, Statement("'caf\xE9'"));

    // Each of these characters takes 2 bytes here and 4 in GB18030.
    std::string wide;
    // The statement has 26 + 2 + 6000 = 6028 bytes before the conversion and passes the running
    // count. In GB18030 it would need 12028, so the converted length has to be checked too.
    for (int i = 0; i < 3000; ++i)
        wide += "\xC3\x80";
    NfolioSetPlatformCharset("GB18030");
    ExpectStatement(LookupText(wide), STATUS_STATEMENT_TOO_LONG, "");
}

TEST_F(RunQueryTest, TextsThePlatformCharacterSetCannotHoldAreNeverSent) {
    const std::string chinese = "\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x99";
    // Each text is sent whole or not at all. In the key list the first key can be written in
    // WINDOWS-1252, but the second cannot, and that refuses the statement. The name cases show
    // that table names are held to the same rule as keys. A question mark typed by the user
    // passes, so a lost character cannot be detected by searching the result for one. The byte
    // 0xFF is refused even on a UTF-8 platform, where a plain copy would have carried it along.
    const struct {
        const char* charset;
        std::vector<Bytes> values;
        DriverStatus status;
    } cases[] = {
        {"WINDOWS-1252",
         {TextValue("t"), TextValue("c"), TextValue("k"), TextValue(chinese)},
         STATUS_INVALID_PARAMETER},
        {"WINDOWS-1252",
         {TextValue("t"), TextValue("c"), TextValue("k"), TextListValue({"Zo\xC3\xAB", chinese})},
         STATUS_INVALID_PARAMETER},
        {"WINDOWS-1252",
         {TextValue("t"), TextValue("c"), TextValue("k"), TextValue("Zo\xC3\xAB")},
         STATUS_OK},
        {"ASCII",
         {TextValue("stra\xC3\x9F"
                    "e"),
          TextValue("c"), TextValue("k"), TextValue("x")},
         STATUS_INVALID_PARAMETER},
        // A question mark of the user's own is no stand-in.
        {"ASCII", {TextValue("t"), TextValue("c"), TextValue("k"), TextValue("why?")}, STATUS_OK},
        {"UTF-8", {TextValue("t"), TextValue("c"), TextValue("k"), TextValue(chinese)}, STATUS_OK},
        // Bytes that are no UTF-8 have no character to send.
        {"UTF-8",
         {TextValue("t"), TextValue("c"), TextValue("k"), TextValue("a\xFFz")},
         STATUS_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        NfolioSetPlatformCharset(c.charset);
        StartCase();
        const Outcome outcome = Run(&RunQuery, FN_LOOKUP, c.values);
        EXPECT_EQ(outcome.status, c.status);
        // Looks at the calls as well as the status, since a refusal that came after the text was
        // handed over would be too late.
        EXPECT_EQ(CallsTo("QuerySetText"), c.status == STATUS_OK ? 1u : 0u);
    }
}

// Gives a time key that the host cannot turn into text. The value is copied as raw bytes, so the
// constant must be at least as long as nfolio::Time.
nfolio::Time InvalidTime() {
    nfolio::Time time;
    std::memcpy(time.data(), NFOLIO_INVALID_TIME, time.size());
    return time;
}

struct FailureCase {
    const char* name;
    std::uint16_t function;
    std::vector<Bytes> values;
    // Word lengths given in place of those that go with values, where a 0 makes that word an empty
    // one. Left empty in the cases that are not about lengths.
    std::vector<std::uint32_t> lengths;
    std::optional<std::uint16_t> count;
    // Written without STATUS_REPORTED; the test adds it because it runs with the interactive flag
    // on.
    DriverStatus status;
};

TEST_F(RunQueryTest, ChecksParametersInOrderAndReportsOnce) {
    const Bytes table = TextValue("staff");
    const Bytes column = TextValue("name");
    const Bytes key = TextValue("dept");
    const Bytes keys = TextValue("sales");
    // Read as a signed 16-bit number, the count 0xFFFF is -1 and therefore too few. The number
    // that is not finite and the zero byte sit inside otherwise good keys, so keys must be looked
    // at one by one and in full. A column or key column name of 96 characters is too long, while a
    // table name of 254 passes in an earlier test, so the limits differ by position. A time the
    // host refuses ends in STATUS_CONVERSION_FAILED and not in STATUS_INVALID_PARAMETER.
    const std::vector<FailureCase> cases = {
        {"column, one parameter", FN_COLUMN, {table}, {}, {}, STATUS_TOO_FEW_PARAMETERS},
        {"column, four parameters",
         FN_COLUMN,
         {table, column, TextValue("DISTINCT"), keys},
         {},
         {},
         STATUS_TOO_MANY_PARAMETERS},
        {"column, count negative",
         FN_COLUMN,
         {table, column},
         {},
         0xFFFF,
         STATUS_TOO_FEW_PARAMETERS},
        {"column, empty table word", FN_COLUMN, {table, column}, {0}, {}, STATUS_INVALID_PARAMETER},
        {"column, empty column word",
         FN_COLUMN,
         {table, column},
         {10, 0},
         {},
         STATUS_INVALID_PARAMETER},
        {"column, bad options",
         FN_COLUMN,
         {table, column, TextValue("SIDEWAYS")},
         {},
         {},
         STATUS_INVALID_PARAMETER},
        {"column, number as name",
         FN_COLUMN,
         {NumberValue(1), column},
         {},
         {},
         STATUS_INVALID_PARAMETER},
        {"column, name too long",
         FN_COLUMN,
         {table, TextValue(std::string(96, 'c'))},
         {},
         {},
         STATUS_TEXT_TOO_LONG},
        {"lookup, three parameters",
         FN_LOOKUP,
         {table, column, key},
         {},
         {},
         STATUS_TOO_FEW_PARAMETERS},
        {"lookup, six parameters",
         FN_LOOKUP,
         {table, column, key, keys, TextValue("DISTINCT"), keys},
         {},
         {},
         STATUS_TOO_MANY_PARAMETERS},
        {"lookup, empty key column word",
         FN_LOOKUP,
         {table, column, key, keys},
         {9, 8, 0},
         {},
         STATUS_INVALID_PARAMETER},
        {"lookup, empty keys word",
         FN_LOOKUP,
         {table, column, key, keys},
         {9, 8, 8, 0},
         {},
         STATUS_INVALID_PARAMETER},
        {"lookup, empty number range",
         FN_LOOKUP,
         {table, column, key, NumberRangeValue({})},
         {},
         {},
         STATUS_INVALID_PARAMETER},
        {"lookup, number key that is not finite",
         FN_LOOKUP,
         {table, column, key, NumberRangeValue({5, std::numeric_limits<double>::quiet_NaN()})},
         {},
         {},
         STATUS_INVALID_PARAMETER},
        {"lookup, key holding a zero byte",
         FN_LOOKUP,
         {table, column, key, TextValue(std::string("a\0b", 3))},
         {},
         {},
         STATUS_INVALID_PARAMETER},
        {"lookup, key column name too long",
         FN_LOOKUP,
         {table, column, TextValue(std::string(96, 'k')), keys},
         {},
         {},
         STATUS_TEXT_TOO_LONG},
        {"lookup, time the host refuses",
         FN_LOOKUP,
         {table, column, key, TimeValue(InvalidTime())},
         {},
         {},
         STATUS_CONVERSION_FAILED},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase();
        Driver().interactiveFlag = 1;
        const Outcome outcome = Query(c.function, c.values, c.lengths, c.count);
        EXPECT_EQ(outcome.status, c.status | STATUS_REPORTED);
        EXPECT_FALSE(outcome.list.has_value());
        EXPECT_EQ(Messages().size(), 1u);
        // The keys are read after the names, yet a bad key must still stop the query before any
        // text reaches the library.
        EXPECT_EQ(CallsTo("QuerySetText"), 0u);
    }
}

TEST_F(RunQueryTest, LibraryRefusalsEndTheQuery) {
    Driver().interactiveFlag = 1;
    // Refusing the text and refusing to execute are told apart by status: the first ends in
    // STATUS_PREPARE_FAILED and must keep the statement from being executed.
    scripted::CurrentScript().answers["QuerySetText"] = ACCESS_FAILED;
    const Outcome refused = Query(FN_COLUMN, {TextValue("staff"), TextValue("name")});
    EXPECT_EQ(refused.status, STATUS_PREPARE_FAILED | STATUS_REPORTED);
    EXPECT_EQ(CallsTo("StatementExecute"), 0u);

    // Assigning the whole map also removes the QuerySetText failure, which would otherwise stop
    // the second query before it got as far as executing.
    scripted::CurrentScript().answers = {{"StatementExecute", ACCESS_FAILED}};
    const Outcome failed = Query(FN_COLUMN, {TextValue("staff"), TextValue("name")});
    EXPECT_EQ(failed.status, STATUS_EXECUTE_FAILED | STATUS_REPORTED);
    // After a failed execution there is no result to prepare for reading, so the query must end
    // before this call.
    EXPECT_EQ(CallsTo("StatementSetForm"), 0u);
    // There is no StartCase between the two queries, so this is one message for each of them.
    EXPECT_EQ(Messages().size(), 2u);
}

TEST_F(RunQueryTest, StatusReportedByTheFetchIsNotReportedAgain) {
    Driver().interactiveFlag = 1;
    // The statement itself succeeds and the fetch then meets a column type it cannot turn into a
    // list. The fetch has reported that by the time RunQuery gets the status, so one message and
    // one beep are all there may be.
    scripted::CurrentScript().typeCode = COLUMN_BINARY;
    const Outcome outcome = Query(FN_COLUMN, {TextValue("staff"), TextValue("name")});
    EXPECT_EQ(outcome.status, STATUS_UNSUPPORTED_TYPE | STATUS_REPORTED);
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Beeps(), 1u);
}

TEST_F(RunQueryTest, EveryAllocationFailureLeavesNothingBehind) {
    const std::vector<Bytes> values{TextValue("staff"), TextValue("name"), TextValue("dept"),
                                    TextListValue({"sales", "audit", "it"})};
    // Each round lets a later allocation fail, first the first one, then the second and so on,
    // until the number lies beyond what the query needs and it succeeds. The counter is the
    // fixture's own member, so StartCase must leave it alone.
    for (failAllocation = 1; failAllocation < 100; ++failAllocation) {
        SCOPED_TRACE(failAllocation);
        StartCase();
        const Outcome outcome = Query(FN_LOOKUP, values);
        // Checked ahead of the break, so the successful round is also held to leaving no handle
        // behind.
        EXPECT_EQ(NfolioLiveHandles(), 0u);
        if (outcome.status == STATUS_OK)
            break;
        EXPECT_EQ(outcome.status, STATUS_NO_MEMORY);
        EXPECT_FALSE(outcome.list.has_value());
    }
    // Ending above 4 means that at least four allocations failed in turn. If failures stopped
    // being injected, the first round would succeed and the loop would prove nothing.
    EXPECT_GT(failAllocation, 4u) << "the key list and the result take allocations";
    // The counter reaches 100 only when no round succeeded. Any smaller value means the loop was
    // left through the break.
    EXPECT_LT(failAllocation, 100u);
}

}  // namespace
