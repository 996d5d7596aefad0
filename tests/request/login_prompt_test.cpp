// The login prompt: the library's login request answered through the
// USERIDRES dialog when the user may be asked, declined when not, and the
// statuses the request ends with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "request_test.h"
#include "sqlgate/core/driver_state.h"
#include "win32_layer/scripted_presenter.h"

namespace {

using nfolio::TextValue;
using win32_layer::ScriptedAction;
using win32_layer::ScriptedPresenter;

// The tests put a scripted presenter in the user's place and look at what the login callback does
// with it. Two of them run a whole request with empty credentials and read the callback's answer
// and reply from the scripted library's record; the last two call DALCallBack directly on a reply
// of their own, so that its bytes can be compared. Whether a dialog may run is decided by
// MakeInteractive, so a test that needs one calls it before the request. A presenter is registered
// by address and has to outlive the call that uses it.
constexpr int DATA_SOURCE_LABEL = 1001;

class LoginPromptTest : public RequestTest {
  protected:
    // The base SetUp resets the script as well, so the case's data source has to be set up after
    // it.
    void SetUp() override {
        RequestTest::SetUp();
        StartCase();
    }

    // A fresh record and a script whose data source wants ann and pw.
    static void StartCase() {
        // The reset also serves tests that loop over cases: without it the reply and messages of
        // one case could satisfy the checks of the next.
        scripted::Reset();
        scripted::Script& script = scripted::CurrentScript();
        script.rows = {scripted::TextRow("x")};
        script.loginRequired = true;
        script.expectedUserId = "ann";
        script.expectedPassword = "pw";
        Messages().clear();
    }

    // A request to books whose formula gives no credentials.
    Outcome PerformWithoutCredentials() {
        // The script demands ann and pw, so empty texts for both leave the library no way to
        // connect without asking for a login.
        return Perform(FN_COLUMN, ColumnQuery(TextValue("books"), TextValue(""), TextValue("")));
    }

    static std::string ReplyUserId() { return scripted::LastLoginReply().userId; }
    static std::string ReplyPassword() { return scripted::LastLoginReply().password; }
};

TEST_F(LoginPromptTest, TypedCredentialsOpenTheConnection) {
    MakeInteractive();
    ScriptedPresenter presenter({ScriptedAction::TypeText(USER_ID_EDIT, "ann"),
                                 ScriptedAction::TypeText(PASSWORD_EDIT, "pw"),
                                 ScriptedAction::Press(IDOK)});
    Win32SetPresenter(&presenter);
    const Outcome outcome = PerformWithoutCredentials();
    ASSERT_EQ(outcome.result, 0);
    ASSERT_TRUE(outcome.list.has_value());
    EXPECT_EQ(outcome.list->texts, std::vector<std::string>{"x"});
    EXPECT_EQ(scripted::LastCallBackAnswer(), ACCESS_OK);
    EXPECT_EQ(ReplyUserId(), "ann");
    EXPECT_EQ(ReplyPassword(), "pw");
    EXPECT_EQ(presenter.Runs(), 1);
    EXPECT_EQ(presenter.SeenCaption(), "Connect");
    EXPECT_EQ(presenter.SeenText(DATA_SOURCE_LABEL), "books");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(LoginPromptTest, DialogEndedWithoutConnectCancels) {
    struct Case {
        const char* name;
        bool refuse;  // the presenter cannot show the dialog
        std::vector<ScriptedAction> actions;
    };
    const std::vector<Case> cases = {
        {"cancel after typing",
         false,
         {ScriptedAction::TypeText(USER_ID_EDIT, "ann"),
          ScriptedAction::TypeText(PASSWORD_EDIT, "pw"), ScriptedAction::Press(IDCANCEL)}},
        {"dialog cannot be shown", true, {}},
    };
    // Once is enough for both cases, since StartCase renews the script and the messages but keeps
    // the session open.
    MakeInteractive();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartCase();
        ScriptedPresenter presenter(c.actions);
        if (c.refuse)
            presenter.Refuse();
        Win32SetPresenter(&presenter);
        const Outcome outcome = PerformWithoutCredentials();
        // The cancellation was shown to the user, so the status is expected with STATUS_REPORTED
        // set, matching the single message checked below.
        EXPECT_EQ(outcome.result, Reported(STATUS_CONNECT_CANCELLED));
        EXPECT_EQ(scripted::LastCallBackAnswer(), ACCESS_CANCELLED);
        // In the first case ann and pw had already been typed, so empty fields here show that a
        // cancelled dialog passes nothing on.
        EXPECT_EQ(ReplyUserId(), "");
        EXPECT_EQ(ReplyPassword(), "");
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].text, "<Data Access Application Layer>Connection cancelled");
        // The presenter ends with this pass of the loop, so it is unregistered here and not left
        // to TearDown.
        Win32SetPresenter(nullptr);
    }
}

