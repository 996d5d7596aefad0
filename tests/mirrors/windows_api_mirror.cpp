// The driver's copy of the Windows functions against the Windows layer's own
// header, for builds without Windows (on Windows the driver reads the
// system's header itself). The layer is read inside a namespace; its window
// handle is the driver's, as both name the same record.
#include <cstdint>
#include <string>
#include <vector>

#include "mirror.h"
#include "sqlgate/platform/windows_api.h"

namespace layer {
#include "win32_layer/windows.h"
}  // namespace layer

#define MIRROR_TYPE(name) static_assert(std::is_same_v<name, layer::name>, #name " differs")
MIRROR_TYPE(BOOL);
MIRROR_TYPE(UINT);
MIRROR_TYPE(DWORD);
MIRROR_TYPE(WPARAM);
MIRROR_TYPE(LPARAM);
MIRROR_TYPE(LRESULT);
MIRROR_TYPE(INT_PTR);
MIRROR_TYPE(HWND);
MIRROR_TYPE(HINSTANCE);
MIRROR_TYPE(HMODULE);
MIRROR_TYPE(LPCSTR);
MIRROR_TYPE(LPVOID);
MIRROR_TYPE(DLGPROC);
#undef MIRROR_TYPE

MIRROR_VALUE(WM_GETTEXT, layer::WM_GETTEXT);
MIRROR_VALUE(WM_INITDIALOG, layer::WM_INITDIALOG);
MIRROR_VALUE(WM_COMMAND, layer::WM_COMMAND);
MIRROR_VALUE(IDOK, layer::IDOK);
MIRROR_VALUE(IDCANCEL, layer::IDCANCEL);
MIRROR_VALUE(DLL_PROCESS_ATTACH, layer::DLL_PROCESS_ATTACH);

MIRROR_ROUTINE(LOWORD, layer::LOWORD);
MIRROR_ROUTINE(DisableThreadLibraryCalls, layer::DisableThreadLibraryCalls);
MIRROR_ROUTINE(DialogBoxParamA, layer::DialogBoxParamA);
MIRROR_ROUTINE(EndDialog, layer::EndDialog);
MIRROR_ROUTINE(SetDlgItemTextA, layer::SetDlgItemTextA);
MIRROR_ROUTINE(SendDlgItemMessageA, layer::SendDlgItemMessageA);
MIRROR_ROUTINE(MessageBeep, layer::MessageBeep);
