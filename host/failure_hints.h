// The command's own line for failures whose catalogue text does not say what
// is wrong: it judges the arguments the way the driver does and names the one
// that failed.
#pragma once

#include <cstdint>
#include <string>

#include "driver_session.h"
#include "request.h"

// A hint for failure code of request, or "" when the command has nothing to
// add. Option keywords are read from driver's catalogue.
std::string FailureHint(std::uint16_t code, const Request& request, const DriverSession& driver);
