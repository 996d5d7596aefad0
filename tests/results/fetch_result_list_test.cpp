// The result fetch against the scripted data-access library: list kinds,
// null handling, the list and text limits with the marker, warnings, and
// clean-up on every path.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "nfolio/host.h"
#include "nfolio/host_values.h"
#include "scripted_access.h"
#include "scripted_driver_test.h"
#include "sqlgate/core/driver_state.h"
#include "sqlgate/messages/catalogue.h"
#include "sqlgate/results/fetch_result_list.h"

namespace {

using scripted::NullRow;
using scripted::Row;
using scripted::TextRow;
using scripted::TimeRow;

// The tests run FetchResultList over scripted rows and compare the list, warnings, status and
// library calls it leaves. Most go through FetchTest::Fetch, which sets the script, runs one
// fetch, takes the result block and gathers everything in an Outcome. Script settings such as
// peekRows, failingRow and the scripted answers are set before Fetch and stay in force for later
// fetches of the same test, while the messages are cleared by each one. The later tests work at
// the byte limits: 43000 for a list, 508 for a text kept whole in a list, and 511 for a text once
// cut with its marker.
nfolio::Time MakeTime(int year, int month, int day, int hour, int minute, int second) {
    nfolio::Time time;
    NfolioMakeTime(year, month, day, hour, minute, second, time.data());
    return time;
}

// The column parameter of a query: the column alone, or with a null option.
nfolio::Bytes Column() {
    return nfolio::TextValue("col");
}
nfolio::Bytes Column(const std::string& nullOption) {
    // The option travels as the second text of a list. Column("") is therefore not the same
    // parameter as Column(): it carries an option that is empty, and the null tests try both.
    return nfolio::TextListValue({"col", nullOption});
}

std::vector<Row> TextRows(std::size_t count, const std::string& text) {
    return std::vector<Row>(count, TextRow(text));
}

// The bytes and the list are filled only after STATUS_OK, so a test has to check the status before
// it reads through list.
struct Outcome {
    DriverStatus status = 0;
    std::uint32_t size = 0;
    nfolio::Bytes bytes;
    std::optional<nfolio::List> list;
    std::vector<std::uint16_t> warnings;  // numbers, in the order shown
    std::vector<scripted::Call> calls;    // made by the fetch itself
};

class FetchTest : public ScriptedDriverTest {
  protected:
    // Runs one fetch over rows of a first column of typeCode, and takes the
    // list it wrote. A failure must leave both outputs 0.
    Outcome Fetch(std::uint32_t typeCode, std::vector<Row> rows, const nfolio::Bytes& nullParam,
                  std::uint16_t function = FN_COLUMN) {
        scripted::CurrentScript().typeCode = typeCode;
        scripted::CurrentScript().rows = std::move(rows);
        RequestContext context = NewContext();
        // Counted after NewContext, so that calls made while the context is built do not appear
        // among those of the fetch.
        const std::size_t callsBefore = scripted::Calls().size();
        Messages().clear();

        Outcome outcome;
        HostParam param{static_cast<std::uint32_t>(nullParam.size()), nullParam.data()};
        // Both outputs start at 99, a value that the failure branch would catch if the fetch
        // returned without setting them to 0.
        HostHandle handle = 99;
        std::uint32_t size = 99;
        outcome.status = FetchResultList(context, function, ReadNullWord(param), handle, size);
        const auto& calls = scripted::Calls();
        // Copied before ReleaseContext for the same reason as the count above: what the release
        // calls is no part of the fetch.
        outcome.calls.assign(calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), calls.end());
        ReleaseContext(context);

        outcome.size = size;
        if (outcome.status == STATUS_OK) {
            // Taking the block also releases it, which lets tests expect 0 live handles after a
            // fetch, successful or not.
            outcome.bytes = TakeResultBlock(handle, size);
            outcome.list = nfolio::ReadList(outcome.bytes.data(), outcome.bytes.size());
            EXPECT_TRUE(outcome.list.has_value()) << "the list is not well formed";
        } else {
            EXPECT_EQ(handle, 0u);
            EXPECT_EQ(size, 0u);
        }
        outcome.warnings = ShownWarnings();
        return outcome;
    }

    // The warnings shown, by number: each message with the warning code is
    // matched to the catalogue text of 500 to 503.
    static std::vector<std::uint16_t> ShownWarnings() {
        std::vector<std::uint16_t> numbers;
        for (const auto& message : Messages()) {
            // Failure messages carry code 0 and are passed over here; tests that expect one look
            // at Messages() directly.
            if (message.code != 6)
                continue;
            // A warning whose text matches none of the four numbers is recorded as 0, so it spoils
            // the comparison with the expected list and does not go unnoticed.
            std::uint16_t number = 0;
            for (std::uint16_t candidate = 500; candidate <= 503; ++candidate) {
                char text[MESSAGE_TEXT_SIZE] = {};
                CatalogueText(candidate, text, sizeof text);
                if (message.text == text)
                    number = candidate;
            }
            numbers.push_back(number);
        }
        return numbers;
    }

    static std::vector<std::string> EntryNames(const Outcome& outcome) {
        std::vector<std::string> names;
        for (const auto& call : outcome.calls)
            names.push_back(call.entry);
        return names;
    }

    // Calls that asked the library for values: for texts it points at (one
    // row each while the script hands out one row a call), for date-time
    // records it copies.
    static std::size_t ValuesRead(const Outcome& outcome) {
        return CountCalls(outcome, "StatementPeekRows") + CountCalls(outcome, "StatementGetData");
    }

    static std::size_t CountCalls(const Outcome& outcome, const std::string& entry) {
        std::size_t count = 0;
        for (const auto& call : outcome.calls)
            count += call.entry == entry;
        return count;
    }
};

using WarningList = std::vector<std::uint16_t>;
using Texts = std::vector<std::string>;

