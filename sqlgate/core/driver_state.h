// The driver's process-wide state, all of it: one instance per process, set
// up by start-up and read by every entry point, and beside it what each
// thread's requests keep of their own. Entry points may be called from
// several threads at once: start-up and shut-down change the process-wide
// state under the entry lock held exclusively, every other entry reads it
// under the lock held shared, the calling context's flag may change at any
// time, and the login dialog's reply is guarded by the dialog's own lock.
#pragma once

#include <atomic>
#include <shared_mutex>

#include "../platform/data_access.h"

// Room for the truncation marker and its terminator.
inline constexpr std::uint16_t TRUNCATION_MARKER_SIZE = 32;

struct DriverState {
    std::atomic<std::uint32_t> interactiveFlag{0};
    // The reply the running login dialog fills when the user presses
    // Connect: the library's record, read into directly so that no other
    // copy of the credentials exists. Null while no dialog runs; one runs at
    // a time.
    LoginReply* dialogReply = nullptr;
    // The marker written over the end of a cut text, loaded by start-up and
    // read by the requests of every thread.
    char truncationMarker[TRUNCATION_MARKER_SIZE] = {};
    HostModule driverModule = nullptr;
    HostModule accessModule = nullptr;
    AccessEntryRoutine accessEntry = nullptr;
    AccessEntryInfo accessEntryInfo{};
    AccessDispatchRoutine accessDispatch = nullptr;
    AccessApi accessApi{};
};

DriverState& Driver();

// What one thread's requests keep of their own. The login callback runs on
// the thread whose connect asked for it, and the dialog's procedure on the
// thread that shows it, so a request reads what its own connect left.
struct ThreadState {
    // The data source the login prompt names; kept from one request to the
    // next, written when a connect is tried.
    char promptDataSource[256] = {};
    // Set by the login callback when it declined to prompt; consumed by the
    // connect that asked.
    std::uint16_t promptRefused = 0;
};

// The calling thread's own.
ThreadState& ThisThread();

// Held exclusively by DALInit and DALTerm, shared by the other entry points
// for the whole call: a shut-down waits for the requests that run (one
// waiting at the login prompt included), and no request starts during one.
// Never taken again by a thread that holds it.
std::shared_mutex& EntryLock();

// True from a start-up that attached the data-access library until the
// shut-down that detaches it. Entry points that need the library answer
// without touching anything while it is false.
inline bool AccessAttached() {
    return Driver().accessDispatch != nullptr;
}
