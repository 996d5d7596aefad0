// How failures and warnings reach the user: shown through the host's message
// routine after a beep, or posted to the host environment.
#pragma once

#include "../core/status.h"

inline constexpr const char* ENV_POST_ERROR = "DBOPTIKPostError";
inline constexpr const char* ENV_LAST_ERROR = "$DBOPTIKLastError";

// Reports status once: shows or posts it by the interactive flag and
// DBOPTIKPostError, and marks it STATUS_REPORTED after an interactive
// report. A status already marked is left alone.
void ReportStatus(DriverStatus& status);

// Shows warning number (500 to 503) with the warning code, whatever the
// interactive flag says. Never changes a status.
void ShowWarning(std::uint16_t number);

// Hands text to the host's message routine with the error code, if the host
// supplies one.
void DisplayText(const char* text);