TEST_F(FetchTest, EachSupportedTypeCodeGivesItsListKind) {
    struct Case {
        std::uint32_t typeCode;
        Row row;
        nfolio::List expected;
    };
    const auto numbers = [](double value) {
        nfolio::List list;
        list.type = nfolio::kNumberRange;
        list.numbers = {value};
        return list;
    };
    const auto times = [](nfolio::Time value) {
        nfolio::List list;
        list.type = nfolio::kTimeRange;
        list.times = {value};
        return list;
    };
    nfolio::List texts;
    texts.type = nfolio::kTextList;
    texts.texts = {"abc"};
    // Number columns arrive as texts that the fetch parses. 9007199254740993 is 2^53 + 1, which no
    // double holds, so the entry must be the nearest double, the same one the compiler makes of
    // the literal. A date alone is expected as the host time made with hour -1, a time of day
    // alone as the one made with year -1.
    const std::vector<Case> cases = {
        {1, TextRow("abc"), texts},
        {2, TextRow("12.25"), numbers(12.25)},
        {3, TextRow("-7"), numbers(-7)},
        {4, TextRow("1"), numbers(1)},
        {6, TextRow("2.5e-3"), numbers(2.5e-3)},
        {17, TextRow("9007199254740993"), numbers(9007199254740993.0)},
        {7, TimeRow({2020, 5, 6}), times(MakeTime(2020, 5, 6, -1, 0, 0))},
        {8, TimeRow({2020, 5, 6, 7, 8, 9}), times(MakeTime(2020, 5, 6, 7, 8, 9))},
        {9, TimeRow({7, 8, 9}), times(MakeTime(-1, 0, 0, 7, 8, 9))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeCode);
        const Outcome outcome = Fetch(c.typeCode, {c.row}, Column());
        ASSERT_EQ(outcome.status, STATUS_OK);
        ASSERT_TRUE(outcome.list.has_value());
        EXPECT_EQ(outcome.list->type, c.expected.type);
        EXPECT_EQ(outcome.list->texts, c.expected.texts);
        EXPECT_EQ(outcome.list->numbers, c.expected.numbers);
        EXPECT_EQ(outcome.list->times, c.expected.times);
        EXPECT_TRUE(outcome.warnings.empty());

        std::vector<std::vector<std::string>> forms;
        for (const auto& call : outcome.calls) {
            if (call.entry == "StatementSetForm")
                forms.push_back({call.args[1], call.args[2]});
        }
        // Each supported type sets this form first. Only the date-time kinds set a second one, and
        // the comparison of whole lists also fixes the order of the two.
        std::vector<std::vector<std::string>> expectedForms = {{"-1", "1"}};
        if (c.expected.type == nfolio::kTimeRange)
            expectedForms.push_back({"1", "8"});
        EXPECT_EQ(forms, expectedForms);
    }
}

TEST_F(FetchTest, UnsupportedTypeCodesFailBeforeTheNullOptionIsRead) {
    // A number is no null option: were it decoded, the answer would be 159.
    const nfolio::Bytes badOption = nfolio::NumberValue(1);
    // These codes lie beside the supported ones: 0 before 1, 5 in the gap between 4 and 6, 10 and
    // 11 after 9, and 16 and 18 on either side of 17.
    for (std::uint32_t typeCode : {0u, 5u, 10u, 11u, 16u, 18u}) {
        SCOPED_TRACE(typeCode);
        const Outcome outcome = Fetch(typeCode, {TextRow("x")}, badOption);
        EXPECT_EQ(outcome.status, STATUS_UNSUPPORTED_TYPE);
        // The single call shows that the type is refused after the form is set and before a row is
        // asked for.
        EXPECT_EQ(EntryNames(outcome), std::vector<std::string>{"StatementSetForm"});
    }
    // The counterpart on a supported type: the same option now gives the null replacement error,
    // which proves that it is a bad one and that the type check above came first. The option is
    // decoded before the first row is requested.
    const Outcome decoded = Fetch(COLUMN_TEXT, {TextRow("x")}, badOption);
    EXPECT_EQ(decoded.status, STATUS_BAD_NULL_REPLACEMENT);
    EXPECT_EQ(CountCalls(decoded, "StatementFirstRow"), 0u);
}

TEST_F(FetchTest, RowsAreReadInOrderFromTheFirstColumn) {
    const Outcome outcome = Fetch(COLUMN_TEXT, {TextRow("one"), TextRow("two")}, Column());
    ASSERT_EQ(outcome.status, STATUS_OK);
    // The column is checked once, when the first row has been reached and before a value is read.
    // Each row then takes one peek and one step forward, and the last StatementNextRow is the one
    // that finds no further row.
    EXPECT_EQ(
        EntryNames(outcome),
        (std::vector<std::string>{"StatementSetForm", "StatementFirstRow", "StatementCheckColumn",
                                  "StatementPeekRows", "StatementNextRow", "StatementPeekRows",
                                  "StatementNextRow"}));
    for (const auto& call : outcome.calls) {
        if (call.entry != "StatementPeekRows")
            continue;
        EXPECT_EQ(call.args[1], "1");
        // The size asked for each text. A text of up to 510 bytes arrives whole with it and a
        // longer one is cut, which the tests of long texts rely on.
        EXPECT_EQ(call.args[2], "511");
    }
    // A text list is two type bytes, a two-byte count with the low byte first, a two-byte length
    // for each entry, and then the texts end to end. Two entries of 3 bytes make 4 + 2 * (2 + 3) =
    // 14 bytes; the size sums further down use the same rule of text length plus 2.
    EXPECT_EQ(outcome.bytes,
              (nfolio::Bytes{0x01, 0x05, 2, 0, 3, 0, 3, 0, 'o', 'n', 'e', 't', 'w', 'o'}));
}

