// The connection setup: the ConnectRequest the library receives, byte by
// byte, and how ConnectionOpen's answer becomes the request's status and
// message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "request_test.h"
#include "sqlgate/core/access_calls.h"
#include "sqlgate/core/driver_state.h"
#include "win32_layer/scripted_presenter.h"

namespace {

using nfolio::TextListValue;
using nfolio::TextValue;

using RecordBytes = std::vector<unsigned char>;

// Copies the whole record, padding included, so that a comparison also finds a stray byte between
// or behind the texts. Comparing two vectors compares their sizes too.
RecordBytes Bytes(const RowlinkConnectRequest& request) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&request);
    return RecordBytes(bytes, bytes + sizeof request);
}

// Writes no closing zero and checks no bounds: the record must be zeroed already and the text must
// fit behind offset.
void Put(RecordBytes& record, std::size_t offset, const std::string& text) {
    std::memcpy(record.data() + offset, text.data(), text.size());
}

// A record of zeros with session at offset 4 and each text at its offset.
RecordBytes ExpectedRecord(SessionId session,
                           const std::vector<std::pair<std::size_t, std::string>>& texts) {
    RecordBytes record(sizeof(ConnectRequest), 0);
    std::memcpy(record.data() + offsetof(ConnectRequest, sessionId), &session, sizeof session);
    for (const auto& [offset, text] : texts)
        Put(record, offset, text);
    return record;
}

// Gives the scripted source one row, so that a query whose connection opens ends with a list.
class ConnectTest : public RequestTest {
  protected:
    void SetUp() override {
        RequestTest::SetUp();
        scripted::CurrentScript().rows = {scripted::TextRow("x")};
    }
};

// Uses texts of 255 characters to fill their areas up to the closing zero: the passwords start at
// 1800, so byte 2055 must still be 0. The word silent must not show up in the record, and the two
// user IDs arrive joined by a colon.
TEST_F(ConnectTest, RequestHoldsEachTextAtItsOffsetAndZeroElsewhere) {
    const std::string name(255, 'n');
    const Outcome outcome = Perform(
        FN_COLUMN, ColumnQuery(TextListValue({name, "silent"}), TextListValue({"ann", "bob"}),
                               TextValue(std::string(255, 'p'))));
    ASSERT_EQ(outcome.result, 0);
    const RecordBytes expected =
        ExpectedRecord(session_, {{264, name}, {1544, "ann:bob"}, {1800, std::string(255, 'p')}});
    EXPECT_EQ(Bytes(scripted::LastConnectRequest()), expected);
}

// Calls ConnectDataSource directly, in a context that holds just an environment, to pass the two
// option texts itself. They belong at offsets 8 and 776, on either side of the data source at 264.
TEST_F(ConnectTest, OptionTextsGoToTheirAreasWhenGiven) {
    RequestContext context;
    context.environment =
        Access().EnvironmentCreate(0, ACCESS_ENVIRONMENT_FLAGS, Driver().driverModule, 0);
    const DriverStatus status =
        ConnectDataSource("books", "first", "second", 42, "ann", "pw", 1, context);
    // The context was made by hand, so it is released by hand. The script's copy of the connect
    // request can still be read afterwards.
    ReleaseContext(context);
    EXPECT_EQ(status, STATUS_OK);
    const RecordBytes expected = ExpectedRecord(
        42, {{8, "first"}, {264, "books"}, {776, "second"}, {1544, "ann"}, {1800, "pw"}});
    EXPECT_EQ(Bytes(scripted::LastConnectRequest()), expected);
    EXPECT_STREQ(ThisThread().promptDataSource, "books");
}

struct OpenCase {
    std::uint32_t answer;
    std::uint16_t result;
    const char* message;  // shown, empty for none
};

