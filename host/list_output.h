// Writing a list the driver returned: one entry per line, or one JSON
// document with the list's type, its entries and the warnings raised.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "nfolio/host_values.h"

// A number in its shortest round-trip form.
std::string NumberText(double number);

// A host date-time as ISO text: date, time of day, or both.
std::string TimeText(const nfolio::Time& time);

void WriteLines(std::ostream& out, const nfolio::List& list);

// status is the driver's status (0 on success); list is absent on failure.
void WriteJson(std::ostream& out, const nfolio::List* list, std::uint16_t status,
               const std::vector<std::string>& warnings, const std::vector<std::string>& errors);