TEST_F(FetchTest, StatementWithoutRowsGivesTheEmptyListOfItsKind) {
    struct Case {
        std::uint32_t typeCode;
        nfolio::Bytes bytes;
    };
    // An empty text list is its 4-byte header alone, an empty number or time list a header of 6
    // bytes. The limit test for numbers counts with the same 6.
    for (const Case& c :
         {Case{COLUMN_TEXT, {0x01, 0x05, 0, 0}}, Case{COLUMN_INTEGER, {0x01, 0x03, 0, 0, 0, 0}},
          Case{COLUMN_TIMESTAMP, {0x01, 0x04, 0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.typeCode);
        const Outcome outcome = Fetch(c.typeCode, {}, Column("DISCARD"));
        ASSERT_EQ(outcome.status, STATUS_OK);
        EXPECT_EQ(outcome.bytes, c.bytes);
        EXPECT_EQ(outcome.size, c.bytes.size());
        EXPECT_TRUE(outcome.warnings.empty());
        // With no row to stand on, neither the column check nor a read of values may be made.
        EXPECT_EQ(CountCalls(outcome, "StatementCheckColumn"), 0u);
        EXPECT_EQ(ValuesRead(outcome), 0u);
    }
    // An empty result does not hide a bad request: the type and the null option are judged before
    // it is known whether there are rows. Here "abc" fails because it is no number for an integer
    // column.
    EXPECT_EQ(Fetch(COLUMN_BINARY, {}, Column()).status, STATUS_UNSUPPORTED_TYPE);
    EXPECT_EQ(Fetch(COLUMN_INTEGER, {}, Column("abc")).status, STATUS_BAD_NULL_REPLACEMENT);
}

TEST_F(FetchTest, UnreadableColumnFailsAndIsReported) {
    // With the flag set the failure is shown to the user, which is why the status below carries
    // STATUS_REPORTED and one message is expected.
    Driver().interactiveFlag = 1;
    scripted::CurrentScript().answers["StatementCheckColumn"] = ACCESS_FAILED;
    const Outcome outcome = Fetch(COLUMN_TEXT, {TextRow("x")}, Column());
    EXPECT_EQ(outcome.status, STATUS_NO_SUCH_COLUMN | STATUS_REPORTED);
    EXPECT_EQ(ValuesRead(outcome), 0u);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 0);
}

TEST_F(FetchTest, NullOptionsDecideWhatANullRowBecomes) {
    struct Case {
        const char* name;
        std::uint32_t typeCode;
        nfolio::Bytes nullParam;
        DriverStatus status;
        nfolio::List expected;
        WarningList warnings;
    };
    const Row text1 = TextRow("a"), text2 = TextRow("b");
    const Row number1 = TextRow("1"), number2 = TextRow("2");
    const Row date1 = TimeRow({2020, 1, 2}), date2 = TimeRow({2021, 3, 4});
    const nfolio::Time t1 = MakeTime(2020, 1, 2, -1, 0, 0), t2 = MakeTime(2021, 3, 4, -1, 0, 0);
    const nfolio::Time replacement = MakeTime(2001, 2, 3, -1, 0, 0);
    const auto texts = [](std::vector<std::string> entries) {
        nfolio::List list;
        list.type = nfolio::kTextList;
        list.texts = std::move(entries);
        return list;
    };
    const auto numbers = [](std::vector<double> values) {
        nfolio::List list;
        list.type = nfolio::kNumberRange;
        list.numbers = std::move(values);
        return list;
    };
    const auto times = [](std::vector<nfolio::Time> values) {
        nfolio::List list;
        list.type = nfolio::kTimeRange;
        list.times = std::move(values);
        return list;
    };
    // Text is the only kind with an entry that can stand for a null by itself, so without an
    // option, or with an empty one, the null becomes "" and raises no warning. Numbers and times
    // without an option lose the row as under DISCARD. Warning 502 goes with a dropped row and 503
    // with a replaced one; FAIL gives a status and no warning.
    const std::vector<Case> cases = {
        {"text, no option", COLUMN_TEXT, Column(), 0, texts({"a", "", "b"}), {}},
        {"text, empty option", COLUMN_TEXT, Column(""), 0, texts({"a", "", "b"}), {}},
        {"text, FAIL", COLUMN_TEXT, Column("FAIL"), STATUS_NULL_FOUND, {}, {}},
        {"text, DISCARD", COLUMN_TEXT, Column("DISCARD"), 0, texts({"a", "b"}), {502}},
        {"text, replaced", COLUMN_TEXT, Column("n/a"), 0, texts({"a", "n/a", "b"}), {503}},
        {"number, no option", COLUMN_INTEGER, Column(), 0, numbers({1, 2}), {502}},
        {"number, FAIL", COLUMN_INTEGER, Column("FAIL"), STATUS_NULL_FOUND, {}, {}},
        {"number, DISCARD", COLUMN_INTEGER, Column("DISCARD"), 0, numbers({1, 2}), {502}},
        {"number, replaced", COLUMN_INTEGER, Column("-7.5"), 0, numbers({1, -7.5, 2}), {503}},
        {"time, no option", COLUMN_DATE, Column(), 0, times({t1, t2}), {502}},
        {"time, FAIL", COLUMN_DATE, Column("FAIL"), STATUS_NULL_FOUND, {}, {}},
        {"time, DISCARD", COLUMN_DATE, Column("DISCARD"), 0, times({t1, t2}), {502}},
        {"time, replaced",
         COLUMN_DATE,
         Column("2001-02-03"),
         0,
         times({t1, replacement, t2}),
         {503}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The null stands between two good rows, so the lists show both that the rows around it
        // keep their order and that a replacement takes the null's own place.
        std::vector<Row> rows;
        if (c.typeCode == COLUMN_TEXT)
            rows = {text1, NullRow(), text2};
        if (c.typeCode == COLUMN_INTEGER)
            rows = {number1, NullRow(), number2};
        if (c.typeCode == COLUMN_DATE)
            rows = {date1, NullRow(), date2};
        const Outcome outcome = Fetch(c.typeCode, rows, c.nullParam);
        ASSERT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.warnings, c.warnings);
        // A failed fetch has no list, so the comparisons below would read an empty optional.
        if (c.status != STATUS_OK)
            continue;
        ASSERT_TRUE(outcome.list.has_value());
        EXPECT_EQ(outcome.list->type, c.expected.type);
        EXPECT_EQ(outcome.list->texts, c.expected.texts);
        EXPECT_EQ(outcome.list->numbers, c.expected.numbers);
        EXPECT_EQ(outcome.list->times, c.expected.times);
    }
}

TEST_F(FetchTest, EveryNullRowRaisesItsOwnWarning) {
    // Nulls at the start, in the middle and at the end: a warning raised once for the whole fetch,
    // or only for the first null, would give a shorter list of numbers than the three expected.
    const std::vector<Row> rows = {NullRow(), TextRow("5"), NullRow(), NullRow()};
    const Outcome discarded = Fetch(COLUMN_TEXT, rows, Column("DISCARD"));
    ASSERT_EQ(discarded.status, STATUS_OK);
    EXPECT_EQ(discarded.list->texts, std::vector<std::string>{"5"});
    EXPECT_EQ(discarded.warnings, (WarningList{502, 502, 502}));

    // The replacement is given as text but enters a number list as a double, so "0" becomes 0 in
    // each of the three places.
    const Outcome replaced = Fetch(COLUMN_FLOAT, rows, Column("0"));
    ASSERT_EQ(replaced.status, STATUS_OK);
    EXPECT_EQ(replaced.list->numbers, (std::vector<double>{0, 5, 0, 0}));
    EXPECT_EQ(replaced.warnings, (WarningList{503, 503, 503}));
}

TEST_F(FetchTest, NullUnderFailAfterGoodRowsLeavesNoList) {
    std::vector<Row> rows = TextRows(3, "kept until the null");
    rows.push_back(NullRow());
    rows.push_back(TextRow("never read"));
    const Outcome outcome = Fetch(COLUMN_TEXT, rows, Column("FAIL"));
    EXPECT_EQ(outcome.status, STATUS_NULL_FOUND);
    // Three good rows and the null are read; the row after the null is not, because the fetch ends
    // there.
    EXPECT_EQ(ValuesRead(outcome), 4u);
    EXPECT_TRUE(outcome.warnings.empty());
    // The three entries gathered before the null must have been released, since the caller gets no
    // handle through which to do it.
    EXPECT_EQ(NfolioLiveHandles(), 0u);
}

TEST_F(FetchTest, NumberTextsAreReadWhole) {
    struct Case {
        const char* text;
        double value;
    };
    // Signs, a missing digit group on one side of the point, and blanks around the number are
    // accepted. A value too small for a double is taken as zero, unlike one too large, which the
    // next test expects to fail. The last text is the largest finite double.
    const std::vector<Case> cases = {
        {"-3", -3},
        {"+4.25", 4.25},
        {".5", 0.5},
        {"5.", 5},
        {" 7 ", 7},
        {"  \t12.5e1\n", 125},
        {"0.1", 0.1},
        {"1e-2", 0.01},
        // Too small for a double: the nearest double is zero.
        {"1e-400", 0},
        {"-0.0000000001e-999", 0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    std::vector<Row> rows;
    std::vector<double> expected;
    for (const auto& c : cases) {
        rows.push_back(TextRow(c.text));
        expected.push_back(c.value);
    }
    const Outcome outcome = Fetch(COLUMN_DECIMAL, rows, Column());
    ASSERT_EQ(outcome.status, STATUS_OK);
    // The doubles are compared exactly, so a parser that was off by one unit in the last place
    // would fail. A negative zero from the underflow case still compares equal to 0.
    EXPECT_EQ(outcome.list->numbers, expected);
    EXPECT_TRUE(outcome.warnings.empty());
}

// A number row that is not wholly a finite double is a conversion error,
// never a number made of its leading part nor a 0.
TEST_F(FetchTest, NumberTextsThatAreNoFiniteDoubleFailTheFetch) {
    Driver().interactiveFlag = 1;
    // Some of these begin with a valid number ("12abc", "1e", "5 5") and must not be read as that
    // beginning. Others are well formed but too large: 0.5e310 is 5e309, and 1.8e308 lies just
    // above the largest double. The last is finite, but its 602 bytes do not fit the 511 asked
    // for, and a shortened text must not pass for the value.
    const std::vector<std::string> texts = {
        "abc",
        "",
        " ",
        "--5",
        "+-1",
        "-",
        ".",
        "0x1F",
        "12abc",
        " 7 apples",
        "1e5zzz",
        "1,5",
        "1e",
        "5 5",
        // Words that only begin like the words for infinity and NaN.
        "nano",
        "information",
        "inf",
        "-inf",
        "Infinity",
        "-Infinity",
        "INF",
        "nan",
        "-nan",
        "NaN",
        "nan(1)",
        "9e999",
        "-9e999",
        "1.8e308",
        "0.5e310",
        std::string("1").append(400, '0'),
        // Cut by the fetch buffer, the text would read as another number.
        std::string("0.").append(600, '3'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The replacement "0" is there as a trap: were a bad text treated like a null, the fetch
        // would succeed with 0 in the middle. The good rows on either side show that neither
        // rescues the result.
        const Outcome outcome =
            Fetch(COLUMN_FLOAT, {TextRow("1"), TextRow(text), TextRow("2")}, Column("0"));
        EXPECT_EQ(outcome.status, STATUS_CONVERSION_FAILED | STATUS_REPORTED);
        // The 1 and the bad text are read; the 2 after it is not.
        EXPECT_EQ(ValuesRead(outcome), 2u);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].code, 0);
        EXPECT_EQ(NfolioLiveHandles(), 0u);
    }
}

TEST_F(FetchTest, ValueTheLibraryCannotDeliverFailsAndIsNeverANull) {
    // Whatever the null option, a failed delivery is a conversion error.
    const struct {
        std::uint32_t typeCode;
        Row row;
    } columns[] = {
        {COLUMN_TEXT, TextRow("a")},
        {COLUMN_INTEGER, TextRow("1")},
        {COLUMN_TIME, TimeRow({1, 2, 3})},
    };
    for (const auto& column : columns) {
        for (const char* nullOption : {"", "DISCARD", "FAIL"}) {
            SCOPED_TRACE(std::to_string(column.typeCode) + " " + nullOption);
            // Date-time records are fetched by one of these entries and texts by the other, so
            // both are made to fail and the same script serves all three columns.
            scripted::CurrentScript().answers["StatementGetData"] = ACCESS_FAILED;
            scripted::CurrentScript().answers["StatementPeekRows"] = ACCESS_FAILED;
            const Outcome outcome =
                Fetch(column.typeCode, {column.row, column.row}, Column(nullOption));
            // The interactive flag is not set in this test, so the conversion error comes without
            // STATUS_REPORTED, unlike in the test before.
            EXPECT_EQ(outcome.status, STATUS_CONVERSION_FAILED);
            // Two rows are scripted and only one read is made: the first failed delivery ends the
            // fetch even under DISCARD, which would have skipped a null.
            EXPECT_EQ(ValuesRead(outcome), 1u);
            EXPECT_TRUE(outcome.warnings.empty());
            EXPECT_EQ(NfolioLiveHandles(), 0u);
        }
    }
}

// A row the data source fails to deliver, the first or a later one, fails
// the fetch as an execution failure and is reported, whatever the rows
// before it made; no list is written.
TEST_F(FetchTest, RowTheDataSourceFailsToDeliverFailsTheFetch) {
    Driver().interactiveFlag = 1;
    for (std::uint32_t typeCode : {COLUMN_TEXT, COLUMN_INTEGER}) {
        // Row 0 fails on the first step to a row, rows 1 and 2 on a later one, so both ways of
        // moving through the rows are covered.
        for (std::size_t failingRow : {0u, 1u, 2u}) {
            SCOPED_TRACE(std::to_string(typeCode) + ", failing row " + std::to_string(failingRow));
            scripted::CurrentScript().failingRow = failingRow;
            const Outcome outcome =
                Fetch(typeCode, {TextRow("1"), TextRow("2"), TextRow("3")}, Column("DISCARD"));
            EXPECT_EQ(outcome.status, STATUS_EXECUTE_FAILED | STATUS_REPORTED);
            // Rows count from 0, so the number of the failing row is also the number of rows
            // delivered before it: with row 2 failing, two values are read.
            EXPECT_EQ(ValuesRead(outcome), failingRow);
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0].code, 0);
            EXPECT_EQ(NfolioLiveHandles(), 0u);
        }
    }
}

