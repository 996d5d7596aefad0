// The Windows functions the driver calls: the library notification switch,
// the modal login dialog and the beep. On Windows they are the system's own;
// elsewhere a small layer of the project supplies them under these names.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdint>

using BOOL = std::int32_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using HWND = struct WindowRecord*;
using HINSTANCE = void*;
using HMODULE = void*;
using LPCSTR = const char*;
using LPVOID = void*;
using DLGPROC = INT_PTR (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#define WINAPI
#define CALLBACK
#define TRUE 1
#define FALSE 0

inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;

inline WPARAM LOWORD(WPARAM value) { return value & 0xFFFF; }

extern "C" {
BOOL DisableThreadLibraryCalls(HMODULE module);
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL SetDlgItemTextA(HWND dialog, int controlId, LPCSTR text);
LRESULT SendDlgItemMessageA(HWND dialog, int controlId, UINT message, WPARAM wParam,
                            LPARAM lParam);
BOOL MessageBeep(UINT type);
}
#endif
