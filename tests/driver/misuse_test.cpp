// Entry points called while no data-access library is attached: before
// start-up, after shut-down (with and without a session left open) and
// after a start-up that failed. Each answers without touching the library,
// the host's memory, the user or the records it is handed; the session
// entry points keep to the session table, which outlives a shut-down. A
// request without its result places is refused so in every state, a started
// driver's included.
#include <cstring>
#include <string>
#include <vector>

#include "attached_driver.h"
#include "nfolio/host_values.h"
#include "sqlgate/connect/connect.h"
#include "sqlgate/core/driver_state.h"
#include "sqlgate/core/request_context.h"

namespace {

using nfolio::TextValue;

// What MisuseTest::SetUp does to the driver before the test's body runs. STARTED_WITH_SESSION is
// the one state with the library still attached, and only NullResultPlaceTest is run in it.
enum class State {
    BEFORE_START,
    STARTED_WITH_SESSION,
    AFTER_SHUT_DOWN,
    AFTER_SHUT_DOWN_WITH_SESSION,
    AFTER_FAILED_START
};

struct MisuseCase {
    // Becomes part of the test's name through CaseName, so it may hold only letters, digits and
    // underscores and must differ within a suite.
    const char* name;
    State state;
};

void PrintTo(const MisuseCase& misuse, std::ostream* out) {
    *out << misuse.name;
}

// A column query's parameters, as the host hands them.
struct ColumnRequest {
    std::vector<nfolio::Bytes> params = {TextValue("books"), TextValue("ann"), TextValue("pw"),
                                         TextValue("staff"), TextValue("name")};
    std::vector<std::uint32_t> lengths;
    // Pointers into params, entry for entry with lengths: params must not change once the
    // constructor has filled both.
    std::vector<const HostValueBytes*> values;

    ColumnRequest() {
        for (const nfolio::Bytes& param : params) {
            lengths.push_back(static_cast<std::uint32_t>(param.size()));
            values.push_back(param.data());
        }
    }

    std::uint16_t Perform(SessionId session, HostHandle* handle, std::uint32_t* size) const {
        return DALPerform(0, session, FN_COLUMN, static_cast<std::uint32_t>(params.size()),
                          lengths.data(), values.data(), handle, size);
    }
};

// Not zero, so that a reply which was merely cleared counts as touched.
constexpr unsigned char UNTOUCHED = 'x';

class MisuseTest : public LoadedDriverTest, public ::testing::WithParamInterface<MisuseCase> {
  protected:
    // Brings the driver into the case's state through its real entry points, then takes the counts
    // that ExpectNothingTouched compares with.
    void SetUp() override {
        LoadedDriverTest::SetUp();
        switch (GetParam().state) {
            case State::BEFORE_START:
                break;
            case State::STARTED_WITH_SESSION:
                ASSERT_EQ(Start(), 0);
                ASSERT_EQ(DALOpen(0, &session_), 0);
                break;
            case State::AFTER_SHUT_DOWN:
                ASSERT_EQ(Start(), 0);
                ASSERT_EQ(DALTerm(&info_), 0);
                break;
            case State::AFTER_SHUT_DOWN_WITH_SESSION:
                ASSERT_EQ(Start(), 0);
                ASSERT_EQ(DALOpen(0, &session_), 0);
                // The session is left open on purpose: the table then survives DALTerm, and
                // session_ still names an entry in it.
                ASSERT_EQ(DALTerm(&info_), 0);
                break;
            case State::AFTER_FAILED_START:
                // Replaces the mapping made by the base SetUp, so that start-up fails for want of
                // the library.
                MapAccessLibrary("/nonexistent/librowlink.so");
                ASSERT_NE(Start(), 0);
                break;
        }
        // Taken after the state is reached, so the library calls and handles of start-up and
        // shut-down are not held against the test.
        callsBefore_ = scripted::Calls().size();
        handlesBefore_ = NfolioLiveHandles();
        // Set last, after any start-up or shut-down, so that the checks for no message and no beep
        // are made with the flag on in every state.
        Driver().interactiveFlag = 1;
    }

    // Nothing reached the library, the host's memory or the user.
    void ExpectNothingTouched() {
        EXPECT_EQ(scripted::Calls().size(), callsBefore_) << "the data-access library was called";
        EXPECT_EQ(NfolioLiveHandles(), handlesBefore_);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(Beeps(), 0u);
    }

    static LoginReply UntouchedReply() {
        LoginReply reply;
        std::memset(&reply, UNTOUCHED, sizeof reply);
        return reply;
    }

    static bool IsUntouched(const LoginReply& reply) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&reply);
        for (std::size_t i = 0; i < sizeof reply; ++i) {
            if (bytes[i] != UNTOUCHED)
                return false;
        }
        return true;
    }

    // The id used by the states that open no session; DALOpen replaces it in the others.
    SessionId session_ = 1;
    std::size_t callsBefore_ = 0;
    std::uint32_t handlesBefore_ = 0;
};

