// An interrupt from the user (Ctrl-C) while a request runs: the statement
// the data-access library is executing is cancelled at the data source, and
// the request ends with the data source's answer to the cancel.
#pragma once

#include "access_library.h"

// While it lives, Ctrl-C (SIGINT; on Windows the console's Ctrl-C and
// Ctrl-Break) calls cancel instead of ending the process. A second Ctrl-C
// ends the process as usual. Only one may live at a time.
class InterruptCancel {
  public:
    explicit InterruptCancel(CancelRoutine cancel);
    ~InterruptCancel();
    InterruptCancel(const InterruptCancel&) = delete;
    InterruptCancel& operator=(const InterruptCancel&) = delete;

    // Whether the user interrupted the request.
    bool interrupted() const;
};

// The exit status of a request the user interrupted, as shells give one
// that SIGINT ended.
inline constexpr int kExitInterrupted = 130;
