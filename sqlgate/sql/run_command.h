// The command function: the formula's statement runs as written and its
// first column comes back as a host list.
#pragma once

#include "../core/request_context.h"
#include "../core/status.h"
#include "../params/host_value.h"

// params holds count parameters from the fourth on. Answers 0 with the rows'
// list, the empty text list or the contributor list in the outputs, or a
// failure as ReportStatus left it.
DriverStatus RunCommand(RequestContext& context, std::uint16_t function, std::uint16_t count,
                        const HostParam* params, HostHandle& resultHandle,
                        std::uint32_t& resultSize);
