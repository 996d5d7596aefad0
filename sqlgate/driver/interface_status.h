// How an entry point turns its final status into the value the host
// receives.
#pragma once

#include "../messages/status.h"

// 0 stays 0; an unreported status is handed to ReportStatus first; the host
// receives the 16-bit status plus DalStatusBase.
std::uint16_t InterfaceStatus(DriverStatus status);

// A failure returned without being reported (start-up and DALOpen).
constexpr std::uint16_t UnreportedInterfaceStatus(DriverStatus status) {
    return static_cast<std::uint16_t>(status + DalStatusBase);
}
