// What the command reads from the data-access library the driver loaded
// beside itself: the library's last diagnostic, and its cancel.
#pragma once

#include <cstdint>
#include <string>

#include "driver_interface.h"

// The data-access library's cancel of the statement it is executing.
using CancelRoutine = std::uint32_t(DRIVER_CALL*)();

// The data-access library's file beside the driver at driverPath.
std::string AccessLibraryPath(const std::string& driverPath);

// The last diagnostic of the data-access library beside the driver at
// driverPath, while the driver holds it loaded; "" when there is none.
std::string LastAccessDiagnostic(const std::string& driverPath);

// The cancel routine of the data-access library beside the driver at
// driverPath, valid while the driver holds the library loaded; null when
// there is none.
CancelRoutine AccessCancelRoutine(const std::string& driverPath);