// The library hands out the texts of as many rows at once as its block
// holds: the list, its warnings, the status and the messages are those of
// rows handed out one at a time, wherever a handing out begins and ends
// (before a failing row, at the end of the rows, past the row that fills the
// list or that fails the fetch).
TEST_F(FetchTest, RowsHandedOutTogetherGiveWhatRowsOneAtATimeGive) {
    Driver().interactiveFlag = 1;
    const std::string longText(600, 'x');
    std::vector<Row> mixed;
    // The two patterns give nulls at rows 3, 10, 17, 24, 31 and 38 and long texts at rows 5, 16
    // and 27. Row 38 fits both and is a null, as that test comes first. Blocks of 2 or 3 rows
    // therefore begin and end at different places relative to the special rows.
    for (int i = 0; i < 40; ++i)
        mixed.push_back(i % 7 == 3    ? NullRow()
                        : i % 11 == 5 ? TextRow(longText)
                                      : TextRow(std::to_string(i) + "t"));
    std::vector<Row> numbers;
    for (int i = 0; i < 30; ++i)
        numbers.push_back(i % 9 == 4 ? NullRow() : TextRow(std::to_string(i) + ".5"));
    std::vector<Row> badNumber = numbers;
    // Row 17 was the number 17.5 and not one of the nulls, which stand at 4, 13 and 22. DISCARD
    // has thus already dropped two rows when the bad text fails the fetch.
    badNumber[17] = TextRow("12abc");
    // Each entry takes 500 bytes, so 85 of the 90 fit under the limit of 43000 and the list fills
    // up while rows are still waiting.
    std::vector<Row> overFull = TextRows(90, std::string(498, 'a'));
    const struct {
        const char* name;
        std::uint32_t typeCode;
        // A reference avoids copying the shared row sets. The braced row of the lone lookup entry
        // is a temporary whose life is extended to that of the array.
        const std::vector<Row>& rows;
        const char* nullOption;
        std::size_t failingRow;
        std::uint16_t function;
    } cases[] = {
        {"texts, nulls kept", COLUMN_TEXT, mixed, nullptr, scripted::NO_FAILING_ROW, FN_COLUMN},
        {"texts, nulls discarded", COLUMN_TEXT, mixed, "DISCARD", scripted::NO_FAILING_ROW,
         FN_COLUMN},
        {"texts, nulls replaced", COLUMN_TEXT, mixed, "n/a", scripted::NO_FAILING_ROW, FN_COLUMN},
        {"texts, a null fails", COLUMN_TEXT, mixed, "FAIL", scripted::NO_FAILING_ROW, FN_COLUMN},
        {"texts, row 20 fails", COLUMN_TEXT, mixed, "DISCARD", 20, FN_COLUMN},
        {"texts of a lookup", COLUMN_TEXT, mixed, "DISCARD", scripted::NO_FAILING_ROW, FN_LOOKUP},
        {"a long lookup entry alone",
         COLUMN_TEXT,
         {TextRow(longText)},
         nullptr,
         scripted::NO_FAILING_ROW,
         FN_LOOKUP},
        {"a list over its limit", COLUMN_TEXT, overFull, nullptr, scripted::NO_FAILING_ROW,
         FN_COLUMN},
        {"numbers, nulls replaced", COLUMN_INTEGER, numbers, "0", scripted::NO_FAILING_ROW,
         FN_COLUMN},
        {"numbers, row 11 fails", COLUMN_DECIMAL, numbers, "DISCARD", 11, FN_COLUMN},
        {"a number that is none", COLUMN_DECIMAL, badNumber, "DISCARD", scripted::NO_FAILING_ROW,
         FN_COLUMN},
    };
    for (const auto& c : cases) {
        const nfolio::Bytes param = c.nullOption == nullptr ? Column() : Column(c.nullOption);
        // Set for each case, also to NO_FAILING_ROW, because the script would otherwise keep the
        // failing row of the case before.
        scripted::CurrentScript().failingRow = c.failingRow;
        // One row a call is the reference that the larger blocks are measured against.
        scripted::CurrentScript().peekRows = 1;
        const Outcome single = Fetch(c.typeCode, c.rows, param, c.function);
        // A copy is needed: the next Fetch clears Messages().
        const std::vector<HostMessage> singleMessages = Messages();
        // Blocks of 2 and 3 split the rows at many points, while 256 is more than any case has, so
        // that only the library's own block limits what is handed out together.
        for (const std::size_t together : {2u, 3u, 256u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(together) + " at once");
            scripted::CurrentScript().peekRows = together;
            const Outcome outcome = Fetch(c.typeCode, c.rows, param, c.function);
            EXPECT_EQ(outcome.status, single.status);
            EXPECT_EQ(outcome.bytes, single.bytes);
            EXPECT_EQ(outcome.warnings, single.warnings);
            ASSERT_EQ(Messages().size(), singleMessages.size());
            for (std::size_t i = 0; i < singleMessages.size(); ++i) {
                EXPECT_EQ(Messages()[i].text, singleMessages[i].text);
                EXPECT_EQ(Messages()[i].code, singleMessages[i].code);
            }
            // Equal results would prove little if the library still gave one row a call, so fewer
            // reads are demanded too. A single row takes one read either way.
            if (c.rows.size() > 1) {
                EXPECT_LT(ValuesRead(outcome), ValuesRead(single))
                    << "no rows were handed out together";
            }
            EXPECT_EQ(NfolioLiveHandles(), 0u);
        }
    }
}