TEST_P(MisuseTest, PerformAnswersSessionNotOpenWithEmptyOutputs) {
    // Both places start out non-zero, so the zeros expected below can only have been written by
    // DALPerform.
    HostHandle handle = 0xDEAD;
    std::uint32_t size = 0xDEAD;

    // The same answer is expected after a shut-down with a session open, although session_ is then
    // still in the table: an entry there is not enough for a request to run.
    EXPECT_EQ(ColumnRequest().Perform(session_, &handle, &size),
              HostValue(STATUS_SESSION_NOT_OPEN));

    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(size, 0u);
    ExpectNothingTouched();
}

// The same request in every state, a started driver's with an open session
// included.
class NullResultPlaceTest : public MisuseTest {};

TEST_P(NullResultPlaceTest, PerformWithoutAResultPlaceAnswersInvalidParameter) {
    const ColumnRequest request;
    HostHandle handle = 0xDEAD;
    std::uint32_t size = 0xDEAD;

    // Both places missing, then each one alone. The detached states would otherwise answer
    // STATUS_SESSION_NOT_OPEN, so the places have to be checked before the session is.
    EXPECT_EQ(request.Perform(session_, nullptr, nullptr), HostValue(STATUS_INVALID_PARAMETER));
    EXPECT_EQ(request.Perform(session_, &handle, nullptr), HostValue(STATUS_INVALID_PARAMETER));
    EXPECT_EQ(request.Perform(session_, nullptr, &size), HostValue(STATUS_INVALID_PARAMETER));

    // Unlike the refusal for a session that is not open, this one does not clear the place that
    // was given.
    EXPECT_EQ(handle, 0xDEADu);
    EXPECT_EQ(size, 0xDEADu);
    ExpectNothingTouched();
}

TEST_P(MisuseTest, LoginCallbackLeavesTheReplyAlone) {
    LoginReply reply = UntouchedReply();
    // Set to a known value first, so that the check below shows the callback did not mark a
    // refusal on this thread.
    ThisThread().promptRefused = 0;

    EXPECT_EQ(DALCallBack(0, 0, ACCESS_LOGIN_REQUEST, 0, &reply), ACCESS_UNHANDLED);

    EXPECT_TRUE(IsUntouched(reply));
    EXPECT_EQ(ThisThread().promptRefused, 0u);
    ExpectNothingTouched();
}

TEST_P(MisuseTest, DialogProcedureHandlesNothing) {
    LoginReply reply = UntouchedReply();

    // WM_INITDIALOG carries the reply in its last parameter, as a dialog's creator passes it;
    // FALSE tells the system the message was not handled.
    EXPECT_EQ(UserIdDlg(nullptr, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&reply)), FALSE);
    EXPECT_EQ(UserIdDlg(nullptr, WM_COMMAND, IDOK, 0), FALSE);

    EXPECT_TRUE(IsUntouched(reply));
    ExpectNothingTouched();
}

TEST_P(MisuseTest, SessionEntriesKeepToTheSessionTable) {
    // Only a shut-down with a session open leaves a table behind. There the three session calls
    // succeed without the library; in the other states there is no table and each answers
    // STATUS_NO_MEMORY.
    const bool table = GetParam().state == State::AFTER_SHUT_DOWN_WITH_SESSION;
    const std::uint16_t expected = table ? 0 : HostValue(STATUS_NO_MEMORY);
    SessionId opened = 0;

    EXPECT_EQ(DALSetContext(0, session_, 0, 0, 0, 0), expected);
    EXPECT_EQ(DALOpen(0, &opened), expected);
    EXPECT_EQ(DALClose(0, session_), expected);
    if (table) {
        // Both the session left from SetUp and the one opened here must be closed before DALTerm,
        // or the table would be kept and the handle count below would not reach 0.
        EXPECT_EQ(DALClose(0, opened), 0);
    }
    EXPECT_EQ(DALTerm(&info_), 0);

    // ExpectNothingTouched does not fit here: releasing the table takes the live handles below the
    // count from SetUp, so the handles are compared with 0 instead.
    EXPECT_EQ(scripted::Calls().size(), callsBefore_) << "the data-access library was called";
    EXPECT_EQ(NfolioLiveHandles(), 0u) << "the closed table is released at shut-down";
    EXPECT_TRUE(Messages().empty());
}

std::string CaseName(const ::testing::TestParamInfo<MisuseCase>& info) {
    return info.param.name;
}

// MisuseTest takes the whole array, but NullResultPlaceTest picks its entries by index: a state
// added here has to be added to that list as well.
const MisuseCase kDetachedStates[] = {
    {"BeforeStart", State::BEFORE_START},
    {"AfterShutDown", State::AFTER_SHUT_DOWN},
    {"AfterShutDownWithSessionOpen", State::AFTER_SHUT_DOWN_WITH_SESSION},
    {"AfterFailedStart", State::AFTER_FAILED_START},
};

INSTANTIATE_TEST_SUITE_P(States, MisuseTest, ::testing::ValuesIn(kDetachedStates), CaseName);

// GoogleTest does not run MisuseTest's own tests again for the derived suite, so the started state
// meets only the null-place test and not those that expect a detached driver.
INSTANTIATE_TEST_SUITE_P(States, NullResultPlaceTest,
                         ::testing::Values(kDetachedStates[0],
                                           MisuseCase{"Started", State::STARTED_WITH_SESSION},
                                           kDetachedStates[1], kDetachedStates[2],
                                           kDetachedStates[3]),
                         CaseName);

}  // namespace
