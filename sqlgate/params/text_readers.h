// Readers of text parameters into fixed, zero-terminated buffers: the first
// entry, the n-th entry, or all entries joined with ':'.
#pragma once

#include "../core/status.h"
#include "host_value.h"

inline constexpr std::uint16_t PARAM_TEXT_SIZE = 256;

// Copies the first entry (firstOnly) or all entries joined by ':' into
// buffer of size bytes. 0, 122 (not text, an empty list, or an entry to be
// copied holds a zero byte; buffer untouched) or 127 (does not fit; the text
// joined so far stays, terminated).
DriverStatus ReadTextEntries(const HostParam& param, bool firstOnly, std::uint16_t size,
                             char* buffer);

// The first entry as ReadTextEntries(firstOnly) would copy it into size
// bytes, without the copy: 0 with entry pointing into param's value, 122 or
// 127 as ReadTextEntries answers them.
DriverStatus FirstTextEntry(const HostParam& param, std::uint16_t size, TextEntry& entry);

// Copies entry n (from 1). 0 (buffer unchanged when n is past the last
// entry), 122 (also when entry n holds a zero byte; buffer untouched), or
// 127 when any entry up to n does not fit (buffer emptied).
DriverStatus ReadTextEntry(const HostParam& param, std::uint16_t n, std::uint16_t size,
                           char* buffer);
