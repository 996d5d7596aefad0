// The host environment keys and the host routines a driver asks for.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

// Checks the environment keys and the message routine from both sides: what a Host call stores an
// Nfolio call reads, and the other way round. The fixture clears the keys before and after each of
// its tests, so none of them sees a key left by another. The message routine test stands outside
// the fixture and takes its registration back itself; RecordMessage leaves what it was given in
// two variables for that test to compare.
class EnvironmentTest : public ::testing::Test {
  protected:
    void SetUp() override { NfolioClearEnvironment(); }
    void TearDown() override { NfolioClearEnvironment(); }
};

TEST_F(EnvironmentTest, KeysAreSetReplacedAndRemovedIgnoringCase) {
    EXPECT_EQ(NfolioEnvironmentText("$DBOPTIKLastError"), nullptr);
    HostSetEnvironment("$DBOPTIKLastError", "first");
    EXPECT_STREQ(NfolioEnvironmentText("$DBOPTIKLastError"), "first");
    // Written in lower case and read back in upper case, so a store that minded case would answer
    // null here.
    HostSetEnvironment("$dboptiklasterror", "second");
    EXPECT_STREQ(NfolioEnvironmentText("$DBOPTIKLASTERROR"), "second");

    NfolioSetEnvironmentText("DBOPTIKPostError", "1");
    // A null text removes this key alone; the other key, set just before, must survive.
    HostSetEnvironment("$DBOPTIKLastError", nullptr);
    EXPECT_EQ(NfolioEnvironmentText("$DBOPTIKLastError"), nullptr);
    EXPECT_STREQ(NfolioEnvironmentText("DBOPTIKPostError"), "1");

    NfolioClearEnvironment();
    EXPECT_EQ(NfolioEnvironmentText("DBOPTIKPostError"), nullptr);
}

// Leading blanks and a sign are accepted and reading stops at the first other character; without
// digits the answer is 0. Numbers beyond 32 bits stop at the nearest limit instead of wrapping.
TEST_F(EnvironmentTest, IntegerIsTheLeadingNumberOfTheText) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"1", 1},
        {"0", 0},
        {"42 and more", 42},
        {" 7", 7},
        {"-3", -3},
        {"+5", 5},
        {"abc", 0},
        {"", 0},
        {"99999999999", std::numeric_limits<std::int32_t>::max()},
        {"-99999999999", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        NfolioSetEnvironmentText("DBOPTIKPostError", c.text);
        EXPECT_EQ(HostEnvironmentInt("dboptikposterror"), c.value);
    }
    EXPECT_EQ(HostEnvironmentInt("NotSet"), 0);
}

std::string lastMessage;
std::uint16_t lastCode = 0;

std::int32_t NF_CALL RecordMessage(const char* text, std::uint16_t code) {
    lastMessage = text;
    lastCode = code;
    return 1;
}

TEST(HostRoutineTest, MessageRoutineIsTheRegisteredOne) {
    NfolioSetMessageRoutine(nullptr);
    EXPECT_EQ(HostGetRoutine(NFOLIO_ROUTINE_MESSAGE), nullptr);

    NfolioSetMessageRoutine(&RecordMessage);
    // The lookup gives a general routine pointer, which must be cast back to its real type before
    // it is called.
    const auto routine =
        reinterpret_cast<NfolioMessageRoutine>(HostGetRoutine(NFOLIO_ROUTINE_MESSAGE));
    ASSERT_NE(routine, nullptr);
    routine("disk full", 6);
    EXPECT_EQ(lastMessage, "disk full");
    EXPECT_EQ(lastCode, 6);
    for (std::uint16_t other : {0, 1, 2, 4, 0xFFFF})
        EXPECT_EQ(HostGetRoutine(other), nullptr);

    NfolioSetMessageRoutine(nullptr);
    EXPECT_EQ(HostGetRoutine(NFOLIO_ROUTINE_MESSAGE), nullptr);
}

}  // namespace
