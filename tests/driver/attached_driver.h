// A driver started in-process as the host starts it, over the scripted
// data-access library, and put back to its loaded state after each test.
#pragma once

#include <cstring>

#include "driver_test.h"
#include "nfolio/host.h"
#include "scripted_access.h"
#include "sqlgate/core/driver_state.h"
#include "sqlgate/core/session_table.h"
#include "sqlgate/platform/dal_api.h"

// The status with the STATUS_REPORTED bit set, cut back to 16 bits because the OR is computed as
// an int.
inline constexpr std::uint16_t Reported(DriverStatus status) {
    return static_cast<std::uint16_t>(status | STATUS_REPORTED);
}

inline constexpr std::uint16_t HostValue(DriverStatus status) {
    return static_cast<std::uint16_t>(status + DalStatusBase);
}

class LoadedDriverTest : public DriverTest {
  protected:
    // The library is mapped and the module handle put into the start-up record here, but DALInit
    // is left to the test, so a test can map another path before it calls Start.
    void SetUp() override {
        DriverTest::SetUp();
        scripted::Reset();
        MapAccessLibrary(SCRIPTED_ACCESS_PATH);
        HostModule module = Driver().driverModule;
        std::memcpy(info_.bytes + DRIVER_INFO_MODULE_OFFSET, &module, sizeof module);
    }

    void TearDown() override {
        // Has to come before DALTerm: the session table outlives a shut-down while a session is
        // open, and a test may end with one.
        Sessions().count = 0;
        DALTerm(&info_);
        Sessions().capacity = SESSION_TABLE_INITIAL;
        NfolioMapLibrary("rowlink.dll", nullptr);
        DriverTest::TearDown();
    }

    static void MapAccessLibrary(const char* path) { NfolioMapLibrary("rowlink.dll", path); }

    std::uint16_t Start() { return DALInit(&info_); }

    DALDriverInfo info_{};
};

class AttachedDriverTest : public LoadedDriverTest {
  protected:
    void SetUp() override {
        LoadedDriverTest::SetUp();
        // A failed assertion here makes GoogleTest skip the test's body, while TearDown still
        // runs.
        ASSERT_EQ(Start(), 0);
    }

    SessionId Open() {
        SessionId session = 0;
        EXPECT_EQ(DALOpen(0, &session), 0);
        return session;
    }
};
