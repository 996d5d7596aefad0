// The column and lookup queries: their SQL is written, prepared, executed
// and answered with a host list.
#pragma once

#include "../core/request_context.h"
#include "../core/status.h"
#include "../params/host_value.h"

// The buffers of a table name and of a column or key-column name, terminator
// included: a longer name is refused with 127.
inline constexpr std::uint16_t TABLE_NAME_SIZE = 255;
inline constexpr std::uint16_t COLUMN_NAME_SIZE = 96;

// params holds count parameters from the fourth on. Answers 0 with the list
// in the outputs, or a failure as ReportStatus left it.
DriverStatus RunQuery(RequestContext& context, std::uint16_t function, std::uint16_t count,
                      const HostParam* params, HostHandle& resultHandle, std::uint32_t& resultSize);
