// Each thread's last diagnostic: the SQLSTATE and message of its latest
// failed ODBC call, or rowlink's own reason for refusing a call, so that a
// request reads its own failure while others run.
#include "diagnostics.h"

#include <cstdio>
#include <cstring>

#include "odbc_text.h"
#include "records.h"
#include "rowlink/diagnostics.h"

namespace rowlink {
namespace {

constexpr std::size_t DIAGNOSTIC_SIZE = 1024;

// Stays as it is when a call succeeds, so it is only meaningful right after a failure on the same
// thread.
thread_local char lastDiagnostic[DIAGNOSTIC_SIZE] = "";

struct DiagnosticRecord {
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1];
    SQLCHAR message[SQL_MAX_MESSAGE_LENGTH];
};

// Reads record number of handle's diagnostics; false when there is none.
bool ReadDiagnostic(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT number,
                    DiagnosticRecord& record) {
    // Emptied first, so both fields are terminated strings even when the call below writes
    // nothing.
    record.state[0] = '\0';
    record.message[0] = '\0';
    const SQLRETURN rc =
        GetDiagnostic(handleType, handle, number, reinterpret_cast<char*>(record.state),
                      reinterpret_cast<char*>(record.message), sizeof record.message);
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// True when text holds needle, ignoring ASCII case.
bool Mentions(const SQLCHAR* text, const char* needle) {
    const std::size_t length = std::strlen(needle);
    for (const auto* at = reinterpret_cast<const char*>(text); *at != '\0'; ++at) {
        std::size_t i = 0;
        // Setting bit 0x20 folds case: 'P' (0x50) and 'p' (0x70) both compare as 0x70. The test
        // for the terminator must come first, because 0 with that bit set equals a blank, and a
        // needle such as "no password" would match on past the end of the text.
        while (i < length && at[i] != '\0' && (at[i] | 0x20) == (needle[i] | 0x20))
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

bool SaysPasswordMissingOrRejected(const SQLCHAR* message) {
    return Mentions(message, "authentication failed") || Mentions(message, "no password") ||
           Mentions(message, "password is required") || Mentions(message, "password required") ||
           Mentions(message, "password missing");
}

}  // namespace

bool OdbcSucceeded(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
                   const PlacedSecret* placed) {
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        return true;
    DiagnosticRecord record;
    if (handle != SQL_NULL_HANDLE && ReadDiagnostic(handleType, handle, 1, record))
        std::snprintf(lastDiagnostic, sizeof lastDiagnostic, "SQLSTATE %s: %s",
                      reinterpret_cast<const char*>(record.state),
                      reinterpret_cast<const char*>(record.message));
    else
        std::snprintf(lastDiagnostic, sizeof lastDiagnostic,
                      "ODBC call failed with return code %d and no diagnostic record",
                      static_cast<int>(rc));
    // Masking comes after formatting because it edits the finished text in lastDiagnostic. The
    // driver's raw message in record still holds whatever it echoed, so it is wiped below.
    if (placed != nullptr)
        MaskPlacedSecret(lastDiagnostic, *placed);
    Wipe(record.message, sizeof record.message);
    return false;
}

void NoteRefusal(const char* text) {
    // The text goes through "%s" so that a percent sign in it is not taken as a format; text
    // beyond 1023 characters is cut.
    std::snprintf(lastDiagnostic, sizeof lastDiagnostic, "%s", text);
}

bool LacksAuthorization(SQLSMALLINT handleType, SQLHANDLE handle) {
    DiagnosticRecord record;
    bool lacks = false;
    // Records are numbered from 1 and read until one matches or none is left, since the telling
    // one need not be first. A state such as 28000 is enough by itself, while 08001 also covers a
    // server that cannot be reached, so its message has to decide.
    for (SQLSMALLINT number = 1; !lacks && ReadDiagnostic(handleType, handle, number, record);
         ++number) {
        const auto* state = reinterpret_cast<const char*>(record.state);
        lacks = std::strncmp(state, "28", 2) == 0 ||
                (std::strcmp(state, "08001") == 0 && SaysPasswordMissingOrRejected(record.message));
    }
    Wipe(record.message, sizeof record.message);
    return lacks;
}

}  // namespace rowlink

// The pointer is to the calling thread's own buffer: its next failure overwrites the text, and it
// must not be used after that thread ends.
const char* ROWLINK_CALL RowlinkLastDiagnostic() {
    return rowlink::lastDiagnostic;
}

std::uint32_t ROWLINK_CALL RowlinkLiveObjects() {
    return rowlink::LiveRecords();
}
