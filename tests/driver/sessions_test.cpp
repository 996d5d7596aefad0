// The session table through DALOpen and DALClose: identifiers handed out,
// reused and refused, growth of the table, and sessions kept across a
// shut-down while they are open.
#include <vector>

#include "attached_driver.h"

namespace {

// The tests open and close sessions through the driver's own calls, then compare the table itself
// with what they expect. This helper copies the first count entries in table order, leaving out
// spare capacity. Order matters to the callers, because the position of an identifier decides
// which one is handed out next.
std::vector<SessionId> HeldIdentifiers() {
    const SessionTable& table = Sessions();
    return std::vector<SessionId>(table.entries, table.entries + table.count);
}

class SessionTest : public AttachedDriverTest {
  protected:
    void OpenSessions(int count) {
        for (int i = 0; i < count; ++i)
            Open();
    }
};

TEST_F(SessionTest, IdentifiersRiseFromOne) {
    EXPECT_EQ(Open(), 1u);
    EXPECT_EQ(Open(), 2u);
    EXPECT_EQ(Open(), 3u);
    EXPECT_EQ(HeldIdentifiers(), (std::vector<SessionId>{1, 2, 3}));
}

// With 4 bytes for an identifier, the initial 100 entries take 400 bytes, and 200 take 800 after
// doubling. The other 8 bytes do not grow with the table.
TEST_F(SessionTest, TableDoublesWhenFullAndKeepsEveryIdentifier) {
    OpenSessions(SESSION_TABLE_INITIAL);
    EXPECT_EQ(NfolioLiveBytes(), 400u + 8u);

    EXPECT_EQ(Open(), 101u);

    EXPECT_EQ(Sessions().capacity, 200u);
    // One live handle means the old block is not left behind beside the larger one.
    EXPECT_EQ(NfolioLiveHandles(), 1u);
    EXPECT_EQ(NfolioLiveBytes(), 800u + 8u);
    const std::vector<SessionId> held = HeldIdentifiers();
    ASSERT_EQ(held.size(), 101u);
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(held[i], i + 1);
}

TEST_F(SessionTest, RefusedGrowthOpensNothingAndIsNotReported) {
    OpenSessions(SESSION_TABLE_INITIAL);
    // With the interactive flag set, a reported error would show a message, so the empty message
    // list below proves that this one is not reported.
    Driver().interactiveFlag = 1;
    NfolioFailAllocation(1, 0);
    // An arbitrary value that must still be there after the refusal.
    SessionId session = 777;

    EXPECT_EQ(DALOpen(0, &session), HostValue(STATUS_NO_MEMORY));

    EXPECT_EQ(session, 777u);
    EXPECT_EQ(Sessions().count, 100);
    EXPECT_EQ(Sessions().capacity, 100u);
    EXPECT_TRUE(Messages().empty());
    // The failure is not lasting: the next open grows the table and gets the identifier the
    // refused one would have had.
    EXPECT_EQ(Open(), 101u);
}

TEST_F(SessionTest, OpenWithoutPlaceIsRefused) {
    EXPECT_EQ(DALOpen(0, nullptr), HostValue(STATUS_INVALID_PARAMETER));
    EXPECT_EQ(Sessions().count, 0);
}

struct ReuseCase {
    const char* name;
    std::vector<SessionId> closes;  // after opening 1, 2, 3
    SessionId next;
    std::vector<SessionId> held;  // after the next open
};

void PrintTo(const ReuseCase& reuse, std::ostream* out) {
    *out << reuse.name;
}

class SessionReuseTest : public SessionTest, public ::testing::WithParamInterface<ReuseCase> {};

// The next identifier is one more than the entry in the last position, or 1 when the table is
// empty. Closing a session moves the last entry into the gap. After closing 1, {1, 2, 3} becomes
// {3, 2}, so the next identifier is 2 + 1 = 3 although 3 is still held.
TEST_P(SessionReuseTest, NextIdentifierFollowsTheLastPosition) {
    const ReuseCase& reuse = GetParam();
    OpenSessions(3);
    for (SessionId session : reuse.closes)
        ASSERT_EQ(DALClose(0, session), 0);

    EXPECT_EQ(Open(), reuse.next);
    EXPECT_EQ(HeldIdentifiers(), reuse.held);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionReuseTest,
                         ::testing::Values(ReuseCase{"LastClosed", {3}, 3, {1, 2, 3}},
                                           ReuseCase{"AllClosed", {1, 2, 3}, 1, {1}},
                                           ReuseCase{"MiddleClosed", {2}, 4, {1, 3, 4}},
                                           ReuseCase{"FirstClosed", {1}, 3, {3, 2, 3}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Closing 1 and opening again leaves {3, 2, 3}. Each close removes one entry, so the identifier
// stays valid until both holders have closed it.
TEST_F(SessionTest, IdentifierHeldTwiceIsClosedOnceForEachHolder) {
    OpenSessions(3);
    ASSERT_EQ(DALClose(0, 1), 0);
    ASSERT_EQ(Open(), 3u);

    EXPECT_EQ(DALClose(0, 3), 0);
    EXPECT_EQ(HeldIdentifiers(), (std::vector<SessionId>{3, 2}));
    EXPECT_EQ(DALClose(0, 3), 0);
    EXPECT_EQ(HeldIdentifiers(), (std::vector<SessionId>{2}));
    EXPECT_EQ(DALClose(0, 3), HostValue(STATUS_SESSION_NOT_OPEN));
}

// The messages field is also the expected number of beeps.
struct CloseCase {
    std::uint32_t interactive;
    std::uint16_t expected;
    std::size_t messages;
};

void PrintTo(const CloseCase& close, std::ostream* out) {
    *out << "interactive " << close.interactive;
}

class DoubleCloseTest : public SessionTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(DoubleCloseTest, SecondCloseIsRefusedAndReportedByTheContext) {
    const CloseCase& close = GetParam();
    const SessionId session = Open();
    // The context is set while the session is still open, so this call succeeds. Its interactive
    // flag stays in force and decides whether the second close is reported.
    ASSERT_EQ(DALSetContext(0, session, 0, 0, 0, close.interactive), 0);
    ASSERT_EQ(DALClose(0, session), 0);

    EXPECT_EQ(DALClose(0, session), close.expected);

    ASSERT_EQ(Messages().size(), close.messages);
    EXPECT_EQ(Beeps(), close.messages);
    if (close.messages != 0) {
        EXPECT_EQ(Messages()[0].text,
                  "<Data Access Application Layer>No further information is available");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleCloseTest,
    ::testing::Values(CloseCase{0, HostValue(STATUS_SESSION_NOT_OPEN), 0},
                      CloseCase{1, HostValue(Reported(STATUS_SESSION_NOT_OPEN)), 1}));

TEST_F(SessionTest, OpenSessionsSurviveShutDownAndStartUp) {
    const SessionId session = Open();

    EXPECT_EQ(DALTerm(&info_), 0);
    EXPECT_EQ(Driver().accessModule, nullptr);
    // The library is detached, but the table stays allocated because it still holds a session.
    EXPECT_EQ(NfolioLiveHandles(), 1u);
    EXPECT_EQ(DALSetContext(0, session, 0, 0, 0, 0), 0);

    ASSERT_EQ(Start(), 0);
    // Starting again takes over the kept table instead of allocating a second one.
    EXPECT_EQ(NfolioLiveHandles(), 1u);
    EXPECT_EQ(DALClose(0, session), 0);
    EXPECT_EQ(scripted::EntryNames(), (std::vector<std::string>{"Attach", "Detach", "Attach"}));
}

TEST_F(SessionTest, ShutDownWithoutSessionsReleasesTheTable) {
    // One session more than the initial capacity forces the table to grow to 200 entries.
    OpenSessions(SESSION_TABLE_INITIAL + 1);
    for (SessionId session = 1; session <= SESSION_TABLE_INITIAL + 1; ++session) {
        ASSERT_EQ(DALClose(0, session), 0);
    }

    EXPECT_EQ(DALTerm(&info_), 0);
    EXPECT_EQ(NfolioLiveHandles(), 0u);
    // Without a table the answer is the memory status, not that the session is not open.
    EXPECT_EQ(DALClose(0, 1), HostValue(STATUS_NO_MEMORY));
    SessionId untouched = 9;
    EXPECT_EQ(DALOpen(0, &untouched), HostValue(STATUS_NO_MEMORY));
    EXPECT_EQ(untouched, 9u);

    ASSERT_EQ(Start(), 0);
    // Although the table was released, the new one is allocated with 200 entries of 4 bytes, plus
    // the 8 fixed bytes.
    EXPECT_EQ(NfolioLiveBytes(), 800u + 8u) << "the grown capacity is kept";
    EXPECT_EQ(Open(), 1u);
}

}  // namespace