TEST_F(FetchTest, NumberListStopsAtItsLimitWithOneWarning) {
    // The 43000 bytes less a header of 6 leave 42994, which hold 5374 values of 8 bytes. The full
    // list is then 42998 bytes, and the 2 left over are too few for another value.
    constexpr std::size_t kMostValues = (RESULT_LIST_LIMIT - 6) / 8;
    std::vector<Row> rows;
    for (std::size_t i = 0; i < kMostValues; ++i)
        rows.push_back(TextRow(std::to_string(i)));

    const Outcome full = Fetch(COLUMN_INTEGER, rows, Column());
    ASSERT_EQ(full.status, STATUS_OK);
    EXPECT_EQ(full.list->numbers.size(), kMostValues);
    EXPECT_EQ(full.size, 6 + 8 * kMostValues);
    EXPECT_TRUE(full.warnings.empty());

    // Two rows beyond the limit, so that a warning for each row left out could be told from one
    // warning for the list.
    rows.push_back(TextRow("1"));
    rows.push_back(TextRow("2"));
    const Outcome over = Fetch(COLUMN_INTEGER, rows, Column());
    ASSERT_EQ(over.status, STATUS_OK);
    ASSERT_EQ(over.list->numbers.size(), kMostValues);
    EXPECT_EQ(over.list->numbers.back(), static_cast<double>(kMostValues - 1));
    EXPECT_EQ(over.warnings, WarningList{501});
    // The value that does not fit has to be read before the list is found to be full; the one
    // after it is not read.
    EXPECT_EQ(ValuesRead(over), kMostValues + 1);
}

