// The session table: open identifiers in a block of host memory that
// doubles when full and is never shrunk. Entry points of several threads
// open, find and close sessions, so each operation holds the table's lock.
#include "session_table.h"

#include <mutex>

#include "blocks.h"

namespace {

// A function-local static, so the mutex is built once, on first use, even when threads race for
// it. It is not recursive: code that holds it must not call another function that takes it.
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

constexpr std::uint32_t SESSION_ID_SIZE = sizeof(SessionId);

// Moves the identifiers into a block of twice the capacity: 0 or 121.
DriverStatus GrowSessionTable(SessionTable& table) {
    // Keeps the doubled size in bytes within 32 bits, so neither the new capacity nor the sizes
    // computed from it can wrap.
    if (table.capacity > UINT32_MAX / (2 * SESSION_ID_SIZE))
        return STATUS_NO_MEMORY;
    const std::uint32_t capacity = 2 * table.capacity;
    auto* entries = static_cast<SessionId*>(BlockAlloc(capacity * SESSION_ID_SIZE));
    if (entries == nullptr)
        return STATUS_NO_MEMORY;
    BlockCopy(entries, table.entries, static_cast<std::uint32_t>(table.count) * SESSION_ID_SIZE);
    // The old block goes only after the copy, with the size of the old capacity, so a failed
    // allocation above leaves the table as it was.
    BlockFree(table.entries, table.capacity * SESSION_ID_SIZE);
    table.entries = entries;
    table.capacity = capacity;
    return STATUS_OK;
}

}  // namespace

// Takes no lock itself; the operations below call it with TableLock held.
SessionTable& Sessions() {
    static SessionTable table;
    return table;
}

DriverStatus SessionTableCreate() {
    const std::lock_guard<std::mutex> held(TableLock());
    SessionTable& table = Sessions();
    // A repeated call keeps the existing block and the identifiers in it.
    if (table.entries != nullptr)
        return STATUS_OK;
    table.entries = static_cast<SessionId*>(BlockAlloc(table.capacity * SESSION_ID_SIZE));
    return table.entries == nullptr ? STATUS_NO_MEMORY : STATUS_OK;
}

void SessionTableRelease() {
    const std::lock_guard<std::mutex> held(TableLock());
    SessionTable& table = Sessions();
    if (table.count != 0 || table.entries == nullptr)
        return;
    // Since capacity stays, a table that grew from 100 to 200 gets 200 entries at the next
    // SessionTableCreate.
    BlockFree(table.entries, table.capacity * SESSION_ID_SIZE);
    table.entries = nullptr;
}

DriverStatus SessionAdd(SessionId& session) {
    const std::lock_guard<std::mutex> held(TableLock());
    SessionTable& table = Sessions();
    if (table.entries == nullptr)
        return STATUS_NO_MEMORY;
    // Growth runs under the lock already held here, which is why GrowSessionTable takes none.
    if (static_cast<std::uint32_t>(table.count) == table.capacity) {
        const DriverStatus status = GrowSessionTable(table);
        if (status != STATUS_OK)
            return status;
    }
    const SessionId added = table.count == 0 ? 1 : table.entries[table.count - 1] + 1;
    table.entries[table.count] = added;
    ++table.count;
    session = added;
    return STATUS_OK;
}

DriverStatus SessionFind(SessionId session) {
    const std::lock_guard<std::mutex> held(TableLock());
    const SessionTable& table = Sessions();
    if (table.entries == nullptr)
        return STATUS_NO_MEMORY;
    for (std::int32_t position = 0; position < table.count; ++position) {
        if (table.entries[position] == session)
            return STATUS_OK;
    }
    return STATUS_SESSION_NOT_OPEN;
}

DriverStatus SessionRemove(SessionId session) {
    const std::lock_guard<std::mutex> held(TableLock());
    SessionTable& table = Sessions();
    if (table.entries == nullptr)
        return STATUS_NO_MEMORY;
    // The signed position lets the walk end at -1; an empty table starts there and answers 110.
    for (std::int32_t position = table.count - 1; position >= 0; --position) {
        if (table.entries[position] != session)
            continue;
        const std::int32_t last = table.count - 1;
        // The last identifier fills the gap, so the entries stay contiguous but not in order:
        // removing 2 from 1, 2, 3, 4 leaves 1, 4, 3.
        if (position != last) {
            BlockCopy(&table.entries[position], &table.entries[last], SESSION_ID_SIZE);
        }
        --table.count;
        return STATUS_OK;
    }
    return STATUS_SESSION_NOT_OPEN;
}
