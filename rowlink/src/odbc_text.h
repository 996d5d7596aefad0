// The texts rowlink hands to ODBC and reads back from it: statement texts,
// connect texts, text column values and diagnostics, all in the platform
// character set on rowlink's side. On Windows, when that is the ANSI code page, they cross
// through the wide (UTF-16) API, since the narrow API's bytes are whatever
// the ODBC driver makes of them; otherwise through the narrow API.
#pragma once

#include "odbc.h"

#include <cstddef>
#include <cstdint>

namespace rowlink {

// text as the narrow API takes it; the API does not write through it.
inline SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// SQLConnect with the data-source name, user ID and password.
SQLRETURN ConnectWithTexts(SQLHDBC odbc, const char* dataSource, const char* userId,
                           const char* password);

// SQLDriverConnect with a zero-terminated connection string, never
// prompting.
SQLRETURN ConnectWithString(SQLHDBC odbc, const char* text);

// SQLExecDirect with a zero-terminated statement text; one whose last line
// may end in a "--" comment gets a line end after it, so that words an
// ODBC driver adds behind a statement (psqlODBC's cursor for a SELECT does)
// never land in the comment.
SQLRETURN ExecuteText(SQLHSTMT odbc, const char* text);

// Diagnostic record number of handle: its SQLSTATE into state (6 bytes) and
// its message as platform text into message (capacity bytes, terminator
// included); whole characters on the wide path.
SQLRETURN GetDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT number, char* state,
                        char* message, std::size_t capacity);

// SQLGetData of column number of the current row as text: at most
// capacity - 1 bytes (capacity > 0) of platform text, whole characters on
// the wide path, and a terminator. On success *length receives what
// SQLGetData reports: SQL_NULL_DATA for a null value, else the value's
// length in bytes, which is SQL_NO_TOTAL or at least capacity when the value
// was cut.
SQLRETURN GetTextData(SQLHSTMT odbc, SQLUSMALLINT number, char* text, std::uint32_t capacity,
                      SQLLEN* length);

// True when every byte of connect text that is character (ASCII) stands for
// character itself where the ODBC driver reads the text: always through the
// narrow API, which hands the driver the bytes; through the wide API not
// when a double-byte character of the code page ends in that byte (code
// page 932 writes U+00B1 as 0x81 0x7D, '}' last).
bool ByteIsItsCharacter(const char* text, char character);

// True when text values come through the wide API (GetTextData), so that no
// buffer bound for narrow texts may read them.
bool TextDataIsWide();

#if defined(_WIN32)
// The UTF-16 units, terminator included, that hold any value of at most
// capacity - 1 bytes of platform text: the room a wide value is read into.
std::size_t WideUnitsFor(std::uint32_t capacity);

// A wide value read into units units, of which ODBC reported bytes bytes, as
// at most capacity - 1 bytes of platform text in whole characters with a
// terminator; answers the length GetTextData reports for it (SQL_NO_TOTAL
// when it was cut).
SQLLEN PlatformTextOfWide(const wchar_t* wide, SQLLEN bytes, std::size_t units, char* text,
                          std::uint32_t capacity);
#endif

}  // namespace rowlink
