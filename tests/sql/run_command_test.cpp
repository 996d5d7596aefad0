// Commands: the text executed as written, the list or empty list that comes
// back, the CREDITS and UPDATE options, the length limit and the failures.
#include "sqlgate/sql/run_command.h"

#include <gtest/gtest.h>

#include "sql_test.h"
#include "sqlgate/core/driver_state.h"

namespace {

using nfolio::Bytes;
using nfolio::NumberValue;
using nfolio::TextListValue;
using nfolio::TextValue;

// Two statements in one text, so a comparison with the whole of COMMAND also shows that nothing
// was split off or rewritten on the way.
constexpr const char* COMMAND = "UPDATE staff SET dept = 'x'; SELECT name FROM staff";

class RunCommandTest : public SqlTest {
  protected:
    // Tests pass lengths or count only to contradict values, as the failure table does with a
    // length of 0 or a count of 0x8000.
    Outcome Command(const std::vector<Bytes>& values,
                    const std::vector<std::uint32_t>& lengths = {},
                    std::optional<std::uint16_t> count = std::nullopt) {
        return Run(&RunCommand, FN_COMMAND, values, lengths, count);
    }

    // An empty list is still a list: a successful command without rows has a value with no texts,
    // while a failed one has no value at all. The ASSERT leaves only this helper, which is enough
    // to keep the lines after it from reading a missing list.
    static void ExpectEmptyTextList(const Outcome& outcome) {
        EXPECT_EQ(outcome.status, STATUS_OK);
        ASSERT_TRUE(outcome.list.has_value());
        EXPECT_EQ(outcome.list->type, nfolio::kTextList);
        EXPECT_TRUE(outcome.list->texts.empty());
    }
};

// The three entries play different parts: the first is executed, "nobody" takes the place of the
// null row, and "ignored" shows up neither in the executed text nor in the answer.
TEST_F(RunCommandTest, ExecutesTheFirstEntryAsWrittenAndAnswersItsRows) {
    scripted::CurrentScript().rows = {scripted::TextRow("ann"), scripted::NullRow(),
                                      scripted::TextRow("bo")};
    const Outcome outcome = Command({TextListValue({COMMAND, "nobody", "ignored"})});
    EXPECT_EQ(outcome.status, STATUS_OK);
    EXPECT_EQ(scripted::LastExecuteText(), COMMAND);
    // The command travels with the execute call itself. RunQuery goes the other way: it sets the
    // text of a query object and then executes with an empty text.
    EXPECT_EQ(CallsTo("QuerySetText"), 0u);
    ASSERT_TRUE(outcome.list.has_value());
    EXPECT_EQ(outcome.list->texts, (std::vector<std::string>{"ann", "nobody", "bo"}));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, HOST_MESSAGE_WARNING);
}

TEST_F(RunCommandTest, AnswersTheEmptyTextListWithoutRows) {
    scripted::CurrentScript().resultSet = 0;
    ExpectEmptyTextList(Command({TextValue(COMMAND)}));
    EXPECT_EQ(CallsTo("StatementExecute"), 1u);

    StartCase();
    // A binary column makes a fetch fail with STATUS_UNSUPPORTED_TYPE when there is a row to read.
    // Here the first row cannot be reached, so the type must not matter and the answer is the
    // empty list.
    scripted::CurrentScript().typeCode = COLUMN_BINARY;
    scripted::CurrentScript().answers["StatementFirstRow"] = ACCESS_FAILED;
    ExpectEmptyTextList(Command({TextValue(COMMAND)}));
    EXPECT_EQ(CallsTo("StatementGetData"), 0u);
}

TEST_F(RunCommandTest, CreditsAnswerTheContributorListWithoutExecuting) {
    // The empty entry ahead of CREDITS must be passed over and not end the reading of the options.
    // The command is still needed: the failure table expects an empty command word to be refused
    // even with CREDITS.
    const Outcome outcome = Command({TextValue(COMMAND), TextListValue({"", "CREDITS"})});
    EXPECT_EQ(outcome.status, STATUS_OK);
    ASSERT_TRUE(outcome.list.has_value());
    EXPECT_EQ(outcome.list->texts.size(), 18u);
    EXPECT_EQ(CallsTo("StatementExecute"), 0u);
}