TEST_F(LoginPromptTest, NotInteractiveDeclinesWithoutDialog) {
    // The script would press OK if a dialog came up, so a count of 0 runs shows that none was
    // started.
    ScriptedPresenter presenter({ScriptedAction::Press(IDOK)});
    Win32SetPresenter(&presenter);
    const Outcome outcome = PerformWithoutCredentials();
    // The callback gives the same ACCESS_CANCELLED as for a cancelled dialog, yet the request ends
    // with another status and, with no message shown, without the reported bit.
    EXPECT_EQ(outcome.result, Unreported(STATUS_LOGIN_REFUSED));
    EXPECT_EQ(scripted::LastCallBackAnswer(), ACCESS_CANCELLED);
    EXPECT_EQ(presenter.Runs(), 0);
    EXPECT_EQ(ReplyUserId(), "");
    EXPECT_EQ(ReplyPassword(), "");
    EXPECT_EQ(ThisThread().promptRefused, 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(LoginPromptTest, OtherMessagesAreUnhandledAndLeaveTheReply) {
    MakeInteractive();
    ScriptedPresenter presenter({ScriptedAction::Press(IDOK)});
    Win32SetPresenter(&presenter);
    LoginReply reply;
    // The fill makes a write to the reply visible, even one that stores zeros.
    std::memset(&reply, 'Z', sizeof reply);
    EXPECT_EQ(DALCallBack(0, 0, ACCESS_LOGIN_REQUEST + 1, 0, &reply), ACCESS_UNHANDLED);
    for (std::size_t i = 0; i < sizeof reply; ++i)
        ASSERT_EQ(reinterpret_cast<const unsigned char*>(&reply)[i], 'Z') << "byte " << i;
    EXPECT_EQ(presenter.Runs(), 0);
    EXPECT_EQ(ThisThread().promptRefused, 0);
}

TEST_F(LoginPromptTest, ReplyTakesAtMost255CharactersOfEachBox) {
    struct Case {
        std::string typedUser, typedPassword, user, password;
    };
    // A text of 256 characters is the shortest that loses one. In the empty case the reply must
    // still be written: its first byte has to change from 'Z' to 0 for the text to read as empty.
    const std::vector<Case> cases = {
        {std::string(300, 'u'), std::string(256, 'p'), std::string(255, 'u'),
         std::string(255, 'p')},
        {"", "", "", ""},
    };
    MakeInteractive();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typedUser.size());
        ScriptedPresenter presenter({ScriptedAction::TypeText(USER_ID_EDIT, c.typedUser),
                                     ScriptedAction::TypeText(PASSWORD_EDIT, c.typedPassword),
                                     ScriptedAction::Press(IDOK)});
        Win32SetPresenter(&presenter);
        LoginReply reply;
        std::memset(&reply, 'Z', sizeof reply);
        EXPECT_EQ(DALCallBack(0, 0, ACCESS_LOGIN_REQUEST, 0, &reply), ACCESS_OK);
        // The length is bounded by the field, so the check stays inside it even if no terminator
        // was written.
        EXPECT_EQ(std::string(reply.userId, strnlen(reply.userId, sizeof reply.userId)), c.user);
        EXPECT_EQ(std::string(reply.password, strnlen(reply.password, sizeof reply.password)),
                  c.password);
        Win32SetPresenter(nullptr);
    }
}

}  // namespace
