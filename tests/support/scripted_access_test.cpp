// The scripted data-access library on its own: the table it fills, the object
// fields the driver reads, rows as each form delivers them, the login
// exchange with the driver module's callback, and the record of calls.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scripted_access.h"
#include "sqlgate/platform/data_access.h"

namespace {

// What the stand-in DALCallBack of this program answers and what it saw.
struct CallBackScript {
    // The order of the fields matters: the login test fills answer, userId and password by
    // position, and the rest then fall back to their defaults, which sets the call count back to
    // 0.
    std::uint32_t answer = ACCESS_OK;
    std::string userId;
    std::string password;
    std::uint32_t calls = 0;
    std::uint32_t message = 0;
    // True when the reply already had both a user and a password in it on arrival, before the
    // callback wrote its own.
    bool replyArrivedFilled = false;
};

// One static record shared by the callback, which has no parameter for test state, and by the
// tests that script it and read it back.
CallBackScript& CallBack() {
    static CallBackScript script;
    return script;
}

}  // namespace

// Exported with its plain C name so that a lookup by name through a module handle can find it;
// self_ in the fixture is such a handle for this program.
extern "C" __attribute__((visibility("default"))) std::uint32_t SG_CALL
DALCallBack(std::uint32_t, std::uint32_t, std::uint32_t message, std::uint32_t, LoginReply* reply) {
    CallBackScript& script = CallBack();
    ++script.calls;
    script.message = message;
    // Must be noted before the memset below wipes what the library put there.
    script.replyArrivedFilled = reply->userId[0] != '\0' && reply->password[0] != '\0';
    // Zeroing the whole reply first keeps the last byte of both texts 0, since strncpy is told to
    // stop one short of the field. A scripted text that is too long is cut but still terminated.
    std::memset(reply, 0, sizeof *reply);
    std::strncpy(reply->userId, script.userId.c_str(), sizeof reply->userId - 1);
    std::strncpy(reply->password, script.password.c_str(), sizeof reply->password - 1);
    return script.answer;
}

namespace {

using Names = std::vector<std::string>;
using Args = std::vector<std::string>;

class ScriptedAccessTest : public ::testing::Test {
  protected:
    // Reset comes first, so that the attach message is entry 0 of the record in every test; the
    // indices into Calls() below count from there. The entry routine hands out the dispatch
    // routine, and its attach message then fills api_.
    void SetUp() override {
        scripted::Reset();
        CallBack() = CallBackScript{};
        RowlinkEntryInfo info{};
        AccessEntry(&info, 0);
        ASSERT_NE(info.dispatch, nullptr);
        dispatch_ = info.dispatch;
        dispatch_(ACCESS_ATTACH, nullptr, &api_);
        // A null name gives a handle for the program itself, which plays the driver module here
        // and holds DALCallBack.
        self_ = dlopen(nullptr, RTLD_NOW);
    }

    // Each test has to release what it creates, failing paths included, or it ends with a failure
    // here.
    void TearDown() override {
        EXPECT_EQ(scripted::LiveObjects(), 0u);
        dlclose(self_);
    }

    // Environment, connection, query and statement, bound as the driver
    // binds them.
    struct Objects {
        AccessHandle environment, connection, query, statement;
    };
    // The order of creation fixes the names used in recorded arguments: h1 is the environment, h2
    // the connection, h3 the query and h4 the statement. Reordering these calls breaks the
    // expectations on Args.
    Objects MakeBound() {
        Objects o{};
        o.environment = api_.EnvironmentCreate(0, ACCESS_ENVIRONMENT_FLAGS, self_, 0);
        o.connection = api_.ConnectionCreate(o.environment);
        o.query = api_.QueryCreate(o.environment);
        o.statement = api_.StatementCreate(o.environment);
        api_.QueryBindConnection(o.query, o.connection);
        api_.StatementBindQuery(o.statement, o.query);
        return o;
    }
    // The query has no call of its own here, because destroying the environment releases the
    // queries made from it.
    void Release(const Objects& o) {
        api_.StatementDestroy(o.statement);
        api_.ConnectionDestroy(o.connection);
        api_.EnvironmentDestroy(o.environment);
    }

