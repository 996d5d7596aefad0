// Telling a text value that the data source cut to fit a buffer from a
// whole one, by the length ODBC reports for it, and the indicator that says
// so to the driver.
#pragma once

#include <cstdint>

#include "odbc.h"

namespace rowlink {

// True when a text value of length bytes, as SQLGetData or a bound buffer
// reports it, did not fit capacity bytes with its terminator.
inline bool WasCut(SQLLEN length, std::uint32_t capacity) {
    return length == SQL_NO_TOTAL || length >= static_cast<SQLLEN>(capacity);
}

// The indicator of a cut text: its whole length, INT32_MAX when the data
// source does not tell it or it is longer.
inline std::int32_t WholeLength(SQLLEN length) {
    return length == SQL_NO_TOTAL || length > INT32_MAX ? INT32_MAX
                                                        : static_cast<std::int32_t>(length);
}

}  // namespace rowlink