TEST_F(RunCommandTest, UpdateChangesNothing) {
    const Outcome plain = Command({TextValue(COMMAND)});
    // Taken before StartCase and the second run, so that the library calls of the two runs can be
    // compared name by name and in order.
    const std::vector<std::string> plainCalls = scripted::EntryNames();
    StartCase();
    const Outcome update = Command({TextValue(COMMAND), TextValue("UPDATE")});
    EXPECT_EQ(update.status, STATUS_OK);
    EXPECT_EQ(scripted::LastExecuteText(), COMMAND);
    EXPECT_EQ(scripted::EntryNames(), plainCalls);
    ASSERT_TRUE(update.list.has_value() && plain.list.has_value());
    EXPECT_EQ(update.list->texts, plain.list->texts);
}

TEST_F(RunCommandTest, ExecutesUpToTheBufferAndNeverACutText) {
    // 8 characters before the run, 7991 in it and the closing quote make 8000, the longest text
    // that is accepted.
    const std::string longest = "SELECT '" + std::string(7991, 'x') + "'";
    ASSERT_EQ(longest.size(), 8000u);
    EXPECT_EQ(Command({TextValue(longest)}).status, STATUS_OK);
    EXPECT_EQ(scripted::LastExecuteText(), longest);

    StartCase();
    // The 8001st character is only a blank, yet the text is refused: trailing blanks are neither
    // trimmed nor left out of the length.
    EXPECT_EQ(Command({TextValue(longest + " ")}).status, STATUS_TEXT_TOO_LONG);
    EXPECT_EQ(CallsTo("StatementExecute"), 0u);

    // Each of these characters takes 2 bytes here and 4 in GB18030.
    std::string wide = "SELECT '";
    // The finished text has 8 + 6000 + 1 = 6009 bytes as UTF-8, well inside the limit, but 8 +
    // 12000 + 1 = 12009 in GB18030. Only a length check on the converted text can refuse it.
    for (int i = 0; i < 3000; ++i)
        wide += "\xC3\x80";
    NfolioSetPlatformCharset("GB18030");
    StartCase();
    EXPECT_EQ(Command({TextValue(wide + "'")}).status, STATUS_TEXT_TOO_LONG);
    EXPECT_EQ(CallsTo("StatementExecute"), 0u);
}

