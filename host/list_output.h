// Writing what a request answered: the list one entry per line, or one JSON
// document with the list's type and entries or the failure, and the warnings
// raised.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "failure.h"
#include "nfolio/host_values.h"

// A number in its shortest round-trip form.
std::string NumberText(double number);

// A host date-time as ISO text: date, time of day, or both.
std::string TimeText(const nfolio::Time& time);

// The list one entry per line; with escaped, a text entry's control
// characters are written as escapes (escaped_text.h), so that each entry
// stays one line and none can steer a terminal.
void WriteLines(std::ostream& out, const nfolio::List& list, bool escaped);

// A warning the driver raised: its text as the message routine received it,
// and its catalogue number when the text is one of the catalogue's warnings.
struct Warning {
    std::optional<std::uint16_t> code;
    std::string message;
};

// How a JSON document is laid out: indented for a reader, or on one line,
// as `sqlgate batch` answers.
enum class JsonLayout { kIndented, kOneLine };

// status is the driver's status (0 on success); on failure list is null and
// failure describes it. statements, when given, are the statements the
// driver sent.
void WriteJson(std::ostream& out, const nfolio::List* list, std::uint16_t status,
               const std::vector<Warning>& warnings, const Failure* failure,
               const std::vector<std::string>* statements,
               JsonLayout layout = JsonLayout::kIndented);

// A failure of the command's own, before or without a request (a usage
// error, a driver that does not load), in the shape of WriteJson's: status
// and code null, message the text the command writes after "sqlgate: ".
void WriteCommandFailureJson(std::ostream& out, const std::string& message,
                             JsonLayout layout = JsonLayout::kIndented);
