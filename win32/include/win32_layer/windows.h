// The Windows functions this layer provides for builds without Windows, with
// the types and constants they use. The signatures are the system's own; the
// driver declares the same functions in its platform layer.
#pragma once

#include <cstdint>

#include "layer.h"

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
using LPSTR = char*;
using LPVOID = void*;
using HRSRC = struct ResourceRecord*;
using HGLOBAL = void*;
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

inline WPARAM LOWORD(WPARAM value) {
    return value & 0xFFFF;
}
inline WPARAM HIWORD(WPARAM value) {
    return (value >> 16) & 0xFFFF;
}

// A resource name given by number, as MAKEINTRESOURCEA makes it.
inline LPCSTR MAKEINTRESOURCEA(unsigned number) {
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(number & 0xFFFF));
}

// The resource type of version resources (VS_VERSIONINFO).
#define RT_VERSION MAKEINTRESOURCEA(16)

extern "C" {
W32_EXPORT BOOL DisableThreadLibraryCalls(HMODULE module);

// Runs the dialog template templateName of instance modally through the
// presenter; answers the EndDialog value, IDCANCEL when the presenter
// returned with the dialog still open, -1 when it cannot be created.
W32_EXPORT INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner,
                                   DLGPROC procedure, LPARAM initParam);
W32_EXPORT BOOL EndDialog(HWND dialog, INT_PTR result);
W32_EXPORT BOOL SetDlgItemTextA(HWND dialog, int controlId, LPCSTR text);

// Supports WM_GETTEXT: wParam is the capacity, lParam the buffer; answers
// the length copied (at most capacity - 1, terminated).
W32_EXPORT LRESULT SendDlgItemMessageA(HWND dialog, int controlId, UINT message, WPARAM wParam,
                                       LPARAM lParam);
W32_EXPORT BOOL MessageBeep(UINT type);

// Copies string id of module's string table into buffer (at most capacity - 1
// bytes, never part of a character, terminated); answers the length, or 0
// and an empty buffer when the entry does not exist. A null module is the
// main program.
W32_EXPORT int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int capacity);

// The resource of type (a number) named name (a number or a text) in module,
// a dlopen handle or null for the main program; null when there is none. Its
// data stays valid while the module is loaded.
W32_EXPORT HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
W32_EXPORT HGLOBAL LoadResource(HMODULE module, HRSRC resource);
W32_EXPORT LPVOID LockResource(HGLOBAL loaded);
W32_EXPORT DWORD SizeofResource(HMODULE module, HRSRC resource);
}
