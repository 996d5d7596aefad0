// The platform's module loader as the command uses it: modules by path,
// routines by name, and the folder of the running program; dlopen and
// /proc/self/exe on POSIX systems, LoadLibrary and GetModuleFileName on
// Windows.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>
#include <string>

// The module at path, loaded; null with error set when it cannot be. The
// caller releases it with UnloadModule.
inline void* LoadModule(const std::string& path, std::string& error) {
#ifdef _WIN32
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr)
        error = path + ": error " + std::to_string(GetLastError());
    return module;
#else
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        error = dlerror();
    return module;
#endif
}

// The module at path when the process has loaded it already, else null; the
// caller releases it with UnloadModule.
inline void* LoadedModule(const std::string& path) {
#ifdef _WIN32
    HMODULE module = nullptr;
    return GetModuleHandleExA(0, path.c_str(), &module) ? module : nullptr;
#else
    return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
#endif
}

inline void* ModuleRoutine(void* module, const char* name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
    return dlsym(module, name);
#endif
}

inline void UnloadModule(void* module) {
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(module));
#else
    dlclose(module);
#endif
}

// The folder that holds the running program.
inline std::filesystem::path ProgramFolder() {
#ifdef _WIN32
    char path[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::string(path, length < MAX_PATH ? length : 0)).parent_path();
#else
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
#endif
}
