// The beep count of the Windows layer's interface, for test programs of the
// Windows build: the driver's objects linked into a test program beep
// through the import slot defined here, which counts instead of sounding.
#include <windows.h>

#include <atomic>

#include "win32_layer/layer.h"

namespace {

std::atomic<std::uint32_t> beeps{0};

BOOL WINAPI CountBeep(UINT /*type*/) {
    ++beeps;
    return TRUE;
}

}  // namespace

// The import slot of MessageBeep in user32, taken by this program first.
extern "C" {
BOOL(WINAPI* countingBeepSlot)(UINT) __asm__("__imp__MessageBeep@4") = &CountBeep;
}

std::uint32_t Win32BeepCount() {
    return beeps;
}

void Win32ResetBeepCount() {
    beeps = 0;
}
