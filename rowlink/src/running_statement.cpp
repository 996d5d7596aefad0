// The running statement behind a lock, so that a cancel never reaches a
// statement handle after its execution has ended and the handle may be
// freed.
#include "running_statement.h"

#include <mutex>

#include "rowlink/diagnostics.h"

namespace {

struct Running {
    std::mutex lock;
    SQLHSTMT odbc = SQL_NULL_HSTMT;
};

Running& Current() {
    static Running running;
    return running;
}

}  // namespace

namespace rowlink {

RunningStatement::RunningStatement(SQLHSTMT odbc) {
    Running& running = Current();
    std::lock_guard guard(running.lock);
    running.odbc = odbc;
}

RunningStatement::~RunningStatement() {
    Running& running = Current();
    std::lock_guard guard(running.lock);
    running.odbc = SQL_NULL_HSTMT;
}

}  // namespace rowlink

std::uint32_t ROWLINK_CALL RowlinkCancelRunning() {
    Running& running = Current();
    std::lock_guard guard(running.lock);
    if (running.odbc == SQL_NULL_HSTMT)
        return 0;
    return SQL_SUCCEEDED(SQLCancel(running.odbc)) ? 1 : 0;
}
