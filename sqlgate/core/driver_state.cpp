// The one instance of the driver's process-wide state, and each thread's.
#include "driver_state.h"

DriverState& Driver() {
    static DriverState state;
    return state;
}

ThreadState& ThisThread() {
    thread_local ThreadState state;
    return state;
}

std::shared_mutex& EntryLock() {
    static std::shared_mutex lock;
    return lock;
}
