/*
 * Resets the process-wide host and driver state before each test and counts the live host handles
 * after it, so a test must have released its result blocks by then, as TakeResultBlock does.
 */
#include "driver_test.h"

#include <dlfcn.h>

#include "nfolio/host.h"
#include "sqlgate/core/driver_state.h"
#include "sqlgate/platform/host_services.h"
#include "sqlgate/results/fetch_result_list.h"
#include "win32_layer/layer.h"

std::vector<HostMessage>& DriverTest::Messages() {
    return CapturedMessages();
}

std::uint32_t DriverTest::Beeps() {
    return Win32BeepCount();
}

nfolio::Bytes TakeResultBlock(std::uint32_t handle, std::uint32_t size) {
    if (handle == 0)
        return {};
    const auto* data = static_cast<const unsigned char*>(HostMemLock(handle));
    nfolio::Bytes bytes;
    // A null lock result gives an empty vector, and the handle is still freed below.
    if (data != nullptr)
        bytes.assign(data, data + size);
    HostMemUnlock(handle);
    HostMemFree(handle);
    return bytes;
}

void DriverTest::SetUp() {
    NfolioClearEnvironment();
    NfolioFailAllocation(0, 0);
    NfolioSetMessageRoutine(&CaptureMessage);
    Messages().clear();
    Win32ResetBeepCount();
    Driver().interactiveFlag = 0;
    Driver().driverModule = dlopen(nullptr, RTLD_NOW);
    LoadTruncationMarker();
}

void DriverTest::TearDown() {
    NfolioFailAllocation(0, 0);
    // EXPECT, not ASSERT: after a leak the teardown still goes on to close the module.
    EXPECT_EQ(NfolioLiveHandles(), 0u) << "host handles left alive";
    if (Driver().driverModule != nullptr)
        dlclose(Driver().driverModule);
    Driver().driverModule = nullptr;
}
