// The system odds and ends the driver calls: the thread-notification switch
// and the beep, which is counted instead of sounded.

#include <atomic>

#include "win32_layer/windows.h"

namespace {

std::atomic<std::uint32_t> beeps{0};

}  // namespace

extern "C" {

BOOL DisableThreadLibraryCalls(HMODULE) {
    return TRUE;
}

BOOL MessageBeep(UINT) {
    ++beeps;
    return TRUE;
}

std::uint32_t Win32BeepCount() {
    return beeps.load();
}

void Win32ResetBeepCount() {
    beeps.store(0);
}

}  // extern "C"
