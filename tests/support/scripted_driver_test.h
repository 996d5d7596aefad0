// The fixture of driver tests that reach the data-access library: the
// scripted library attached to the driver's state as start-up attaches it,
// a fresh script and record for every test, and a check that no data-access
// object is left alive when the test ends.
#pragma once

#include "driver_test.h"
#include "scripted_access.h"
#include "sqlgate/core/request_context.h"

class ScriptedDriverTest : public DriverTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A request's objects as the dispatcher and the connection setup make
    // them: environment, 8000-byte statement buffer, connection, query and
    // statement, the query bound to the connection and the statement to the
    // query. The connection is not opened. Objects the script makes fail
    // stay 0.
    static RequestContext NewContext();

    // Releases what context holds as the dispatcher does at the end of a
    // request, and zeroes it.
    static void ReleaseContext(RequestContext& context);
};
