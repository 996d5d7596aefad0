// The installed layout of the command's modules, and the host loader's
// mapping of the data-access library to the driver's folder.
#include "install_layout.h"

#include <filesystem>

#include "access_library.h"
#include "module.h"
#include "nfolio/host.h"

namespace {

#ifdef _WIN32
constexpr char kPackageModuleFolder[] = "..";
#else
constexpr char kPackageModuleFolder[] = "../lib/sqlgate";
#endif

}  // namespace

std::string InstalledDriverPath(const char* driverFile) {
    const std::filesystem::path program = ProgramFolder();
    std::error_code error;
    if (std::filesystem::exists(program / driverFile, error))
        return (program / driverFile).string();
    return (program / kPackageModuleFolder / driverFile).lexically_normal().string();
}

void UseAccessLibraryBeside(const std::string& driverPath) {
    const std::string access = AccessLibraryPath(driverPath);
    std::error_code error;
    if (std::filesystem::exists(access, error))
        NfolioMapLibrary("rowlink.dll", access.c_str());
}
