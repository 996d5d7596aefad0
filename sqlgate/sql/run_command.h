// The command function: the formula's statement runs as written and its
// first column comes back as a host list.
#pragma once

#include "../driver/request_context.h"
#include "../messages/status.h"
#include "../params/host_value.h"

inline constexpr std::uint32_t COMMAND_TEXT_SIZE = 8001;

DriverStatus RunCommand(RequestContext& context, std::uint16_t function, std::uint16_t count,
                        const HostParam* params, HostHandle& resultHandle,
                        std::uint32_t& resultSize);
