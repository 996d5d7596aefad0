// What the command reads from the data-access library the driver loaded
// beside itself: the library's last diagnostic.
#pragma once

#include <string>

// The data-access library's file beside the driver at driverPath.
std::string AccessLibraryPath(const std::string& driverPath);

// The last diagnostic of the data-access library beside the driver at
// driverPath, while the driver holds it loaded; "" when there is none.
std::string LastAccessDiagnostic(const std::string& driverPath);