TEST_F(FetchTest, TextListMayReachItsLimitExactly) {
    // 85 entries of 498 bytes and the list header make 42504 bytes; an entry
    // of 494 bytes then brings the list to exactly 43000.
    std::vector<Row> rows = TextRows(85, std::string(498, 'a'));
    rows.push_back(TextRow(std::string(494, 'b')));
    const Outcome exact = Fetch(COLUMN_TEXT, rows, Column());
    ASSERT_EQ(exact.status, STATUS_OK);
    EXPECT_EQ(exact.size, RESULT_LIST_LIMIT);
    EXPECT_EQ(exact.list->texts.size(), 86u);
    EXPECT_TRUE(exact.warnings.empty());

    // One byte more makes the entry 497 bytes and the list 43001, so the entry is left out whole
    // and not shortened to fit. The "c" after it would need only 3 of the 496 bytes still free,
    // but the list ends at the first entry that does not fit.
    rows.back() = TextRow(std::string(495, 'b'));
    rows.push_back(TextRow("c"));
    const Outcome over = Fetch(COLUMN_TEXT, rows, Column());
    ASSERT_EQ(over.status, STATUS_OK);
    EXPECT_EQ(over.size, 42504u);
    EXPECT_EQ(over.list->texts.size(), 85u);
    EXPECT_EQ(over.warnings, WarningList{501});
    EXPECT_EQ(ValuesRead(over), 86u);
}

TEST_F(FetchTest, LateCutOfALookupsFirstEntryCountsTowardsTheListLimit) {
    // Once cut, the first entry takes 513 bytes: with the header, 84 entries
    // of 498 bytes and one of 481 the list is exactly 43000 bytes.
    std::vector<Row> rest = TextRows(84, std::string(498, 'a'));
    rest.push_back(TextRow(std::string(481, 'b')));

    // The replacement of 600 bytes is the first entry of a lookup and stays whole, at 602 bytes,
    // until a second row comes. Counted at that size the list would reach 43089 bytes and lose its
    // last entry; counted after the cut it is 4 + 513 + 42000 + 483 = 43000 and all 86 entries
    // fit.
    std::vector<Row> shrinking = {NullRow()};
    shrinking.insert(shrinking.end(), rest.begin(), rest.end());
    const Outcome shrunk = Fetch(COLUMN_TEXT, shrinking, Column(std::string(600, 'r')), FN_LOOKUP);
    ASSERT_EQ(shrunk.status, STATUS_OK);
    EXPECT_EQ(shrunk.size, RESULT_LIST_LIMIT);
    EXPECT_EQ(shrunk.list->texts.size(), 86u);
    EXPECT_EQ(shrunk.warnings, (WarningList{503, 500}));

    // Here the cut makes the entry longer: 509 bytes of text become 508 and the marker of 3, so it
    // takes 513 bytes and not 511. With the last text at 482 bytes the list would be 42999 bytes
    // before the cut but is 43001 after it, so that entry must be left out.
    std::vector<Row> growing = {TextRow(std::string(509, 'g'))};
    growing.insert(growing.end(), rest.begin(), rest.end());
    growing.back() = TextRow(std::string(482, 'b'));
    const Outcome grown = Fetch(COLUMN_TEXT, growing, Column(), FN_LOOKUP);
    ASSERT_EQ(grown.status, STATUS_OK);
    EXPECT_EQ(grown.list->texts.size(), 85u);
    // What remains is the header, the cut entry and 84 entries of 500 bytes: 4 + 513 + 42000 =
    // 42517, which is 483 below the limit.
    EXPECT_EQ(grown.size, RESULT_LIST_LIMIT - 483);
    EXPECT_EQ(grown.warnings, (WarningList{500, 501}));
}

TEST_F(FetchTest, TimeValueTheHostCannotConvertFailsTheFetch) {
    // The library hands over the record with month 13 as it would any other; it is the conversion
    // to a host time that refuses it. The good first row shows that the list begun before it does
    // not survive as a shorter result.
    const Outcome outcome =
        Fetch(COLUMN_DATE, {TimeRow({2020, 12, 31}), TimeRow({2020, 13, 1})}, Column());
    EXPECT_EQ(outcome.status, STATUS_CONVERSION_FAILED);
}

TEST_F(FetchTest, LongReplacementAsALookupsFirstEntryIsCutOnlyWhenMoreRowsCome) {
    const std::string replacement(600, 'r');
    // The cut form is 508 bytes of text and a marker of 3, so 511 in all, or 513 with the entry's
    // length word.
    const std::string cut = std::string(508, 'r') + "...";

    // A lookup that finds a single row keeps the replacement at its full 600 bytes, with the
    // warning for the replaced null and none for a cut.
    const Outcome alone = Fetch(COLUMN_TEXT, {NullRow()}, Column(replacement), FN_LOOKUP);
    ASSERT_EQ(alone.status, STATUS_OK);
    EXPECT_EQ(alone.list->texts, std::vector<std::string>{replacement});
    EXPECT_EQ(alone.size, 4u + 602u);
    EXPECT_EQ(alone.warnings, WarningList{503});

    // The second row turns the result into a list of several entries, and only then is the first
    // one cut. Warning 500 therefore follows 503, although both concern the same row.
    const Outcome followed =
        Fetch(COLUMN_TEXT, {NullRow(), TextRow("b")}, Column(replacement), FN_LOOKUP);
    ASSERT_EQ(followed.status, STATUS_OK);
    EXPECT_EQ(followed.list->texts, (std::vector<std::string>{cut, "b"}));
    EXPECT_EQ(followed.size, 4u + 513u + 3u);
    EXPECT_EQ(followed.warnings, (WarningList{503, 500}));

    // In a column query a replacement just past the whole-text limit is cut
    // at once, the marker standing where the replacement ends.
    const Outcome column = Fetch(COLUMN_TEXT, {NullRow()}, Column(std::string(509, 'r')));
    ASSERT_EQ(column.status, STATUS_OK);
    EXPECT_EQ(column.list->texts, std::vector<std::string>{cut});
    EXPECT_EQ(column.warnings, (WarningList{503, 500}));
}

// Each pass makes a later allocation fail, starting with the first, until one pass asks for fewer
// than that and succeeds. The fetch is called directly and not through Fetch, so that the failure
// can be armed right before it and cleared right after.
TEST_F(FetchTest, EveryFailedAllocationLeavesNoListAndNoHandle) {
    const std::string replacement(600, 'r');
    const std::vector<Row> rows = {NullRow(), TextRow("b"), TextRow("c")};
    DriverStatus status = STATUS_NO_MEMORY;
    std::uint32_t failing = 1;
    for (; status == STATUS_NO_MEMORY; ++failing) {
        SCOPED_TRACE(failing);
        scripted::CurrentScript().typeCode = COLUMN_TEXT;
        scripted::CurrentScript().rows = rows;
        RequestContext context = NewContext();
        const nfolio::Bytes nullParam = Column(replacement);
        HostParam param{static_cast<std::uint32_t>(nullParam.size()), nullParam.data()};
        HostHandle handle = 99;
        std::uint32_t size = 99;
        NfolioFailAllocation(failing, 0);
        status = FetchResultList(context, FN_LOOKUP, ReadNullWord(param), handle, size);
        // Cleared before the context is released and the next one is built, so that the armed
        // failure cannot strike outside the fetch.
        NfolioFailAllocation(0, 0);
        ReleaseContext(context);
        if (status == STATUS_OK) {
            // The successful pass hands over a list that nothing else in this test would release.
            HostMemFree(handle);
            break;
        }
        EXPECT_EQ(status, STATUS_NO_MEMORY);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(NfolioLiveHandles(), 0u);
    }
    // The replacement, the one block of all entries and the list: no row
    // allocates on its own.
    EXPECT_EQ(failing, 4u);
}

