// Zero-terminated texts in the host character set (UTF-8): copy, append,
// length and the comparisons, which ignore ASCII case only.
#include <cstdint>
#include <cstring>
#include <limits>

#include "ascii.h"
#include "nfolio/services.h"

namespace {

// Lets the functions below treat a null text as an empty one.
const char* OrEmpty(const char* text) {
    return text == nullptr ? "" : text;
}

}  // namespace

extern "C" {

void NF_CALL HostTextAppend(char* destination, const char* text) {
    if (destination == nullptr)
        return;
    // The destination must already hold a terminated text, with room after it for the added bytes
    // and their closing zero.
    std::strcat(destination, OrEmpty(text));
}

void NF_CALL HostTextCopy(char* destination, const char* text) {
    if (destination == nullptr)
        return;
    // The extra byte carries the terminating zero, so a null text writes just that; memmove allows
    // overlap.
    std::memmove(destination, OrEmpty(text), std::strlen(OrEmpty(text)) + 1);
}

void NF_CALL HostMemCopy(void* destination, const void* source, std::uint32_t count) {
    if (destination == nullptr || source == nullptr || count == 0)
        return;
    std::memmove(destination, source, count);
}

std::uint16_t NF_CALL HostTextLength(const char* text) {
    // Counting stops at 65535, so a longer text reports that value; a length of 65536 would
    // otherwise narrow to 0.
    constexpr std::size_t kLongest = std::numeric_limits<std::uint16_t>::max();
    return static_cast<std::uint16_t>(strnlen(OrEmpty(text), kLongest));
}

std::int32_t NF_CALL HostTextCompareN(const char* first, const char* second, std::uint16_t length) {
    return nfolio::CompareIgnoringCase(OrEmpty(first), OrEmpty(second), length);
}

std::int32_t NF_CALL HostTextCompare(const char* first, const char* second) {
    // SIZE_MAX stands in for the length limit that HostTextCompareN takes from its caller.
    return nfolio::CompareIgnoringCase(OrEmpty(first), OrEmpty(second), SIZE_MAX);
}

}  // extern "C"
