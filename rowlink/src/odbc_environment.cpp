// The process's ODBC environment, shared and counted: entries of several
// threads and the idle-connection closer take and give back shares. While
// others hold a share, one is taken or given back with one atomic step; the
// first share (which makes the environment) and the last (which frees it)
// are taken and given back under a lock, so the environment is made and
// freed by one thread at a time and never freed while a share is held.
#include "odbc_environment.h"

#include <atomic>
#include <mutex>

#include "diagnostics.h"

namespace rowlink {
namespace {

std::mutex lock;
std::atomic<SQLHENV> shared{SQL_NULL_HENV};
std::atomic<unsigned long> shares{0};

SQLHENV NewOdbcEnvironment() {
    SQLHENV odbc = SQL_NULL_HENV;
    if (!OdbcSucceeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &odbc), SQL_HANDLE_ENV,
                       SQL_NULL_HANDLE))
        return SQL_NULL_HENV;
    if (!OdbcSucceeded(SQLSetEnvAttr(odbc, SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                       SQL_HANDLE_ENV, odbc)) {
        SQLFreeHandle(SQL_HANDLE_ENV, odbc);
        return SQL_NULL_HENV;
    }
    return odbc;
}

// Adds a share while at least one is held, which keeps the environment;
// false when none is held.
bool JoinHolders() {
    unsigned long held = shares.load(std::memory_order_relaxed);
    while (held > 0)
        if (shares.compare_exchange_weak(held, held + 1, std::memory_order_acquire,
                                         std::memory_order_relaxed))
            return true;
    return false;
}

// Takes a share away while another one stays held; false when this is the
// last one (or none is held).
bool LeaveOthers() {
    unsigned long held = shares.load(std::memory_order_relaxed);
    while (held > 1)
        if (shares.compare_exchange_weak(held, held - 1, std::memory_order_release,
                                         std::memory_order_relaxed))
            return true;
    return false;
}

}  // namespace

SQLHENV AcquireOdbcEnvironment() {
    if (JoinHolders())
        return shared.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> held(lock);
    // Another thread may have made it meanwhile; with none held, no one can
    // take or give back a share until the lock is released.
    if (JoinHolders())
        return shared.load(std::memory_order_acquire);
    const SQLHENV odbc = NewOdbcEnvironment();
    shared.store(odbc, std::memory_order_release);
    if (odbc != SQL_NULL_HENV)
        shares.store(1, std::memory_order_release);
    return odbc;
}

void ReleaseOdbcEnvironment() {
    if (LeaveOthers())
        return;
    std::lock_guard<std::mutex> held(lock);
    unsigned long count = shares.load(std::memory_order_acquire);
    do {
        if (count == 0)
            return;
    } while (!shares.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                           std::memory_order_acquire));
    if (count > 1)
        return;
    SQLFreeHandle(SQL_HANDLE_ENV, shared.load(std::memory_order_relaxed));
    shared.store(SQL_NULL_HENV, std::memory_order_relaxed);
}

}  // namespace rowlink
