// The command function: the formula's statement runs as written and its
// first column comes back as a host list.
#pragma once

#include "../core/request_context.h"
#include "../core/status.h"
#include "../params/function_request.h"

// Runs the command of request (FN_COMMAND). Answers 0 with the rows' list,
// the empty text list or the contributor list in the outputs, or a failure
// as ReportStatus left it.
DriverStatus RunCommand(RequestContext& context, const FunctionRequest& request,
                        HostHandle& resultHandle, std::uint32_t& resultSize);
