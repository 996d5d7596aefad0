// The idle-connection cache: a few slots, each one ODBC connection with the
// credentials it was opened with and when it was parked. The entries are
// called one at a time, so the slots need no lock.
#include "connection_cache.h"

#include <chrono>

#include "nfolio/services.h"
#include "odbc_environment.h"

namespace rowlink {
namespace {

constexpr const char* kKeepSetting = "DBOPTIKKeepConnections";

// Distinct data sources and credentials kept at once; parking one more
// closes the one parked longest ago.
constexpr std::size_t kSlots = 8;

using Clock = std::chrono::steady_clock;

struct Slot {
    SQLHDBC odbc = SQL_NULL_HDBC;
    Credentials key{};
    Clock::time_point parked{};
};

Slot slots[kSlots];

void Close(Slot& slot) {
    if (slot.odbc == SQL_NULL_HDBC)
        return;
    SQLDisconnect(slot.odbc);
    SQLFreeHandle(SQL_HANDLE_DBC, slot.odbc);
    slot.odbc = SQL_NULL_HDBC;
    slot.key.Clear();
    ReleaseOdbcEnvironment();
}

void CloseExpired(std::uint32_t seconds) {
    const Clock::time_point now = Clock::now();
    for (Slot& slot : slots)
        if (slot.odbc != SQL_NULL_HDBC && now - slot.parked >= std::chrono::seconds(seconds))
            Close(slot);
}

// The slot to park in: a free one, else the one parked longest ago, closed.
Slot& FreeSlot() {
    Slot* oldest = &slots[0];
    for (Slot& slot : slots) {
        if (slot.odbc == SQL_NULL_HDBC)
            return slot;
        if (slot.parked < oldest->parked)
            oldest = &slot;
    }
    Close(*oldest);
    return *oldest;
}

}  // namespace

bool KnownDead(SQLHDBC odbc) {
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN rc = SQLGetConnectAttr(odbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

std::uint32_t KeepSeconds() {
    const std::int32_t seconds = HostEnvironmentInt(kKeepSetting);
    return seconds > 0 ? static_cast<std::uint32_t>(seconds) : 0;
}

SQLHDBC TakeIdleConnection(const Credentials& key) {
    const std::uint32_t seconds = KeepSeconds();
    CloseExpired(seconds);
    if (seconds == 0)
        return SQL_NULL_HDBC;
    for (Slot& slot : slots) {
        if (slot.odbc == SQL_NULL_HDBC || !SameCredentials(slot.key, key))
            continue;
        if (KnownDead(slot.odbc)) {
            Close(slot);
            return SQL_NULL_HDBC;
        }
        const SQLHDBC odbc = slot.odbc;
        slot.odbc = SQL_NULL_HDBC;
        slot.key.Clear();
        ReleaseOdbcEnvironment();
        return odbc;
    }
    return SQL_NULL_HDBC;
}

bool KeepIdleConnection(SQLHDBC odbc, const Credentials& key) {
    const std::uint32_t seconds = KeepSeconds();
    CloseExpired(seconds);
    if (seconds == 0 || AcquireOdbcEnvironment() == SQL_NULL_HENV)
        return false;
    for (Slot& slot : slots)
        if (slot.odbc != SQL_NULL_HDBC && SameCredentials(slot.key, key))
            Close(slot);
    Slot& slot = FreeSlot();
    slot.odbc = odbc;
    slot.key = key;
    slot.parked = Clock::now();
    return true;
}

void CloseIdleConnections() {
    for (Slot& slot : slots)
        Close(slot);
}

std::uint32_t IdleConnections() {
    std::uint32_t count = 0;
    for (const Slot& slot : slots)
        count += slot.odbc != SQL_NULL_HDBC ? 1 : 0;
    return count;
}

}  // namespace rowlink
