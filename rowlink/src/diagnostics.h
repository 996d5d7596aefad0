// The last failure rowlink met, kept per process, and the reading of ODBC
// diagnostic records that every ODBC call goes through.
#pragma once

#include "odbc.h"
#include "placed_secret.h"

namespace rowlink {

// The seam of every ODBC call: true when rc is a success (with or without
// information); otherwise the handle's first diagnostic record becomes the
// last diagnostic, as the ODBC driver wrote it, and the answer is false.
// When the call was handed a composed text with a password in it, placed
// says where: each echo of that carrier in the message has the password's
// place masked. The password's text itself is never searched for, since
// blanking whatever matches it would tell what it equals (a user name the
// message quotes, say).
bool OdbcSucceeded(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
                   const PlacedSecret* placed = nullptr);

// Makes text, one of rowlink's own refusals, the last diagnostic.
void NoteRefusal(const char* text);

// True when the handle's diagnostic records say that the connect lacked
// authorization: SQLSTATE class 28, or 08001 with a message saying that a
// password is missing or authentication failed.
bool LacksAuthorization(SQLSMALLINT handleType, SQLHANDLE handle);

}  // namespace rowlink
