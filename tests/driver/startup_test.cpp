// Start-up and calling context in-process: start-up failures return their
// value quietly and leave nothing attached; the context takes its flag
// before the session is checked.
#include <dlfcn.h>

#include "attached_driver.h"
#include "sqlgate/platform/host_services.h"

namespace {

// The tests arrange a condition, such as a library that cannot be used or an allocation that
// fails, and then start the driver. ExpectQuietFailure runs such a start and checks that it leaves
// no module, dispatcher or session table. StillLoaded then tells whether the refused library was
// really unloaded. The remaining tests cover repeated starts and how DALSetContext treats its
// flag.
class StartupTest : public LoadedDriverTest {
  protected:
    // Start-up must fail with expected and neither show nor post anything,
    // even with posting asked for and a previous run left interactive.
    void ExpectQuietFailure(std::uint16_t expected) {
        // Both settings would make an error visible if start-up went through the reporting path,
        // so the silence checked below is not just a result of the defaults.
        NfolioSetEnvironmentText("DBOPTIKPostError", "1");
        Driver().interactiveFlag = 1;

        EXPECT_EQ(Start(), expected);

        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(Beeps(), 0u);
        EXPECT_EQ(NfolioEnvironmentText("$DBOPTIKLastError"), nullptr);
        EXPECT_EQ(Driver().accessModule, nullptr);
        EXPECT_EQ(Driver().accessDispatch, nullptr);
        EXPECT_EQ(Sessions().entries, nullptr);
    }

    static bool StillLoaded(const char* path) {
        // RTLD_NOLOAD gives a handle only if the library is already in the process, and never
        // loads it. A handle obtained this way counts as a further reference, so it is closed
        // again. Otherwise the check itself would keep the library loaded.
        void* module = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
        if (module != nullptr)
            dlclose(module);
        return module != nullptr;
    }
};

TEST_F(StartupTest, LoaderFailureReturnsTheLoadersStatus) {
    MapAccessLibrary("/nonexistent/librowlink.so");
    HostModule module = nullptr;
    RawRoutine entry = nullptr;
    // The loader is called directly first to learn its status for this path, so the test does not
    // fix a number. Start-up must pass on the same status.
    const std::uint16_t loaderStatus = HostLoadLibrary("rowlink.dll", 0, &module, &entry);
    ASSERT_NE(loaderStatus, 0);

    ExpectQuietFailure(HostValue(loaderStatus));
}

TEST_F(StartupTest, LibraryWithoutEntryIsRefusedAndUnloaded) {
    MapAccessLibrary(ACCESS_WITHOUT_ENTRY_PATH);
    // A missing entry point and a missing dispatcher give the same status, so the caller cannot
    // tell them apart by it.
    ExpectQuietFailure(HostValue(STATUS_NO_ACCESS_ENTRY));
    EXPECT_FALSE(StillLoaded(ACCESS_WITHOUT_ENTRY_PATH));
}

TEST_F(StartupTest, EntryWithoutDispatcherIsRefusedAndUnloaded) {
    MapAccessLibrary(ACCESS_WITHOUT_DISPATCHER_PATH);
    ExpectQuietFailure(HostValue(STATUS_NO_ACCESS_ENTRY));
    EXPECT_FALSE(StillLoaded(ACCESS_WITHOUT_DISPATCHER_PATH));
}

// A library older than the driver leaves the entries it does not have empty;
// a request would call one of them.
TEST_F(StartupTest, LibraryThatLeavesAnEntryEmptyIsRefusedAndUnloaded) {
    MapAccessLibrary(ACCESS_WITHOUT_NEWEST_ENTRY_PATH);
    ExpectQuietFailure(HostValue(STATUS_NO_ACCESS_ENTRY));
    EXPECT_FALSE(StillLoaded(ACCESS_WITHOUT_NEWEST_ENTRY_PATH));
}

TEST_F(StartupTest, TableAllocationFailureDetachesTheLibrary) {
    NfolioFailAllocation(1, 0);
    ExpectQuietFailure(HostValue(STATUS_NO_MEMORY));

    // The library is attached before the table is allocated, so the failed allocation has to undo
    // the attachment.
    EXPECT_EQ(scripted::EntryNames(), (std::vector<std::string>{"Attach", "Detach"}));
    std::uintptr_t firstEntry = 0;
    // The entry points are already in the record when the allocation fails, and they are not taken
    // back.
    std::memcpy(&firstEntry, info_.bytes + DriverInfoEntryOffset(0), sizeof firstEntry);
    EXPECT_EQ(firstEntry, reinterpret_cast<std::uintptr_t>(&DALInit));
}

// A second start without a shut-down detaches the library before attaching it again, so
// attachments do not pile up.
TEST_F(StartupTest, StartingAgainReplacesTheAttachedLibrary) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(scripted::EntryNames(), (std::vector<std::string>{"Attach", "Detach", "Attach"}));
}

TEST_F(StartupTest, StartLeavesTheDriverNotInteractive) {
    Driver().interactiveFlag = 1;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Driver().interactiveFlag, 0u);
    EXPECT_NE(Driver().accessApi.EnvironmentCreate, nullptr);
}

// Nothing has been started here, so there is no table to search. The second call passes the
// interactive flag itself, and it already applies to that call's own failure, so exactly one
// message is shown.
TEST_F(StartupTest, ContextBeforeAnyTableFailsWithNoMemory) {
    EXPECT_EQ(DALSetContext(0, 1, 0, 0, 0, 0), HostValue(STATUS_NO_MEMORY));
    EXPECT_EQ(DALSetContext(0, 1, 0, 0, 0, 1), HostValue(Reported(STATUS_NO_MEMORY)));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text,
              "<Data Access Application Layer>Memory allocation/deallocation error");
}

struct ContextCase {
    std::uint32_t interactive;
    bool open;
    std::uint16_t expected;
    std::size_t messages;
};

void PrintTo(const ContextCase& context, std::ostream* out) {
    *out << "interactive " << context.interactive << (context.open ? ", open" : ", not open");
}

class ContextTest : public AttachedDriverTest, public ::testing::WithParamInterface<ContextCase> {};

TEST_P(ContextTest, FlagIsTakenBeforeTheSessionIsChecked) {
    const ContextCase& context = GetParam();
    // The attached driver starts without sessions, so 42 is an identifier that nobody holds.
    const SessionId session = context.open ? Open() : 42;

    EXPECT_EQ(DALSetContext(7, session, 1, 2, 3, context.interactive), context.expected);

    // The flag is stored as given, so 5 stays 5, and it is stored even when the session is then
    // refused. That is why the refused call with flag 1 shows its own message.
    EXPECT_EQ(Driver().interactiveFlag, context.interactive);
    ASSERT_EQ(Messages().size(), context.messages);
    EXPECT_EQ(Beeps(), context.messages);
    if (context.messages != 0) {
        EXPECT_EQ(Messages()[0].text,
                  "<Data Access Application Layer>No further information is available");
        EXPECT_EQ(Messages()[0].code, 0);
    }
}

// Any non-zero flag is accepted for an open session. For the refusals, the flag decides between
// the plain status and the one carrying the reported mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContextTest,
    ::testing::Values(ContextCase{0, true, 0, 0}, ContextCase{5, true, 0, 0},
                      ContextCase{0, false, HostValue(STATUS_SESSION_NOT_OPEN), 0},
                      ContextCase{1, false, HostValue(Reported(STATUS_SESSION_NOT_OPEN)), 1}));

}  // namespace
