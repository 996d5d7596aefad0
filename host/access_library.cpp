// Reading the data-access library through the module the driver loaded: the
// command never loads a second copy of it.
#include "access_library.h"

#include <filesystem>

#include "module.h"

namespace {

#ifdef _WIN32
constexpr char kAccessFile[] = "rowlink.dll";
#else
constexpr char kAccessFile[] = "librowlink.so";
#endif

}  // namespace

std::string AccessLibraryPath(const std::string& driverPath) {
    return (std::filesystem::path(driverPath).parent_path() / kAccessFile).string();
}

std::string LastAccessDiagnostic(const std::string& driverPath) {
    void* module = LoadedModule(AccessLibraryPath(driverPath));
    if (module == nullptr)
        return "";
    using Diagnostic = const char*(DRIVER_CALL*)();
    std::string text;
    if (auto diagnostic =
            reinterpret_cast<Diagnostic>(ModuleRoutine(module, "RowlinkLastDiagnostic"))) {
        if (const char* last = diagnostic())
            text = last;
    }
    UnloadModule(module);
    return text;
}

CancelRoutine AccessCancelRoutine(const std::string& driverPath) {
    void* module = LoadedModule(AccessLibraryPath(driverPath));
    if (module == nullptr)
        return nullptr;
    auto cancel = reinterpret_cast<CancelRoutine>(ModuleRoutine(module, "RowlinkCancelRunning"));
    // The driver's own reference keeps the library loaded.
    UnloadModule(module);
    return cancel;
}