TEST_F(RunCommandTest, TextThePlatformCharacterSetCannotHoldIsNeverSent) {
    NfolioSetPlatformCharset("WINDOWS-1252");
    StartCase();
    EXPECT_EQ(Command({TextValue("SELECT '\xE6\x9D\x8E'")}).status, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(CallsTo("StatementExecute"), 0u);
    StartCase();
    // The two bytes 0xC3 0xAB become the single byte 0xEB. The character set is chosen once for
    // both cases, so it has to survive StartCase.
    EXPECT_EQ(Command({TextValue("SELECT 'Zo\xC3\xAB'")}).status, STATUS_OK);
    EXPECT_EQ(scripted::LastExecuteText(), "SELECT 'Zo\xEB'");
}

struct FailureCase {
    const char* name;
    std::vector<Bytes> values;
    std::vector<std::uint32_t> lengths;
    std::optional<std::uint16_t> count;
    // Library entry scripted to answer ACCESS_FAILED, or null where the parameters alone cause the
    // failure.
    const char* failingEntry;
    // Written without STATUS_REPORTED, which the test adds to each expected status.
    DriverStatus status;
};

TEST_F(RunCommandTest, FailuresAreReportedOnceAndReleaseTheBuffer) {
    const Bytes command = TextValue(COMMAND);
    // Read as a signed 16-bit number, 0x8000 is -32768, so that count is too few parameters and
    // not too many. A command of nothing but white space is refused like an empty one, whatever
    // entry follows it.
    const std::vector<FailureCase> cases = {
        {"no parameter", {}, {}, {}, nullptr, STATUS_TOO_FEW_PARAMETERS},
        {"count negative", {command}, {}, 0x8000, nullptr, STATUS_TOO_FEW_PARAMETERS},
        {"three parameters",
         {command, TextValue("UPDATE"), command},
         {},
         {},
         nullptr,
         STATUS_TOO_MANY_PARAMETERS},
        {"empty command word", {command}, {0}, {}, nullptr, STATUS_INVALID_PARAMETER},
        {"empty command word with credits",
         {command, TextValue("CREDITS")},
         {0},
         {},
         nullptr,
         STATUS_INVALID_PARAMETER},
        {"empty command text", {TextValue("")}, {}, {}, nullptr, STATUS_INVALID_PARAMETER},
        {"blank command text",
         {TextListValue({" \r\n\t", "DISCARD"})},
         {},
         {},
         nullptr,
         STATUS_INVALID_PARAMETER},
        {"number as command", {NumberValue(1)}, {}, {}, nullptr, STATUS_INVALID_PARAMETER},
        {"update twice",
         {command, TextListValue({"UPDATE", "UPDATE"})},
         {},
         {},
         nullptr,
         STATUS_INVALID_PARAMETER},
        {"execution fails", {command}, {}, {}, "StatementExecute", STATUS_EXECUTE_FAILED},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase();
        // With the flag at 1 a failure shows one message and its status carries STATUS_REPORTED.
        // Tests that leave the flag alone expect the bare status.
        Driver().interactiveFlag = 1;
        if (c.failingEntry != nullptr)
            scripted::CurrentScript().answers[c.failingEntry] = ACCESS_FAILED;
        const Outcome outcome = Command(c.values, c.lengths, c.count);
        EXPECT_EQ(outcome.status, c.status | STATUS_REPORTED);
        EXPECT_FALSE(outcome.list.has_value());
        EXPECT_EQ(Messages().size(), 1u);
    }
}

// Closing the result reads the rest of it: a row failing there fails the
// command, and the list already made is released.
TEST_F(RunCommandTest, ResultFailingAsItClosesFailsTheCommandAndFreesItsList) {
    scripted::CurrentScript().rows = {scripted::TextRow("ann"), scripted::TextRow("bo")};
    // Both rows can be read, so the failure comes only after the list is complete. It must still
    // replace the success and take the list with it.
    scripted::CurrentScript().answers["StatementClose"] = ACCESS_FAILED;
    Driver().interactiveFlag = 1;
    const std::uint32_t handles = NfolioLiveHandles();
    const Outcome outcome = Command({TextValue(COMMAND)});
    EXPECT_EQ(outcome.status, STATUS_EXECUTE_FAILED | STATUS_REPORTED);
    EXPECT_FALSE(outcome.list.has_value());
    EXPECT_EQ(NfolioLiveHandles(), handles);
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(RunCommandTest, CommandHoldingAZeroByteIsRefusedAndNothingRuns) {
    // Cut at the zero byte, the statement would delete every row.
    const std::string command("DELETE FROM victims\0 WHERE id = 5", 33);
    const Outcome outcome = Command({TextValue(command)});
    EXPECT_EQ(outcome.status, STATUS_INVALID_PARAMETER);
    EXPECT_FALSE(outcome.list.has_value());
    EXPECT_EQ(CallsTo("StatementExecute"), 0u);
}

TEST_F(RunCommandTest, NoMemoryForTheBufferExecutesNothing) {
    // Makes the first allocation fail, before there is a buffer to hold the command.
    failAllocation = 1;
    EXPECT_EQ(Command({TextValue(COMMAND)}).status, STATUS_NO_MEMORY);
    EXPECT_EQ(CallsTo("StatementExecute"), 0u);
}

TEST_F(RunCommandTest, StatusReportedByTheFetchIsNotReportedAgain) {
    Driver().interactiveFlag = 1;
    // With FAIL as the second entry a null row ends the fetch with an error that the fetch reports
    // itself. RunCommand must see STATUS_REPORTED in the status and pass it on, or a second
    // message and beep would follow.
    scripted::CurrentScript().rows = {scripted::NullRow()};
    const Outcome outcome = Command({TextListValue({COMMAND, "FAIL"})});
    EXPECT_EQ(outcome.status, STATUS_NULL_FOUND | STATUS_REPORTED);
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Beeps(), 1u);
}

}  // namespace
