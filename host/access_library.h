// What the command reads from the data-access library the driver loaded
// beside itself: the library's last diagnostic, its cancel, and the data
// sources it lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// A data source the driver manager knows: its name, "user" or "system", and
// the description of its ODBC driver.
struct DataSource {
    std::string name;
    std::string scope;
    std::string driver;
};

// The data sources the driver manager knows, the user ones first, read
// through the data-access library beside the driver at driverPath while the
// driver holds it loaded; nullopt when they cannot be read.
std::optional<std::vector<DataSource>> AccessDataSources(const std::string& driverPath);
