/*
 * One mutex, created on first use, serialises session changes.
 */
#include "session_changes.h"

namespace rowlink {

std::mutex& SessionChangeLock() {
    static std::mutex lock;
    return lock;
}

void DisconnectOneAtATime(SQLHDBC odbc) {
    // The lock is not recursive, so callers must not already hold it.
    const std::lock_guard<std::mutex> held(SessionChangeLock());
    SQLDisconnect(odbc);
}

}  // namespace rowlink
