// The host environment, kept in memory for the process (key names ignore
// ASCII case), and the host routines a driver can ask for: the message
// routine a host application registers.
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string>

#include "ascii.h"
#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

struct Environment {
    std::mutex lock;
    std::map<std::string, std::string, nfolio::IgnoreCaseLess> keys;
};

Environment& Keys() {
    static Environment environment;
    return environment;
}

std::atomic<NfolioMessageRoutine> messageRoutine{nullptr};

// The leading decimal integer of text, after blanks and an optional sign,
// held to the 32-bit range; 0 when text does not start with one.
std::int32_t LeadingInteger(const char* text) {
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    while (*text == ' ' || *text == '\t')
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > kLargest + 1)
            value = kLargest + 1;
    }
    if (negative)
        return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value > kLargest ? kLargest : value);
}

}  // namespace

extern "C" {

void NF_CALL NfolioSetEnvironmentText(const char* name, const char* text) {
    if (name == nullptr)
        return;
    Environment& environment = Keys();
    std::lock_guard guard(environment.lock);
    if (text == nullptr) {
        environment.keys.erase(name);
    } else {
        environment.keys.insert_or_assign(name, text);
    }
}

const char* NF_CALL NfolioEnvironmentText(const char* name) {
    if (name == nullptr)
        return nullptr;
    Environment& environment = Keys();
    std::lock_guard guard(environment.lock);
    const auto found = environment.keys.find(name);
    return found == environment.keys.end() ? nullptr : found->second.c_str();
}

void NF_CALL NfolioClearEnvironment() {
    Environment& environment = Keys();
    std::lock_guard guard(environment.lock);
    environment.keys.clear();
}

void NF_CALL HostSetEnvironment(const char* name, const char* text) {
    NfolioSetEnvironmentText(name, text);
}

std::int32_t NF_CALL HostEnvironmentInt(const char* name) {
    if (name == nullptr)
        return 0;
    Environment& environment = Keys();
    std::lock_guard guard(environment.lock);
    const auto found = environment.keys.find(name);
    return found == environment.keys.end() ? 0 : LeadingInteger(found->second.c_str());
}

void NF_CALL NfolioSetMessageRoutine(NfolioMessageRoutine routine) {
    messageRoutine = routine;
}

NfolioRoutine NF_CALL HostGetRoutine(std::uint16_t selector) {
    if (selector != NFOLIO_ROUTINE_MESSAGE)
        return nullptr;
    return reinterpret_cast<NfolioRoutine>(messageRoutine.load());
}

}  // extern "C"
