// The column and lookup queries: their SQL is written, prepared, executed
// and answered with a host list.
#pragma once

#include "../core/request_context.h"
#include "../core/status.h"
#include "../params/function_request.h"

// Runs the column query or lookup of request (FN_COLUMN or FN_LOOKUP).
// Answers 0 with the list in the outputs, or a failure as ReportStatus left
// it.
DriverStatus RunQuery(RequestContext& context, const FunctionRequest& request,
                      HostHandle& resultHandle, std::uint32_t& resultSize);