    // Follows two addresses: the field in the statement leads to the column block, whose first
    // pointer leads to the description of column 1, whose first 32 bits are the type code. memcpy
    // reads them without assuming alignment or a C++ type at those addresses.
    static std::uint32_t FirstColumnType(AccessHandle statement) {
        const AccessHandle columns = scripted::ObjectAddress(statement, STATEMENT_COLUMNS_OFFSET);
        const void* description = nullptr;
        std::memcpy(&description, reinterpret_cast<const void*>(columns), sizeof description);
        std::uint32_t type = 0;
        std::memcpy(&type, description, sizeof type);
        return type;
    }

    RowlinkDispatch dispatch_ = nullptr;
    RowlinkApi api_{};
    void* self_ = nullptr;
};

TEST_F(ScriptedAccessTest, AttachFillsEveryEntryAndBothMessagesAreRecorded) {
    // Views the table as a plain array of routine pointers, so that entries are checked by slot
    // number and not by member name.
    const RawRoutine* slots = reinterpret_cast<const RawRoutine*>(&api_);
    std::vector<int> filled;
    for (int i = 0; i < static_cast<int>(ACCESS_API_SLOTS); ++i) {
        if (slots[i] != nullptr)
            filled.push_back(i);
    }
    // Comparing the complete list catches a slot that is filled by mistake as well as one left
    // empty.
    EXPECT_EQ(filled, (std::vector<int>{2,  3,  14, 15, 17, 20, 21, 31, 34, 35, 37,
                                        38, 40, 42, 43, 45, 49, 51, 53, 54, 55, 56}));
    EXPECT_EQ(dispatch_(ACCESS_DETACH, nullptr, &api_), ACCESS_OK);
    // A message that is neither attach nor detach is answered as unhandled, yet still recorded,
    // under the name Dispatch.
    EXPECT_EQ(dispatch_(0x1234, nullptr, &api_), ACCESS_UNHANDLED);
    EXPECT_EQ(scripted::EntryNames(), (Names{"Attach", "Detach", "Dispatch"}));
}

TEST_F(ScriptedAccessTest, BindsFillTheFieldsTheDriverReadsAndCloseRecordsTheUsageCounts) {
    const Objects o = MakeBound();
    EXPECT_EQ(scripted::ObjectAddress(o.statement, STATEMENT_QUERY_OFFSET), o.query);
    EXPECT_EQ(scripted::ObjectAddress(o.query, QUERY_CONNECTION_OFFSET), o.connection);
    // Each bind raises the count of the object bound to: one statement uses the query, one query
    // uses the connection.
    EXPECT_EQ(scripted::ObjectWord(o.query, QUERY_USAGE_OFFSET), 1u);
    EXPECT_EQ(scripted::ObjectWord(o.connection, CONNECTION_USAGE_OFFSET), 1u);
    EXPECT_EQ(scripted::ObjectWord(o.statement, STATEMENT_RESULT_SET_OFFSET), 0u);

    // Closing records the two counts as they stand at that moment. Lowering just the connection's
    // count to 0 gives the two different values, so the test can tell which count is which.
    scripted::SetObjectWord(o.connection, CONNECTION_USAGE_OFFSET, 0);
    api_.StatementClose(o.statement, ACCESS_CLOSE_MODE);
    EXPECT_EQ(scripted::Calls().back().args,
              (Args{"h4", "3", "connectionUsage=0", "queryUsage=1"}));
    Release(o);

    const Names names = scripted::EntryNames();
    // Skips the Attach entry that SetUp caused.
    EXPECT_EQ(Names(names.begin() + 1, names.end()),
              (Names{"EnvironmentCreate", "ConnectionCreate", "QueryCreate", "StatementCreate",
                     "QueryBindConnection", "StatementBindQuery", "StatementClose",
                     "StatementDestroy", "ConnectionDestroy", "EnvironmentDestroy"}));
    // 49152 is ACCESS_ENVIRONMENT_FLAGS in decimal. The module handle differs from run to run, so
    // the record holds the word "module" in its place.
    EXPECT_EQ(scripted::Calls()[1].args, (Args{"0", "49152", "module", "0"}));
    EXPECT_EQ(scripted::Calls()[6].args, (Args{"h4", "h3"}));
}

TEST_F(ScriptedAccessTest, ExecuteSetsTheResultSetAndDescribesTheFirstColumn) {
    // Set before the objects are made, because the statement is expected to describe its first
    // column before anything has been executed.
    scripted::CurrentScript().typeCode = COLUMN_DATE;
    const Objects o = MakeBound();
    EXPECT_EQ(FirstColumnType(o.statement), COLUMN_DATE);

    scripted::CurrentScript().typeCode = COLUMN_BIG_INTEGER;
    scripted::CurrentScript().resultSet = 7;
    // The length decides, not the terminator: 8 characters of the text give "SELECT a".
    EXPECT_EQ(api_.QuerySetText(o.query, "SELECT a from t", 8), ACCESS_OK);
    // A null text runs what the query already holds, and is remembered as an empty execute text.
    EXPECT_EQ(api_.StatementExecute(o.statement, nullptr), ACCESS_OK);
    EXPECT_EQ(scripted::LastQueryText(), "SELECT a");
    EXPECT_EQ(scripted::LastExecuteText(), "");
    EXPECT_EQ(FirstColumnType(o.statement), COLUMN_BIG_INTEGER);
    EXPECT_EQ(scripted::ObjectWord(o.statement, STATEMENT_RESULT_SET_OFFSET), 7u);

    // A forced answer changes the result, but the text and the arguments are still recorded.
    scripted::CurrentScript().answers["StatementExecute"] = ACCESS_FAILED;
    EXPECT_EQ(api_.StatementExecute(o.statement, "UPDATE t"), ACCESS_FAILED);
    EXPECT_EQ(scripted::LastExecuteText(), "UPDATE t");
    EXPECT_EQ(scripted::Calls().back().args, (Args{"h4", "UPDATE t"}));
    Release(o);
}

TEST_F(ScriptedAccessTest, EnvironmentReleasesItsQueriesButNotWhatTheDriverMustRelease) {
    const AccessHandle environment = api_.EnvironmentCreate(0, 0, nullptr, 0);
    api_.QueryCreate(environment);
    api_.QueryCreate(environment);
    const AccessHandle statement = api_.StatementCreate(environment);
    void* buffer = api_.BufferAllocate(environment, 8000, "dal_api", 880);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 'x', 8000);
    // The environment, two queries, the statement and the buffer make five. Destroying the
    // environment takes itself and the queries, which leaves two.
    EXPECT_EQ(scripted::LiveObjects(), 5u);
    api_.EnvironmentDestroy(environment);
    EXPECT_EQ(scripted::LiveObjects(), 2u);
    api_.StatementDestroy(statement);
    api_.BufferFree(buffer);
    // Destroying the same handle again is harmless to the count of live objects and is recorded as
    // "stale" instead of h1.
    api_.EnvironmentDestroy(environment);
    const auto& calls = scripted::Calls();
    EXPECT_EQ(calls[5].args, (Args{"h1", "8000", "dal_api", "880"}));
    EXPECT_EQ(calls[6].args, (Args{"h1"}));
    EXPECT_EQ(calls[7].args, (Args{"h4"}));
    EXPECT_EQ(calls[8].args, (Args{"h5"}));
    EXPECT_EQ(calls[9].args, (Args{"stale"}));
}

