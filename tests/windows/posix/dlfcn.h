// The POSIX dynamic loader as the test programs use it, for their Windows
// build: over LoadLibrary, GetProcAddress and GetModuleHandleEx. Header-only;
// test programs only.
#pragma once

#include <windows.h>

inline constexpr int RTLD_LAZY = 0x1;
inline constexpr int RTLD_NOW = 0x2;
inline constexpr int RTLD_LOCAL = 0x0;
inline constexpr int RTLD_NOLOAD = 0x4;

struct Dl_info {
    const char* dli_fname;
    void* dli_fbase;
    const char* dli_sname;
    void* dli_saddr;
};

namespace posix_on_windows {

inline char* LastError() {
    static char text[64];
    return text;
}

inline void* Failed(const char* what) {
    wsprintfA(LastError(), "%s failed: error %lu", what, GetLastError());
    return nullptr;
}

}  // namespace posix_on_windows

// A null path answers the program's own module, which dlclose leaves alone.
// RTLD_NOLOAD answers a module only when it is loaded already.
inline void* dlopen(const char* path, int flags) {
    if (path == nullptr)
        return GetModuleHandleA(nullptr);
    HMODULE module = nullptr;
    if ((flags & RTLD_NOLOAD) != 0) {
        if (!GetModuleHandleExA(0, path, &module))
            return posix_on_windows::Failed("GetModuleHandleEx");
        return module;
    }
    module = LoadLibraryA(path);
    return module != nullptr ? module : posix_on_windows::Failed("LoadLibrary");
}

inline void* dlsym(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

inline int dlclose(void* module) {
    if (module == GetModuleHandleA(nullptr))
        return 0;
    return FreeLibrary(static_cast<HMODULE>(module)) ? 0 : -1;
}

inline char* dlerror() {
    return posix_on_windows::LastError();
}

// Fills the file name of the module holding address (valid until the next
// call); answers 0 when no module holds it. The name is written as the build
// writes paths: with '/', and with Wine's drive Z: as the Unix root it is.
inline int dladdr(const void* address, Dl_info* info) {
    static char file[MAX_PATH];
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &module))
        return 0;
    const DWORD length = GetModuleFileNameA(module, file, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 0;
    for (char* at = file; *at != '\0'; ++at) {
        if (*at == '\\')
            *at = '/';
    }
    const bool onUnixRoot = (file[0] == 'Z' || file[0] == 'z') && file[1] == ':' && file[2] == '/';
    *info = Dl_info{onUnixRoot ? file + 2 : file, module, nullptr, nullptr};
    return 1;
}
