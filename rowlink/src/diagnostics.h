// The last failure rowlink met, kept per process, and the reading of ODBC
// diagnostic records that every ODBC call goes through.
#pragma once

#include "odbc.h"

namespace rowlink {

// The seam of every ODBC call: true when rc is a success (with or without
// information); otherwise the handle's first diagnostic record becomes the
// last diagnostic and the answer is false. Any occurrence of secret (when
// not null or empty) in the message is masked.
bool OdbcSucceeded(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
                   const char* secret = nullptr);

// Makes text, one of rowlink's own refusals, the last diagnostic.
void NoteRefusal(const char* text);

// True when the handle's diagnostic records say that the connect lacked
// authorization: SQLSTATE class 28, or 08001 with a message saying that a
// password is missing or authentication failed.
bool LacksAuthorization(SQLSMALLINT handleType, SQLHANDLE handle);

}  // namespace rowlink