TEST_F(ScriptedAccessTest, CreatingEntriesNamedToFailAnswerNothing) {
    // Entries listed here answer 0 or null and create nothing.
    scripted::CurrentScript().failCreate = {"EnvironmentCreate", "BufferAllocate",
                                            "ConnectionCreate", "QueryCreate", "StatementCreate"};
    EXPECT_EQ(api_.EnvironmentCreate(0, 0, nullptr, 0), 0u);
    EXPECT_EQ(api_.BufferAllocate(0, 10, "f", 1), nullptr);
    EXPECT_EQ(api_.ConnectionCreate(0), 0u);
    EXPECT_EQ(api_.QueryCreate(0), 0u);
    EXPECT_EQ(api_.StatementCreate(0), 0u);
    EXPECT_EQ(scripted::LiveObjects(), 0u);
    // The five failed calls are recorded too, after the attach message from SetUp.
    EXPECT_EQ(scripted::Calls().size(), 6u);
}

TEST_F(ScriptedAccessTest, RowsAreDeliveredInTheFormLastSet) {
    scripted::CurrentScript().rows = {scripted::TextRow("abcdef"), scripted::NullRow(),
                                      scripted::TimeRow({2024, 2, 29, 23, 59, 1})};
    const Objects o = MakeBound();
    char buffer[16];
    std::int32_t indicator = 0;

    EXPECT_EQ(api_.StatementFirstRow(o.statement), ACCESS_OK);
    std::memset(buffer, '#', sizeof buffer);
    // Room for 4 takes three characters and the terminator, so "abcdef" arrives as "abc" and the
    // byte at index 4 keeps its filler.
    api_.StatementGetData(o.statement, 1, 4, buffer, &indicator);
    EXPECT_EQ(indicator, 6);  // cut: the whole length
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], '#');
    EXPECT_EQ(scripted::Calls().back().args, (Args{"h4", "1", "4", "buffer", "indicator"}));

    EXPECT_EQ(api_.StatementNextRow(o.statement), ACCESS_OK);
    api_.StatementGetData(o.statement, 1, sizeof buffer, buffer, &indicator);
    EXPECT_EQ(indicator, NULL_INDICATOR);

    EXPECT_EQ(api_.StatementNextRow(o.statement), ACCESS_OK);
    // The form can be changed once the row is already current; it applies to the reads that
    // follow.
    api_.StatementSetForm(o.statement, 1, ACCESS_FORM_TIME_RECORD);
    api_.StatementGetData(o.statement, 1, sizeof buffer, buffer, &indicator);
    // Six 16-bit numbers, low byte first: year, month, day, hour, minute, second. 2024 is 0x07E8,
    // hence 0xE8, 0x07.
    const unsigned char expected[12] = {0xE8, 0x07, 2, 0, 29, 0, 23, 0, 59, 0, 1, 0};
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);
    EXPECT_EQ(indicator, 12);

    EXPECT_EQ(api_.StatementNextRow(o.statement), ACCESS_FAILED);
    // Asking again past the last row keeps failing; the position does not wrap round to the first
    // row.
    EXPECT_EQ(api_.StatementNextRow(o.statement), ACCESS_FAILED);
    // Preset to the null marker, so that the 0 expected afterwards shows that the failing call
    // wrote the indicator.
    indicator = NULL_INDICATOR;
    EXPECT_EQ(api_.StatementGetData(o.statement, 1, sizeof buffer, buffer, &indicator),
              ACCESS_FAILED);
    EXPECT_EQ(indicator, 0);  // as the library has it: a failure never reads as a null
    EXPECT_EQ(api_.StatementFirstRow(o.statement), ACCESS_OK);
    // FirstRow can be repeated and goes back to the first row even after the rows have run out.
    EXPECT_EQ(api_.StatementFirstRow(o.statement), ACCESS_OK);
    // Column 1 still has the time form set for it above; a setting for all columns replaces that
    // as well.
    api_.StatementSetForm(o.statement, ACCESS_ALL_COLUMNS, ACCESS_FORM_TEXT);
    api_.StatementGetData(o.statement, 1, sizeof buffer, buffer, &indicator);
    EXPECT_STREQ(buffer, "abcdef");
    Release(o);
}

