// The statement the process is executing now, which a cancel from another
// thread (a console's interrupt) reaches through RowlinkCancelRunning.
#pragma once

#include "odbc.h"

namespace rowlink {

// Marks odbc as the running statement while it lives.
class RunningStatement {
  public:
    explicit RunningStatement(SQLHSTMT odbc);
    ~RunningStatement();
    RunningStatement(const RunningStatement&) = delete;
    RunningStatement& operator=(const RunningStatement&) = delete;
};

}  // namespace rowlink
