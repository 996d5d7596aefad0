// The open session identifiers. A session carries no state: it is an
// identifier that DALOpen hands out and the other entry points accept.
#pragma once

#include "../messages/status.h"
#include "dal_api.h"

inline constexpr std::uint32_t SESSION_TABLE_INITIAL = 100;

struct SessionTable {
    SessionId* entries = nullptr;  // a block, or none
    std::int32_t count = 0;
    std::uint32_t capacity = SESSION_TABLE_INITIAL;
};

SessionTable& Sessions();

// 0 when session is open, 110 when it is not, 121 without a table block.
DriverStatus SessionFind(SessionId session);

// Removes one occurrence: 0, 110 when not held, 121 without a table block.
DriverStatus SessionRemove(SessionId session);
