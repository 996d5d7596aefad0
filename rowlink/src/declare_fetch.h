// psqlODBC's cursor mode, a setting of each connection (the connection
// string turns it on): while it is on, the ODBC driver reads every SELECT
// through a cursor of its own, a block of rows at a time, in a transaction
// that closing the statement ends, with a round trip of its own.
#pragma once

#include "odbc.h"

namespace rowlink {

// Turns the cursor mode off on connection for the object's lifetime, when
// it is on, and on again after; a connection whose driver has no such mode
// is left as it is.
class WithoutCursor {
  public:
    explicit WithoutCursor(SQLHDBC connection);
    ~WithoutCursor();
    WithoutCursor(const WithoutCursor&) = delete;
    WithoutCursor& operator=(const WithoutCursor&) = delete;

    // True when the mode was on and is off now.
    bool Switched() const { return switched_; }

  private:
    SQLHDBC connection_;
    bool switched_;
};

}  // namespace rowlink
