// The open session identifiers. A session carries no state: it is an
// identifier that DALOpen hands out and the other entry points accept.
#pragma once

#include "../platform/dal_api.h"
#include "status.h"

inline constexpr std::uint32_t SESSION_TABLE_INITIAL = 100;

struct SessionTable {
    SessionId* entries = nullptr;  // a block, or none
    std::int32_t count = 0;
    std::uint32_t capacity = SESSION_TABLE_INITIAL;
};

SessionTable& Sessions();

// Gives the table its block for capacity identifiers unless it has one:
// 0, or 121 when the block cannot be allocated.
DriverStatus SessionTableCreate();

// Releases the block when no session is open; capacity is kept.
void SessionTableRelease();

// Holds a new identifier (the last position's plus 1, or 1 in an empty
// table) and writes it to session, growing the block when it is full: 0, or
// 121 without a block or when it cannot grow (table and session unchanged).
DriverStatus SessionAdd(SessionId& session);

// 0 when session is open, 110 when it is not, 121 without a table block.
DriverStatus SessionFind(SessionId session);

// Removes one occurrence: 0, 110 when not held, 121 without a table block.
DriverStatus SessionRemove(SessionId session);
