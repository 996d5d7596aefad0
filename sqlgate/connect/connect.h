// Opening the request's connection: the three data-access objects are
// created, bound, and the named data source is opened.
#pragma once

#include "../core/request_context.h"
#include "../core/status.h"
#include "../platform/dal_api.h"

// Answers 0 when the connection is open, else 124, 152 or 153 as ReportStatus
// left it. Fills context's connection, query and statement as they are made.
DriverStatus ConnectDataSource(const char* dataSource, const char* firstOption,
                               const char* secondOption, SessionId session, const char* userIds,
                               const char* passwords, std::uint32_t silent,
                               RequestContext& context);
