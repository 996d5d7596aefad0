// Reading the data-access library through the module the driver loaded: the
// command never loads a second copy of it.
#include "access_library.h"

#include <filesystem>
#include <sstream>

#include "module.h"
#include "platform_text.h"
#include "rowlink/include/rowlink/diagnostics.h"

namespace {

#ifdef _WIN32
constexpr char kAccessFile[] = "rowlink.dll";
#else
constexpr char kAccessFile[] = "librowlink.so";
#endif

// AccessDataSources asks for the scopes in this order, which puts the user sources first in its
// result.
constexpr struct {
    std::uint32_t number;
    const char* name;
} kScopes[] = {{ROWLINK_USER_SOURCES, "user"}, {ROWLINK_SYSTEM_SOURCES, "system"}};

// Appends the data sources of lines ("name\tdriver\n" each) in scope.
void AppendDataSources(const std::string& lines, const char* scope,
                       std::vector<DataSource>& sources) {
    std::istringstream in(FromPlatform(lines));
    for (std::string line; std::getline(in, line);) {
        // "demo\tabc" gives the name "demo" and the driver "abc"; a line without a tab is all
        // name, with an empty driver.
        const auto tab = line.find('\t');
        sources.push_back(
            {line.substr(0, tab), scope, tab == std::string::npos ? "" : line.substr(tab + 1)});
    }
}

}  // namespace

std::string AccessLibraryPath(const std::string& driverPath) {
    // "/opt/gate/driver.so" gives "/opt/gate/librowlink.so"; a driver path without a directory
    // gives the bare file name.
    return (std::filesystem::path(driverPath).parent_path() / kAccessFile).string();
}

std::string LastAccessDiagnostic(const std::string& driverPath) {
    void* module = LoadedModule(AccessLibraryPath(driverPath));
    if (module == nullptr)
        return "";
    using Diagnostic = const char*(DRIVER_CALL*)();
    // Copied into a string before UnloadModule, since the text belongs to the library and is not
    // to be read once the module is let go.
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

std::optional<std::vector<DataSource>> AccessDataSources(const std::string& driverPath) {
    // Every non-null module is paired with one UnloadModule, so the paths below all run on to the
    // end of the function.
    void* module = LoadedModule(AccessLibraryPath(driverPath));
    if (module == nullptr)
        return std::nullopt;
    auto list = reinterpret_cast<decltype(&RowlinkDataSources)>(
        ModuleRoutine(module, "RowlinkDataSources"));
    // Stays nullopt when the library lacks the routine, which keeps "cannot be read" apart from an
    // empty list.
    std::optional<std::vector<DataSource>> sources;
    if (list != nullptr) {
        sources.emplace();
        for (const auto& scope : kScopes) {
            const char* lines = list(scope.number);
            // One scope that fails discards the other's sources too, so a partial list never
            // passes for the whole.
            if (lines == nullptr) {
                sources.reset();
                break;
            }
            AppendDataSources(lines, scope.name, *sources);
        }
    }
    UnloadModule(module);
    return sources;
}
