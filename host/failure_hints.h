// The command's own line for failures whose catalogue text does not say what
// is wrong or what to do: it judges the arguments the way the driver does
// and names the one that failed, or says what the user can change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "command_line.h"
#include "driver_session.h"

struct Diagnostic;

// What a hint is judged from besides the command line: the driver, for its
// catalogue's option keywords; the data-access library's diagnostic of the
// failure; and the driver's path, for the data sources its library lists.
struct HintFacts {
    const DriverSession& driver;
    const std::optional<Diagnostic>& diagnostic;
    const std::string& driverPath;
};

// A hint for failure code of line's request, or "" when the command has
// nothing to add.
std::string FailureHint(std::uint16_t code, const CommandLine& line, const HintFacts& facts);
