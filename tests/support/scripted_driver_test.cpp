// Attaching the scripted data-access library to the driver's state, and the
// request objects most driver tests work on.
#include "scripted_driver_test.h"

#include "sqlgate/core/driver_state.h"

namespace {

// Lowers the 32-bit usage count at offset of object by one.
void LowerUsage(AccessHandle object, std::size_t offset) {
    // Leaves an unbound link, read as 0, alone instead of writing through it.
    if (object != 0)
        scripted::SetObjectWord(object, offset, scripted::ObjectWord(object, offset) - 1);
}

}  // namespace

// The base fixture goes first because the driver state is filled on top of what it sets up. Then
// each step feeds the next: the entry routine yields the dispatch routine, and the attach message
// fills the table the tests call through.
void ScriptedDriverTest::SetUp() {
    DriverTest::SetUp();
    scripted::Reset();
    DriverState& driver = Driver();
    // As the loader hands it over: a routine address cast to its real type.
    driver.accessEntry =
        reinterpret_cast<AccessEntryRoutine>(reinterpret_cast<RawRoutine>(&AccessEntry));
    driver.accessEntry(&driver.accessEntryInfo, 0);
    driver.accessDispatch = driver.accessEntryInfo.dispatch;
    ASSERT_NE(driver.accessDispatch, nullptr);
    driver.accessDispatch(ACCESS_ATTACH, driver.accessModule, &driver.accessApi);
}

// Undoes SetUp in reverse. Live objects are counted before the table is cleared and before the
// base fixture takes its turn.
void ScriptedDriverTest::TearDown() {
    EXPECT_EQ(scripted::LiveObjects(), 0u) << "data-access objects left alive";
    DriverState& driver = Driver();
    driver.accessApi = AccessApi{};
    driver.accessEntryInfo = AccessEntryInfo{};
    driver.accessDispatch = nullptr;
    driver.accessEntry = nullptr;
    DriverTest::TearDown();
}

RequestContext ScriptedDriverTest::NewContext() {
    const AccessApi& api = Driver().accessApi;
    RequestContext context;
    context.environment =
        api.EnvironmentCreate(0, ACCESS_ENVIRONMENT_FLAGS, Driver().driverModule, 0);
    context.textBuffer = static_cast<char*>(
        api.BufferAllocate(context.environment, STATEMENT_TEXT_SIZE, "scripted_driver_test", 0));
    context.connection = api.ConnectionCreate(context.environment);
    context.query = api.QueryCreate(context.environment);
    context.statement = api.StatementCreate(context.environment);
    // A script that fails StatementCreate gets neither bind, so the query's link to the connection
    // stays unset as well.
    if (context.statement != 0) {
        api.QueryBindConnection(context.query, context.connection);
        api.StatementBindQuery(context.statement, context.query);
    }
    return context;
}

void ScriptedDriverTest::ReleaseContext(RequestContext& context) {
    const AccessApi& api = Driver().accessApi;
    if (context.textBuffer != nullptr)
        api.BufferFree(context.textBuffer);
    if (context.statement != 0) {
        // Taken from the statement's own field and not from context.query, so the counts lowered
        // are those of the objects really bound.
        const AccessHandle query =
            scripted::ObjectAddress(context.statement, STATEMENT_QUERY_OFFSET);
        if (query != 0) {
            // Both counts must drop before StatementClose, which records them: after one bind
            // each, the record shows 0 for both.
            LowerUsage(scripted::ObjectAddress(query, QUERY_CONNECTION_OFFSET),
                       CONNECTION_USAGE_OFFSET);
            LowerUsage(query, QUERY_USAGE_OFFSET);
        }
        api.StatementClose(context.statement, ACCESS_CLOSE_MODE);
        api.StatementDestroy(context.statement);
    }
    if (context.connection != 0)
        api.ConnectionDestroy(context.connection);
    if (context.environment != 0)
        api.EnvironmentDestroy(context.environment);
    // With the members back at zero, a second call finds nothing to release.
    context = RequestContext{};
}