TEST_F(ScriptedAccessTest, WithoutRowsFirstRowFailsAndForcedAnswersReplaceTheEntries) {
    const Objects o = MakeBound();
    EXPECT_EQ(api_.StatementFirstRow(o.statement), ACCESS_FAILED);
    std::uint32_t value = 0;
    EXPECT_EQ(api_.StatementCheckColumn(o.statement, &value), ACCESS_OK);

    // Answers are keyed by entry name and take effect on the next call, also for a statement that
    // is already bound.
    auto& answers = scripted::CurrentScript().answers;
    answers["StatementFirstRow"] = ACCESS_OK;
    answers["StatementCheckColumn"] = ACCESS_FAILED;
    answers["QuerySetText"] = ACCESS_FAILED;
    EXPECT_EQ(api_.StatementFirstRow(o.statement), ACCESS_OK);
    EXPECT_EQ(api_.StatementCheckColumn(o.statement, &value), ACCESS_FAILED);
    EXPECT_EQ(api_.QuerySetText(o.query, "x", 1), ACCESS_FAILED);
    Release(o);
}

struct LoginCase {
    const char* name;
    bool loginRequired;
    // Copied into the request; the password there is "pw" in every case, so the user alone decides
    // whether the request's own credentials match.
    const char* requestUser;
    // Nonzero forbids asking the callback, so a login that is needed but not supplied fails at
    // once.
    std::uint32_t silent;
    std::uint32_t callBackAnswer;
    const char* replyUser;
    std::uint32_t expected;
    // How often the callback must have been asked. It is at most 1: a wrong reply is refused
    // without a second prompt.
    std::uint32_t callBacks;
};

