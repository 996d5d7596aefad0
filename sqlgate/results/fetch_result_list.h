// Reads the first column of an executed statement and hands it to the host
// as one text, number or time list within the host's size limits.
#pragma once

#include "../core/request_context.h"
#include "../core/status.h"
#include "../params/options.h"

inline constexpr std::uint32_t RESULT_LIST_LIMIT = 43000;

// Fills the truncation marker from the driver module's catalogue, or with
// "..." when the catalogue has none. Called at start-up: the catalogue is
// part of the module and does not change while it is loaded.
void LoadTruncationMarker();

// nullWord is the request's null option, decoded here for the column's kind.
// Answers 0 with the new block's handle and size in the outputs, or a
// failure after ReportStatus (outputs 0, nothing left allocated).
DriverStatus FetchResultList(const RequestContext& context, std::uint16_t function,
                             const NullWord& nullWord, HostHandle& resultHandle,
                             std::uint32_t& resultSize);
