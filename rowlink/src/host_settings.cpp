// Reading the host settings into the environment of a request.
#include "host_settings.h"

#include "nfolio/services.h"
#include "records.h"

namespace rowlink {
namespace {

constexpr const char* kKeepSetting = "DBOPTIKKeepConnections";
constexpr const char* kLoginSetting = "DBOPTIKLoginTimeout";
constexpr const char* kQuerySetting = "DBOPTIKQueryTimeout";
constexpr std::uint32_t kDefaultLoginSeconds = 30;

// Negative values become 0 before the cast, which would otherwise turn -1 into 4294967295 seconds.
std::uint32_t PositiveOrZero(std::int32_t seconds) {
    return seconds > 0 ? static_cast<std::uint32_t>(seconds) : 0;
}

// A setting of 0 gives the default of 30, 45 stays 45, and a negative one such as -1 gives 0.
std::uint32_t LoginSeconds() {
    const std::int32_t seconds = HostEnvironmentInt(kLoginSetting);
    return seconds == 0 ? kDefaultLoginSeconds : PositiveOrZero(seconds);
}

}  // namespace

// The host is asked once per environment, so a later change reaches only environments that have
// not read it yet.
const HostSettings& SettingsOf(Environment& environment) {
    HostSettings& settings = environment.settings;
    if (!settings.read) {
        settings.keepSeconds = PositiveOrZero(HostEnvironmentInt(kKeepSetting));
        settings.querySeconds = PositiveOrZero(HostEnvironmentInt(kQuerySetting));
        settings.read = true;
    }
    return settings;
}

// The login timeout has its own flag: loginSeconds is filled in only here, not by SettingsOf.
const HostSettings& ConnectSettingsOf(Environment& environment) {
    HostSettings& settings = environment.settings;
    if (!settings.loginRead) {
        settings.loginSeconds = LoginSeconds();
        settings.loginRead = true;
    }
    return SettingsOf(environment);
}

}  // namespace rowlink