TEST_F(ScriptedAccessTest, ConnectionOpenAsksTheDriverModuleForLoginOnlyWhenItMust) {
    // A cancelled prompt passes its own answer on to the caller, while an unhandled one becomes a
    // plain failure although the reply holds the right user and password.
    const LoginCase cases[] = {
        {"no login needed", false, "", 0, ACCESS_OK, "", ACCESS_OK, 0},
        {"credentials in the request", true, "ann", 0, ACCESS_OK, "", ACCESS_OK, 0},
        {"silent", true, "", 1, ACCESS_OK, "ann", ACCESS_FAILED, 0},
        {"prompt answered", true, "", 0, ACCESS_OK, "ann", ACCESS_OK, 1},
        {"prompt answered wrongly", true, "bob", 0, ACCESS_OK, "bob", ACCESS_FAILED, 1},
        {"prompt cancelled", true, "", 0, ACCESS_CANCELLED, "", ACCESS_CANCELLED, 1},
        {"prompt unhandled", true, "", 0, ACCESS_UNHANDLED, "ann", ACCESS_FAILED, 1},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each case starts its own script and record here.
        // The objects of the case before are already released.
        scripted::Reset();
        CallBack() = CallBackScript{c.callBackAnswer, c.replyUser, "pw"};
        scripted::Script& script = scripted::CurrentScript();
        script.loginRequired = c.loginRequired;
        script.expectedUserId = "ann";
        script.expectedPassword = "pw";
        const Objects o = MakeBound();
        RowlinkConnectRequest request{};
        request.sessionId = 42;
        std::strcpy(request.dataSource, "demo");
        std::strcpy(request.userIds, c.requestUser);
        std::strcpy(request.passwords, "pw");

        EXPECT_EQ(api_.ConnectionOpen(o.connection, &request, c.silent, 0), c.expected);
        EXPECT_EQ(CallBack().calls, c.callBacks);
        // The request is kept whatever the outcome, including the cases that fail.
        EXPECT_EQ(scripted::LastConnectRequest().sessionId, 42u);
        EXPECT_STREQ(scripted::LastConnectRequest().dataSource, "demo");
        if (c.callBacks != 0) {
            EXPECT_EQ(CallBack().message, ACCESS_LOGIN_REQUEST);
            EXPECT_TRUE(CallBack().replyArrivedFilled);
            EXPECT_EQ(scripted::LastCallBackAnswer(), c.callBackAnswer);
            EXPECT_STREQ(scripted::LastLoginReply().userId, c.replyUser);
        } else {
            EXPECT_EQ(scripted::LastCallBackAnswer(), 0u);
        }
        Release(o);
    }
}

// This script and an empty user would lead to a prompt, as the table above shows; the forced
// answer is taken before that point.
TEST_F(ScriptedAccessTest, ForcedConnectAnswerSendsNoLoginRequest) {
    scripted::CurrentScript().loginRequired = true;
    scripted::CurrentScript().answers["ConnectionOpen"] = ACCESS_CANCELLED;
    const Objects o = MakeBound();
    RowlinkConnectRequest request{};
    EXPECT_EQ(api_.ConnectionOpen(o.connection, &request, 0, 0), ACCESS_CANCELLED);
    EXPECT_EQ(CallBack().calls, 0u);
    EXPECT_EQ(scripted::Calls().back().args, (Args{"h2", "request", "0", "0"}));
    Release(o);
}

}  // namespace