// The long-text cases, run with a platform character set whose texts do not
// grow in translation and with one whose texts do.
class LongTextTest : public FetchTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        FetchTest::SetUp();
        // The instantiation supplies the character set as the parameter. TearDown puts the default
        // back, because the setting would otherwise reach the tests that run afterwards.
        NfolioSetPlatformCharset(GetParam());
    }
    void TearDown() override {
        NfolioSetPlatformCharset(nullptr);
        FetchTest::TearDown();
    }
    // In WINDOWS-1252 the accented e is one byte and in UTF-8 two, so platform texts that hold it
    // grow when translated for the host. With UTF-8 on both sides the length stays the same.
    bool Expands() const { return std::strcmp(GetParam(), "WINDOWS-1252") == 0; }

    // The platform text that translates into host text: the only character
    // above 0x7F used here is e with acute accent.
    std::string PlatformText(const std::string& hostText) const {
        if (!Expands())
            return hostText;
        std::string text;
        for (std::size_t i = 0; i < hostText.size(); ++i) {
            // At the last byte compare looks at the one character that is left, finds it shorter
            // than the pair and takes the other branch, so nothing is read past the end.
            if (hostText.compare(i, 2, "\xC3\xA9") == 0) {
                text += '\xE9';
                ++i;
            } else {
                text += hostText[i];
            }
        }
        return text;
    }
};

