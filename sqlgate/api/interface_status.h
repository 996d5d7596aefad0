// How an entry point turns its final status into the value the host
// receives.
#pragma once

#include "../core/status.h"

// 0 stays 0; an unreported status is handed to ReportStatus first; the host
// receives the 16-bit status plus DalStatusBase.
std::uint16_t InterfaceStatus(DriverStatus status);

// A status returned without being reported (start-up and DALOpen): 0 stays
// 0, a failure reaches the host plus DalStatusBase.
constexpr std::uint16_t UnreportedInterfaceStatus(DriverStatus status) {
    return status == STATUS_OK ? 0 : static_cast<std::uint16_t>(status + DalStatusBase);
}
