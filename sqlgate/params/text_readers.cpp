// Readers of text parameters into fixed, zero-terminated buffers that the
// caller owns. They allocate nothing and keep no state.
#include "text_readers.h"

#include <cstring>

namespace {

inline constexpr char ENTRY_SEPARATOR = ':';

// Starts a walk over a text parameter that has at least one entry.
bool OpenReadableEntries(const HostParam& param, TextEntries& entries) {
    return OpenTextEntries(param, entries) && entries.count > 0;
}

// A zero byte would end the text early once it is in a zero-terminated
// buffer, so that what reaches SQL or a connect is not what was given.
bool HoldsZeroByte(const TextEntry& entry) {
    return std::memchr(entry.text, '\0', entry.length) != nullptr;
}

// True when one of the next count entries of the walk (which is not moved)
// holds a zero byte.
bool AnyHoldsZeroByte(TextEntries entries, std::uint16_t count) {
    for (; count > 0 && entries.count > 0; --count)
        if (HoldsZeroByte(NextTextEntry(entries)))
            return true;
    return false;
}

}  // namespace

DriverStatus ReadTextEntries(const HostParam& param, bool firstOnly, std::uint16_t size,
                             char* buffer) {
    TextEntries entries;
    if (!OpenReadableEntries(param, entries) ||
        AnyHoldsZeroByte(entries, firstOnly ? 1 : entries.count))
        return STATUS_INVALID_PARAMETER;
    if (size == 0)
        return STATUS_TEXT_TOO_LONG;
    char* at = buffer;
    std::uint16_t room = size - 1;
    for (bool first = true; entries.count > 0; first = false) {
        const TextEntry entry = NextTextEntry(entries);
        if (!first) {
            if (room < 2) {
                *at = '\0';
                return STATUS_TEXT_TOO_LONG;
            }
            *at++ = ENTRY_SEPARATOR;
            --room;
        }
        if (entry.length > room) {
            *at = '\0';
            return STATUS_TEXT_TOO_LONG;
        }
        HostMemCopy(at, entry.text, entry.length);
        at += entry.length;
        room -= entry.length;
        *at = '\0';
        if (firstOnly)
            break;
    }
    return STATUS_OK;
}

DriverStatus FirstTextEntry(const HostParam& param, std::uint16_t size, TextEntry& entry) {
    TextEntries entries;
    if (!OpenReadableEntries(param, entries) || AnyHoldsZeroByte(entries, 1))
        return STATUS_INVALID_PARAMETER;
    entry = NextTextEntry(entries);
    return size == 0 || entry.length > size - 1 ? STATUS_TEXT_TOO_LONG : STATUS_OK;
}

DriverStatus ReadTextEntry(const HostParam& param, std::uint16_t n, std::uint16_t size,
                           char* buffer) {
    TextEntries entries;
    if (!OpenReadableEntries(param, entries))
        return STATUS_INVALID_PARAMETER;
    if (size == 0)
        return STATUS_TEXT_TOO_LONG;
    const std::uint16_t room = size - 1;
    for (std::uint16_t i = 1; i <= n && entries.count > 0; ++i) {
        const TextEntry entry = NextTextEntry(entries);
        if (entry.length > room) {
            buffer[0] = '\0';
            return STATUS_TEXT_TOO_LONG;
        }
        if (i == n) {
            if (HoldsZeroByte(entry))
                return STATUS_INVALID_PARAMETER;
            HostMemCopy(buffer, entry.text, entry.length);
            buffer[entry.length] = '\0';
            return STATUS_OK;
        }
    }
    return STATUS_OK;
}
