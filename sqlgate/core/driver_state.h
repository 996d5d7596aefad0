// The driver's process-wide state: one instance per process, set up by
// start-up and read by every entry point. The host calls entry points one at
// a time, so nothing here is guarded.
#pragma once

#include "../platform/data_access.h"

struct DriverState {
    std::uint32_t interactiveFlag = 0;
    HostModule driverModule = nullptr;
    HostModule accessModule = nullptr;
    AccessEntryRoutine accessEntry = nullptr;
    AccessEntryInfo accessEntryInfo{};
    AccessDispatchRoutine accessDispatch = nullptr;
    AccessApi accessApi{};
};

DriverState& Driver();

// True from a start-up that attached the data-access library until the
// shut-down that detaches it. Entry points that need the library answer
// without touching anything while it is false.
inline bool AccessAttached() {
    return Driver().accessDispatch != nullptr;
}
