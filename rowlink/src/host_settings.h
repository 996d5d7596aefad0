// The host settings rowlink goes by, read from the host runtime's
// environment once per request: at their first use in an environment, and
// the same for every connect, statement and release made in it after.
// DBOPTIKKeepConnections: seconds an idle connection is kept for reuse
// (unset, 0 or negative: none is kept, see connection_cache.h).
// DBOPTIKLoginTimeout: seconds a connect may take (unset or 0 gives 30, a
// negative value waits as long as the ODBC driver does).
// DBOPTIKQueryTimeout: seconds a statement may run (unset, 0 or negative:
// no limit).
#pragma once

#include <cstdint>

namespace rowlink {

struct Environment;

struct HostSettings {
    bool read;                   // keepSeconds and querySeconds hold the settings
    bool loginRead;              // loginSeconds holds the setting
    std::uint32_t keepSeconds;   // 0 when reuse is off
    std::uint32_t loginSeconds;  // 0 for no limit
    std::uint32_t querySeconds;  // 0 for no limit
};

// The settings of the request environment belongs to; the login timeout is
// not among them until ConnectSettingsOf reads it.
const HostSettings& SettingsOf(Environment& environment);

// The same with the login timeout, which only a new session needs: a
// request served by a kept session does not look it up.
const HostSettings& ConnectSettingsOf(Environment& environment);

}  // namespace rowlink
