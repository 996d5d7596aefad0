// Where the command finds the modules it loads: in a build folder they sit
// beside the program; in an installed package the driver and its data-access
// library sit in a folder of their own next to the program's folder.
#pragma once

#include <string>

// The driver module's path: the program's folder when it holds driverFile,
// else the package's module folder (the folder above tools\ on Windows,
// lib/sqlgate beside bin/ elsewhere).
std::string InstalledDriverPath(const char* driverFile);

// Makes the host loader take the data-access library (the driver asks for
// "rowlink.dll") from the driver's own folder, as a host that installs both
// modules together does.
void UseAccessLibraryBeside(const std::string& driverPath);
