// The host's message routine as the tests install it: every text the
// driver shows, with its code (0 error, 6 warning), kept in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nfolio/host.h"

struct HostMessage {
    std::string text;
    std::uint16_t code;
};

inline std::vector<HostMessage>& CapturedMessages() {
    static std::vector<HostMessage> messages;
    return messages;
}

// The routine to give NfolioSetMessageRoutine.
inline std::int32_t NF_CALL CaptureMessage(const char* text, std::uint16_t code) {
    CapturedMessages().push_back({text, code});
    return 0;
}

// The texts captured, without their codes.
inline std::vector<std::string> CapturedTexts() {
    std::vector<std::string> texts;
    for (const auto& message : CapturedMessages())
        texts.push_back(message.text);
    return texts;
}
