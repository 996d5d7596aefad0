// The conversion of a date or time column value, as the data-access library
// delivers it, into a host date-time.
#pragma once

#include "../core/status.h"
#include "../platform/host_services.h"

// record is the library's 16-bit field record for typeCode 7, 8 or 9.
// 0, or 128 when the host cannot convert it.
DriverStatus ColumnTimeToHostTime(const unsigned char* record, HostTime& time,
                                  std::uint16_t typeCode);
