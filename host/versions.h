// The versions `sqlgate --version` reports: the command's own, and those the
// loaded driver and data-access library carry in their version resources.
#pragma once

#include <ostream>
#include <string>

// Loads the driver at driverPath (which loads the data-access library beside
// it) and writes the three versions; false, with the reason written, when the
// driver cannot be loaded.
bool WriteVersions(std::ostream& out, const std::string& driverPath);
