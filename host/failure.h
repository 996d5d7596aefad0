// A failed request as the command tells it: the driver's code and catalogue
// message, whether the driver showed it, the data source's own reason, and a
// hint of the command's own where the catalogue text is vague.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "command_line.h"
#include "driver_session.h"

// The data-access library's last diagnostic, read apart.
struct Diagnostic {
    std::string sqlstate;  // "" for one of the library's own refusals
    std::string text;      // the data source's message, without the [vendor] tags
    std::string full;      // the library's whole text
};

struct Failure {
    std::uint16_t status = 0;  // the raw value the host received
    std::uint16_t code = 0;    // the catalogue number, as the README lists it
    std::string text;          // the code's catalogue text
    std::string message;       // the text as the host shows it, prefix included
    bool reported = false;     // whether the driver showed it
    std::optional<Diagnostic> diagnostic;
    std::string hint;                   // "" when the command has nothing to add
    std::optional<std::string> posted;  // what the driver posted to $DBOPTIKLastError
};

// The code bits of a status the driver returned to the host.
std::uint16_t FailureCode(std::uint16_t status);

// Reads "SQLSTATE <state>: <text>" or a plain sentence, without trailing
// blanks and line ends; nullopt for none.
std::optional<Diagnostic> ReadDiagnostic(const std::string& last);

// Describes the failure status of a request of line's; shown says whether the
// driver's message routine received it. The data-access library beside the
// driver at driverPath gives its last diagnostic.
Failure DescribeFailure(const DriverSession& driver, const CommandLine& line, std::uint16_t status,
                        bool shown, const std::string& driverPath);

// The catalogue number of the warning whose text the driver's message
// routine received, or nullopt when the text is none of the catalogue's
// warnings.
std::optional<std::uint16_t> WarningCode(const DriverSession& driver, const std::string& text);

// Writes the failure for a reader at the terminal: the code and its text, then
// by detail the data source's reason, the hint and the full diagnostic, each
// escaped (escaped_text.h); a reason of several lines goes on indented.
void WriteFailureText(std::ostream& out, const Failure& failure, Detail detail);
