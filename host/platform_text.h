// Texts between the command's UTF-8 and the platform character set of the
// host runtime, in which the driver hands texts to the data-access library
// and the library reports its diagnostics.
#pragma once

#include <string>

// text, read in the platform character set, as UTF-8.
std::string FromPlatform(const std::string& text);

// Whether the platform character set holds every character of text, so that
// it reaches the data source without stand-ins.
bool PlatformHolds(const std::string& text);

// The name of the platform character set in force, as the setting
// SQLGATE_PLATFORM_CHARSET would name it.
std::string PlatformCharsetName();