std::string Repeat(const std::string& text, std::size_t count) {
    std::string result;
    for (std::size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

TEST_P(LongTextTest, TextsBeyondTheWholeTextLimitAreCutWithTheMarker) {
    const std::string e = "\xC3\xA9";
    struct Case {
        std::string host;  // the fetched text once translated
        std::string cut;   // the entry it becomes when cut
    };
    // The accented e counts 2 bytes, so the host texts are 508, 509, 510, 511 and 600 bytes long:
    // the longest kept whole in a list, the two that only a lone lookup entry keeps, and two that
    // are cut everywhere. Each cut form comes to 511 bytes, for example 2 + 505 + 4 in the fourth
    // case.
    const std::vector<Case> cases = {
        {e + std::string(506, 'x'), e + std::string(506, 'x')},
        {e + std::string(507, 'x'), e + std::string(506, 'x') + "..."},
        {e + std::string(508, 'x'), e + std::string(506, 'x') + "..."},
        // A translation of 511 bytes or more is made again into 508 bytes of
        // room; what that leaves short is filled with the marker's character.
        {e + std::string(509, 'x'), e + std::string(505, 'x') + "...."},
        {Repeat(e, 300), Repeat(e, 253) + "....."},
    };
    for (const auto& c : cases) {
        const std::size_t length = c.host.size();
        // With UTF-8 the platform text is as long as the host text, so beyond 510 bytes it would
        // be cut already in the fetch buffer, with another result. In WINDOWS-1252 the same cases
        // take 510 and 300 bytes and arrive whole.
        if (!Expands() && length > 510)
            continue;
        SCOPED_TRACE(length);
        const bool cutAtOnce = length > 508;
        // What a lookup gives for the row alone: texts of 509 and 510 bytes stay as they are,
        // while from 511 on the translation has already cut them. No warning is expected for such
        // a lone entry, even a cut one.
        const std::string whole = length >= 511 ? c.cut : c.host;
        const Row row = TextRow(PlatformText(c.host));

        const Outcome column = Fetch(COLUMN_TEXT, {row}, Column(), FN_COLUMN);
        ASSERT_EQ(column.status, STATUS_OK);
        EXPECT_EQ(column.list->texts, std::vector<std::string>{cutAtOnce ? c.cut : c.host});
        EXPECT_EQ(column.warnings, cutAtOnce ? WarningList{500} : WarningList{});

        const Outcome alone = Fetch(COLUMN_TEXT, {row}, Column(), FN_LOOKUP);
        ASSERT_EQ(alone.status, STATUS_OK);
        EXPECT_EQ(alone.list->texts, std::vector<std::string>{whole});
        EXPECT_EQ(alone.size, 4 + whole.size() + 2);
        EXPECT_TRUE(alone.warnings.empty());

        const Outcome followed = Fetch(COLUMN_TEXT, {row, TextRow("next")}, Column(), FN_LOOKUP);
        ASSERT_EQ(followed.status, STATUS_OK);
        const std::string first = cutAtOnce ? c.cut : c.host;
        EXPECT_EQ(followed.list->texts, (std::vector<std::string>{first, "next"}));
        // The second row adds 6 bytes for "next", and the first entry may change its size when it
        // is cut late: at 509 bytes it grows by 2 to 511, while at 511 and 600 it already had its
        // cut form.
        EXPECT_EQ(followed.size, alone.size + (first.size() - whole.size()) + 6);
        EXPECT_EQ(followed.warnings, cutAtOnce ? WarningList{500} : WarningList{});

        // Being the first entry gives a text no lasting privilege: once there are two rows both
        // are cut alike, and each raises its own warning.
        const Outcome twice = Fetch(COLUMN_TEXT, {row, row}, Column(), FN_LOOKUP);
        ASSERT_EQ(twice.status, STATUS_OK);
        EXPECT_EQ(twice.list->texts, (std::vector<std::string>{first, first}));
        EXPECT_EQ(twice.warnings, cutAtOnce ? (WarningList{500, 500}) : WarningList{});
    }
}

TEST_F(FetchTest, CutTextsEndOnAWholeCharacterWhereverTheCutFalls) {
    // The scripted rows are UTF-8 platform text.
    struct Utf8Platform {
        Utf8Platform() { NfolioSetPlatformCharset("UTF-8"); }
        // The destructor puts the default character set back even when an ASSERT leaves the test
        // early.
        ~Utf8Platform() { NfolioSetPlatformCharset(nullptr); }
    } utf8Platform;
    // Characters of 1, 2, 3 and 4 bytes, the four widths that UTF-8 has.
    const std::string characters[] = {"a", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9D\x84\x9E"};
    for (const std::string& character : characters) {
        const std::size_t width = character.size();
        // The lengths surround the two limits: 508 is kept in a list, 509 and 510 are cut there
        // but fit the fetch buffer, and from 511 on the buffer cuts the text itself.
        for (const std::size_t length : {508u, 509u, 510u, 511u, 512u, 600u}) {
            // The character moves across byte 508, where the marker begins, and byte 510, where
            // the buffer ends. The second condition leaves out positions at which it would not fit
            // into the text.
            for (std::size_t at = 503; at <= 511 && at + width <= length; ++at) {
                SCOPED_TRACE(std::to_string(width) + "-byte character at " + std::to_string(at) +
                             " of " + std::to_string(length) + " bytes");
                const std::string value =
                    std::string(at, 'x') + character + std::string(length - at - width, 'y');
                // What fits before the marker, back to where a split character begins.
                const std::size_t kept = at < 508 && 508 < at + width ? at : 508;
                // Dots fill the gap left by a split character, so a cut entry stays 511 bytes
                // long. A 3-byte character at 506 would cover bytes 506 to 508, so 506 bytes are
                // kept and followed by two filling dots and the marker; at 505 it ends just before
                // byte 508 and is kept.
                const std::string cut =
                    value.substr(0, kept) + std::string(508 - kept, '.') + "...";
                const bool cutInAList = length > 508;
                const bool cutAlone = length > 510;  // longer than the fetch buffer

                const Outcome column = Fetch(COLUMN_TEXT, {TextRow(value)}, Column());
                ASSERT_EQ(column.status, STATUS_OK);
                EXPECT_EQ(column.list->texts, Texts{cutInAList ? cut : value});
                EXPECT_EQ(column.warnings, cutInAList ? WarningList{500} : WarningList{});

                const Outcome alone = Fetch(COLUMN_TEXT, {TextRow(value)}, Column(), FN_LOOKUP);
                ASSERT_EQ(alone.status, STATUS_OK);
                EXPECT_EQ(alone.list->texts, Texts{cutAlone ? cut : value});
                EXPECT_TRUE(alone.warnings.empty());

                const Outcome followed =
                    Fetch(COLUMN_TEXT, {TextRow(value), TextRow("next")}, Column(), FN_LOOKUP);
                ASSERT_EQ(followed.status, STATUS_OK);
                EXPECT_EQ(followed.list->texts, (Texts{cutInAList ? cut : value, "next"}));
                // The header of 4 bytes, the first entry with its length word, and "next" with its
                // own.
                EXPECT_EQ(followed.size, 4 + 2 + (cutInAList ? cut : value).size() + 2 + 4);
                EXPECT_EQ(followed.warnings, cutInAList ? WarningList{500} : WarningList{});
            }
        }
    }
}

// Cuts with a multi-byte platform character set: where the fetch buffer
// splits a character, and where the translation grows or shrinks the text.
TEST_F(FetchTest, CutTextsEndOnAWholeCharacterInMultiByteCharsets) {
    // Shift_JIS: alpha 83 BF (2 bytes in UTF-8), the sun 93 FA (3 bytes).
    const std::string alpha = "\x83\xBF", alphaHost = "\xCE\xB1";
    const std::string sun = "\x93\xFA", sunHost = "\xE6\x97\xA5";
    // A named prefix: GCC 12 at -O2 warns falsely (-Wrestrict) on a literal
    // added in front of a temporary string.
    const std::string x = "x";
    struct Case {
        const char* charset;
        std::string platform;
        std::string column;  // the entry of a column query
        std::string alone;   // the entry of a lookup that finds only this row
    };
    // The cut entries are 511 bytes long here too, and the dots make up what whole characters
    // leave free. After x, 253 alphas of 2 bytes reach 507 and need four dots; 169 suns of 3 bytes
    // also reach 507; x and 168 suns reach 505 and need six. The first text is 509 bytes on both
    // sides, which is why a lone lookup entry keeps it.
    std::vector<Case> cases = {
        // Whole in the fetch buffer: the list cuts it, a lone lookup entry stays whole.
        {"SHIFT_JIS", x + Repeat(alpha, 254), x + Repeat(alphaHost, 253) + "....",
         x + Repeat(alphaHost, 254)},
        // Longer than the fetch buffer, which ends on a whole character or splits one.
        {"SHIFT_JIS", Repeat(alpha, 300), Repeat(alphaHost, 254) + "...",
         Repeat(alphaHost, 254) + "..."},
        {"SHIFT_JIS", x + Repeat(alpha, 300), x + Repeat(alphaHost, 253) + "....",
         x + Repeat(alphaHost, 253) + "...."},
        {"SHIFT_JIS", Repeat(sun, 300), Repeat(sunHost, 169) + "....",
         Repeat(sunHost, 169) + "...."},
        {"SHIFT_JIS", x + Repeat(sun, 300), x + Repeat(sunHost, 168) + "......",
         x + Repeat(sunHost, 168) + "......"},
    };
#ifndef _WIN32
    // GB18030 (not on Wine): A with grave accent is 81 30 86 38, two bytes
    // in UTF-8, so a cut value shrinks far below the marker.
    const std::string grave = "\x81\x30\x86\x38", graveHost = "\xC3\x80";
    // The 510 bytes the buffer holds contain 127 whole characters of 4 bytes. They shrink to 254
    // bytes of host text, and 254 dots fill the entry up to 508 before the marker.
    const std::string graveCut = Repeat(graveHost, 127) + std::string(254, '.') + "...";
    cases.push_back({"GB18030", Repeat(grave, 200), graveCut, graveCut});
    // The x in front moves the point at which the buffer splits a character: 1 + 127 * 4 = 509
    // bytes are whole characters, and one byte of the next is dropped. The host text is 255 bytes,
    // so 253 dots fill it up.
    const std::string shiftedCut = x + Repeat(graveHost, 127) + std::string(253, '.') + "...";
    cases.push_back({"GB18030", x + Repeat(grave, 200), shiftedCut, shiftedCut});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + ", " + std::to_string(c.platform.size()) + " bytes");
        NfolioSetPlatformCharset(c.charset);
        const Outcome column = Fetch(COLUMN_TEXT, {TextRow(c.platform)}, Column());
        const Outcome alone = Fetch(COLUMN_TEXT, {TextRow(c.platform)}, Column(), FN_LOOKUP);
        // Set back before the first ASSERT, since leaving the test there would otherwise carry
        // this character set into the tests that follow.
        NfolioSetPlatformCharset(nullptr);
        ASSERT_EQ(column.status, STATUS_OK);
        ASSERT_EQ(alone.status, STATUS_OK);
        EXPECT_EQ(column.list->texts, Texts{c.column});
        EXPECT_EQ(column.warnings, WarningList{500});
        EXPECT_EQ(alone.list->texts, Texts{c.alone});
        EXPECT_TRUE(alone.warnings.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Charsets, LongTextTest, ::testing::Values("UTF-8", "WINDOWS-1252"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // hyphens of the character set names rule them out. The first letter
                             // is enough to tell the two apart.
                             return std::string(info.param[0] == 'U' ? "Utf8" : "Windows1252");
                         });

}  // namespace
