// The driver's process-wide state, all of it: one instance per process, set
// up by start-up and read by every entry point. The host calls entry points one at
// a time, so nothing here is guarded.
#pragma once

#include "../platform/data_access.h"

// Room for the truncation marker and its terminator.
inline constexpr std::uint16_t TRUNCATION_MARKER_SIZE = 32;

struct DriverState {
    std::uint32_t interactiveFlag = 0;
    // The data source the login prompt names; kept from one request to the
    // next, written when a connect is tried.
    char promptDataSource[256] = {};
    // Set by the login callback when it declined to prompt; consumed by the
    // connect that asked.
    std::uint16_t promptRefused = 0;
    // The reply the running login dialog fills when the user presses
    // Connect: the library's record, read into directly so that no other
    // copy of the credentials exists. Null while no dialog runs.
    LoginReply* dialogReply = nullptr;
    // The marker written over the end of a cut text; loaded by the result
    // fetch at the start of every call.
    char truncationMarker[TRUNCATION_MARKER_SIZE] = {};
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