// An unhandled answer counts as a connection, the same as ACCESS_OK; the other two answers end the
// request.
TEST_F(ConnectTest, OpenAnswerBecomesStatusAndMessage) {
    const std::vector<OpenCase> cases = {
        {ACCESS_OK, 0, ""},
        {ACCESS_UNHANDLED, 0, ""},
        {ACCESS_FAILED, Reported(STATUS_CONNECT_FAILED),
         "<Data Access Application Layer>@Db connection to the external database failed - "
         "possible invalid data source name, id, password or insufficient permissions"},
        {ACCESS_CANCELLED, Reported(STATUS_CONNECT_CANCELLED),
         "<Data Access Application Layer>Connection cancelled"},
    };
    // The failures are expected with the reported mark and a message on show, which needs an
    // interactive session.
    MakeInteractive();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Clears the previous case's calls and script, so the row has to be put back before each
        // request.
        scripted::Reset();
        scripted::CurrentScript().rows = {scripted::TextRow("x")};
        scripted::CurrentScript().answers["ConnectionOpen"] = c.answer;
        Messages().clear();
        const Outcome outcome = Perform(FN_COLUMN, ColumnQuery(TextValue("books")));
        EXPECT_EQ(outcome.result, c.result);
        // The query text is handed over once after a good connect, and not at all after a failed
        // one.
        EXPECT_EQ(CallsTo("QuerySetText"), c.result == 0 ? 1u : 0u);
        std::vector<std::string> shown;
        for (const auto& message : Messages())
            shown.push_back(message.text);
        // Compares the whole list, so a second message would fail the case as well.
        EXPECT_EQ(shown, std::string(c.message).empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.message});
    }
}

TEST_F(ConnectTest, EarlierDeclinedPromptDoesNotColourACancelledOne) {
    // As a connect that failed after the callback declined to prompt leaves it.
    ThisThread().promptRefused = 1;
    MakeInteractive();
    // The user presses Cancel at the first dialog, and Runs below proves that there was just one.
    win32_layer::ScriptedPresenter presenter({win32_layer::ScriptedAction::Press(IDCANCEL)});
    Win32SetPresenter(&presenter);
    scripted::CurrentScript().loginRequired = true;
    const Outcome outcome = Perform(FN_COLUMN, ColumnQuery(TextValue("books")));
    EXPECT_EQ(outcome.result, Reported(STATUS_CONNECT_CANCELLED));
    EXPECT_EQ(presenter.Runs(), 1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "<Data Access Application Layer>Connection cancelled");
    // The mark left over from before must be gone, or it would carry over to the next request of
    // this thread.
    EXPECT_EQ(ThisThread().promptRefused, 0);
}

// Without a dialog, a wrong password and an empty one end in different statuses. In an interactive
// session the wrong one leads to a single prompt, whose outcome then decides the request.
TEST_F(ConnectTest, RefusedPasswordFailsTheConnectionAndAMissingOneNeedsALogin) {
    struct Case {
        const char* name;
        bool interactive;
        std::string password;  // given in the request
        std::vector<win32_layer::ScriptedAction> prompt;
        std::uint16_t result;
        int prompts;
    };
    using win32_layer::ScriptedAction;
    // The dialog supplies the password the script expects, so the request that began with the
    // wrong one ends with 0.
    const std::vector<ScriptedAction> typing = {
        ScriptedAction::TypeText(USER_ID_EDIT, "ann"),
        ScriptedAction::TypeText(PASSWORD_EDIT, "right"),
        ScriptedAction::Press(IDOK),
    };
    const std::vector<Case> cases = {
        {"refused, not interactive", false, "wrong", {}, Unreported(STATUS_CONNECT_FAILED), 0},
        {"missing, not interactive", false, "", {}, Unreported(STATUS_LOGIN_REFUSED), 0},
        {"refused, interactive: asked once", true, "wrong", typing, 0, 1},
        {"refused, interactive, cancelled",
         true,
         "wrong",
         {ScriptedAction::Press(IDCANCEL)},
         Reported(STATUS_CONNECT_CANCELLED),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::Reset();
        scripted::CurrentScript().rows = {scripted::TextRow("x")};
        scripted::CurrentScript().loginRequired = true;
        scripted::CurrentScript().expectedUserId = "ann";
        scripted::CurrentScript().expectedPassword = "right";
        // Set in both directions for each case, because the session is shared and would keep the
        // mode of the case before.
        ASSERT_EQ(DALSetContext(0, session_, 0, 0, 0, c.interactive ? 1 : 0), 0);
        win32_layer::ScriptedPresenter presenter(c.prompt);
        Win32SetPresenter(&presenter);
        const Outcome outcome = Perform(
            FN_COLUMN, ColumnQuery(TextValue("books"), TextValue("ann"), TextValue(c.password)));
        // The presenter lives for one round of the loop, so it is taken out before it is
        // destroyed.
        Win32SetPresenter(nullptr);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(presenter.Runs(), c.prompts);
        // Holds for the cases without a dialog too: no refusal may be left behind for the next
        // case.
        EXPECT_EQ(ThisThread().promptRefused, 0);
    }
}

}  // namespace
